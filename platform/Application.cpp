/*
 * Runs each event delivery inside Guarded and returns whether the receiver handled it.
 */
#include "platform/Application.h"

#include "platform/Dialogs.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    Guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
