#pragma once
// The program's application object. Its event delivery is the last guard of the handlers:
// an error a handler lets through is shown in the error box, as Guarded shows it, and goes
// no further; the program runs on with its tables and pending edits as they were.

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
