#include "app/Program.h"

#include "app/CloseDown.h"
#include "app/InstanceLock.h"
#include "app/LarkdexM.h"
#include "app/SignalClose.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/InstallSettings.h"
#include "store/Preload.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>
#include <QStyleFactory>
#include <memory>
#include <optional>

namespace {

// A start that cannot go on: one line on standard error and, unless a signal is ending
// the program, the error box.
int StartRefused(const TSignalClose &signalClose, const QString &text, bool warning)
{
    PrintErrorLine(text);
    if (!signalClose.Signalled()) {
        if (warning)
            Dialogs().Warning(text);
        else
            ShowErrorBox(text);
    }
    return 1;
}

}   // namespace

int ProgramMain(int argc, char **argv)
{
    // The lock first: a copy refused on a folder in use reads none of its tables.
    TInstanceLock lock(QDir::currentPath());
    // The large tables are read on a thread of their own while the application and the
    // windows are built; the opens of the start take their rows.
    std::optional<TablePreload> preload;
    if (!lock.InUse())
        preload.emplace(TWorkspace::StartTables(QDir::currentPath()));
    TApplication app(argc, argv);
    QApplication::setApplicationName("larkdex");
    // Style files are style sheets over the Fusion style, the same on every desktop.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // From the very start: a signal also ends a message box of the start-up.
    TSignalClose signalClose;

    if (lock.InUse())
        return StartRefused(signalClose,
                            QStringLiteral("The data folder %1 is in use by another running copy of Larkdex Desk.")
                                .arg(QDir::toNativeSeparators(QDir::currentPath())),
                            true);
    if (!lock.Problem().isEmpty())
        PrintErrorLine(lock.Problem());

    // The installation settings are read at start (the file is created when missing); what is
    // wrong with them is said once, in one box, and the program goes on.
    const QStringList problems = installsettings::Load();
    for (const QString &problem : problems)
        PrintErrorLine(problem);
    if (!problems.isEmpty() && !signalClose.Signalled())
        Dialogs().Warning(problems.join(QStringLiteral("\n\n")));
    // The file dialogs' history (folders of backups among them) stays beside the settings.
    if (QString why; !KeepDialogHistoryIn(QFileInfo(installsettings::FilePath()).absolutePath(), &why))
        PrintErrorLine(QStringLiteral("The file dialogs' history: ") + why);

    std::unique_ptr<TLark1> main;
    try {
        main = std::make_unique<TLark1>();
    } catch (const std::exception &e) {
        // A data folder the program cannot use: say why and stop before anything runs on it.
        return StartRefused(signalClose, QString::fromLocal8Bit(e.what()), false);
    }
    try {
        main->CreateSecondaryWindows();
    } catch (const std::exception &e) {
        return StartRefused(signalClose, QString::fromLocal8Bit(e.what()), false);
    }
    TCloseDown *close = main->CloseDown;
    signalClose.SetHandlers([close] { close->SignalArrived(); }, [close] { close->CloseBySignal(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, close, [close](QSessionManager &) { close->SaveForLogOff(); });
    main->show();
    main->activateWindow();
    int rc = app.exec();
    // The event loop ended without the window's close (a session that quits it): the
    // close runs now, as a signal's would.
    if (!close->Closed()) {
        close->SignalArrived();
        close->Run();
    }
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    try {
        main->CloseTables();
    } catch (const TableError &e) {
        for (const QString &line : e.text.split(QLatin1Char('\n')))
            PrintErrorLine(line);
        rc = 1;
    }
    if (close->LeftSomething())
        rc = 1;
    return rc;
}
