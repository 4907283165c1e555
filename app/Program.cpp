#include "app/Program.h"

#include "app/LarkdexM.h"
#include "app/SignalClose.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QStyleFactory>
#include <memory>

int ProgramMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    // Style files are style sheets over the Fusion style, the same on every desktop.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);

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
