#include "app/Program.h"

#include "app/LarkdexM.h"
#include "app/SignalClose.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"

#include <QApplication>
#include <memory>

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    // The installation settings are read at start (the file is created when missing); what is
    // wrong with them is said once, and the program goes on.
    for (const QString &problem : installsettings::Load())
        Dialogs().Warning(problem);

    std::unique_ptr<TLark1> main;
    try {
        main = std::make_unique<TLark1>();
    } catch (const std::exception &e) {
        // A data folder the program cannot use: say why and stop before anything runs on it.
        ShowErrorBox(QString::fromStdString(e.what()));
        return 1;
    }
    Lark1 = main.get();
    int rc = 0;
    try {
        main->CreateSecondaryWindows();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromStdString(e.what()));
        return 1;
    }
    TSignalClose closeOnSignal(main.get());
    main->show();
    main->activateWindow();
    rc = app.exec();
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    try {
        main->CloseTables();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromStdString(e.what()));
        rc = 1;
    }
    return rc;
}
