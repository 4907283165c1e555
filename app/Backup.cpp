#include "app/Backup.h"

#include "app/AddrBook.h"
#include "app/LarkdexM.h"
#include "app/Toolbar.h"
#include "pages/SchedulePage.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "store/FileCheck.h"
#include "store/TableFile.h"
#include "store/TextUtil.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// One table of the backup set.
struct Entry {
    QString copy;   // name of the copy in the backup folder
    QString live;   // name of the live file in the data folder
    FieldDefList (*layout)();
    TClientTable TWorkspace::*table;
    void (TWorkspace::*open)();   // none for the options table
};

QList<Entry> Entries()
{
    return {
        {QStringLiteral("Addrbook.CDS"), layouts::AddrBookFile, layouts::AddrBooks, &TWorkspace::ClientDataSet0,
         &TWorkspace::OpenAddrBookFile},
        {QStringLiteral("Addresses.CDS"), layouts::AddressFile, layouts::Contacts, &TWorkspace::ClientDataSet1,
         &TWorkspace::OpenAddressFile},
        {QStringLiteral("Schedules.CDS"), layouts::ScheduleFile, layouts::Schedule, &TWorkspace::ClientDataSet2,
         &TWorkspace::OpenScheduleFile},
        {QStringLiteral("Notes.CDS"), layouts::NoteFile, layouts::Notes, &TWorkspace::ClientDataSet3, &TWorkspace::OpenNoteFile},
        {QStringLiteral("Letters.CDS"), layouts::LetterFile, layouts::Letters, &TWorkspace::ClientDataSet10,
         &TWorkspace::OpenLetterFile},
        {QStringLiteral("Type.CDS"), layouts::TypeFile, layouts::ContactTypes, &TWorkspace::ClientDataSet11,
         &TWorkspace::OpenTypeFile},
        {QStringLiteral("Options.CDS"), layouts::OptionsFile, layouts::Options, &TWorkspace::ClientDataSet5, nullptr},
    };
}

enum : int { AddrBooks = 0, Contacts = 1, Schedules = 2, Notes = 3, OptionsEntry = 6 };

// A dangling link counts as a file that is there: it is never read, only replaced.
bool Exists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

bool Editing(const TClientTable &t) { return t.State() == DataSetState::Edit || t.State() == DataSetState::Insert; }

QString TextOf(const std::exception &e)
{
    if (const auto *t = dynamic_cast<const TableError *>(&e))
        return t->text;
    return QString::fromLocal8Bit(e.what());
}

// The wait cursor while files are copied.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

}   // namespace

TBackup::TBackup(TLark1 &mainWindow) : QObject(&mainWindow), w(mainWindow) { setObjectName("Backup"); }

QStringList TBackup::CopyNames()
{
    QStringList names;
    for (const Entry &e : Entries())
        names << e.copy;
    return names;
}

QString TBackup::Question(const QString &folder, const QString &copyName) const
{
    return QStringLiteral("File: ") + folder + w.FILE_DELIM + copyName +
        QStringLiteral(" AlreadyExists. Do you want to Replace the File ?");
}

void TBackup::SetFolderFrom(const QString &chosen)
{
    // The folder of the chosen name; the file itself is never created or read.
    const int pos = LastCharPos(chosen, w.FILE_DELIM2);
    WKFOLDER = pos > 0 ? chosen.left(pos - 1) : chosen;
}

QString TBackup::ResultLine(const Outcome &r, const QString &what)
{
    if (r.failed.isEmpty())
        return r.done.isEmpty() ? QStringLiteral(" No Files %1.").arg(what) : QStringLiteral(" Files %1.").arg(what);
    const QString done = r.done.isEmpty() ? QStringLiteral("No Files")
        : r.done.size() == 1              ? QStringLiteral("1 File")
                                          : QStringLiteral("%1 Files").arg(r.done.size());
    return QStringLiteral(" %1 %2. Not %2: %3.").arg(done, what, r.failed.join(QStringLiteral(", ")));
}

void TBackup::OKBtn2Click()
{
    w.CommitFocusedField();
    Guarded([this] {
        if (w.TabControl2->currentWidget() != w.TabItem4)
            return;
        const QString start = (WKFOLDER.isEmpty() ? w.ROOTPATH : WKFOLDER) + w.FILE_DELIM;
        const bool backup = w.RDBACKUP->isChecked();
        if (!backup && !w.RDRESTORE->isChecked())
            return;
        const QString chosen = backup
            ? Dialogs().SaveFile(QStringLiteral("Save As"), QString(), start + "Backup.d")
            : Dialogs().OpenFile(QStringLiteral("Open"), QStringLiteral("CDS Files|*.CDS"), start + "Restore.d");
        if (chosen.isEmpty())
            return;
        SetFolderFrom(chosen);
        // The panel shows the result line's last text while the files are copied.
        w.Panel7->setVisible(true);
        if (QLayout *l = w.TabItem4->layout())
            l->activate();
        w.Panel7->repaint();
        Outcome r;
        {
            BusyCursor busy;
            r = backup ? BackupFiles() : RestoreFiles();
        }
        w.Label32->setText(ResultLine(r, backup ? QStringLiteral("Copied") : QStringLiteral("Restored")));
    });
}

TBackup::Outcome TBackup::BackupFiles()
{
    TWorkspace &ws = w;
    const QList<Entry> all = Entries();
    Outcome r;
    // What killed backups into this folder left: their temporary copies.
    filecheck::RemoveLeftovers(WKFOLDER, {TableFile::temporaryName(CopyNames())});
    QString error;
    QList<DataSetState> before;   // to see which tables a copy posted
    for (int i = 0; i < OptionsEntry; ++i)
        before << (ws.*all[i].table).State();
    int next = 0;   // the first table not handled
    try {
        // A book being typed in the address-book window goes into the copy too.
        if (w.MadeAddrBook1() && w.MadeAddrBook1()->isVisible()) {
            FieldBinding::CommitFocused(w.MadeAddrBook1());
            TClientTable &books = w.MadeAddrBook1()->ClientDataSet0;
            if (books.Active() && Editing(books) && books.Modified())
                books.Post();
        }
        // Each copy is the live table as it stands, a typed edit posted; the live file is
        // written first, and the table stays on it.
        for (; next < OptionsEntry; ++next) {
            const Entry &e = all[next];
            const QString copy = WKFOLDER + ws.FILE_DELIM + e.copy;
            if (Exists(copy) && !Dialogs().Question(Question(WKFOLDER, e.copy)))
                continue;
            (ws.*e.table).CopyToFile(copy);
            r.done << e.copy;
        }
    } catch (const std::exception &e) {
        error = TextOf(e);
    }
    // A table whose edit was posted goes on as after its opening; the others are as they were.
    for (int i = 0; i < OptionsEntry; ++i) {
        if ((ws.*all[i].table).State() == before[i])
            continue;
        try {
            (ws.*all[i].open)();
        } catch (const std::exception &e) {
            if (error.isEmpty())
                error = TextOf(e);
        }
    }
    if (error.isEmpty()) {
        // The options record as last read from or written to its file.
        next = OptionsEntry;
        const Entry &e = all[OptionsEntry];
        const QString copy = WKFOLDER + ws.FILE_DELIM + e.copy;
        try {
            if (!Exists(copy) || Dialogs().Question(Question(WKFOLDER, e.copy))) {
                TClientTable &t = ws.ClientDataSet5;
                const bool wasOpen = t.Active();
                if (!wasOpen) {
                    t.SetFileName(ws.TablePath(e.live));
                    t.Open();
                }
                // Closed again as it was (nothing changed, so nothing is written).
                struct CloseAgain {
                    TClientTable &t;
                    bool on;
                    ~CloseAgain()
                    {
                        if (on)
                            Guarded([this] { t.Close(); });
                    }
                } closeAgain{t, !wasOpen};
                t.CopyToFile(copy);
                r.done << e.copy;
            }
            next = OptionsEntry + 1;
        } catch (const std::exception &ex) {
            error = TextOf(ex);
        }
    }
    if (!error.isEmpty()) {
        for (int i = next; i < all.size(); ++i)
            r.failed << all[i].copy;
        ShowErrorBox(error);
    }
    return r;
}

TBackup::Outcome TBackup::RestoreFiles()
{
    TWorkspace &ws = w;
    const QList<Entry> all = Entries();
    Outcome r;
    // What killed restores left in the data folder: their temporary copies of the live files.
    QStringList live;
    for (const Entry &e : all)
        live << e.live;
    filecheck::RemoveLeftovers(ws.ROOTPATH, {TableFile::temporaryName(live)});
    QList<int> restored;
    bool closeUpClosed = false;
    for (int i = 0; i < all.size(); ++i) {
        const Entry &e = all[i];
        const QString copy = WKFOLDER + ws.FILE_DELIM + e.copy;
        const QString live = ws.TablePath(e.live);
        if (!Exists(copy))
            continue;
        // A table without a file yet (a fresh data folder) is restored without a question.
        if (Exists(live) && !Dialogs().Question(Question(ws.ROOTPATH, e.copy)))
            continue;
        if (!closeUpClosed) {
            // The close-up writes its text into its contact before any table changes.
            closeUpClosed = true;
            if (w.Toolbar)
                Guarded([this] { w.Toolbar->MainWindowClosing(); });
        }
        try {
            // The copy is outside input: checked whole before it takes the live file's place.
            TClientTable::ReplaceFile(live, copy, e.layout());
            restored << i;
            r.done << e.copy;
        } catch (const std::exception &ex) {
            r.failed << e.copy;
            Dialogs().Warning(TextOf(ex) + QStringLiteral("\nThe file was not restored."));
        }
    }
    ReopenRestored(restored);
    return r;
}

void TBackup::ReopenRestored(const QList<int> &restored)
{
    if (restored.isEmpty())
        return;
    TWorkspace &ws = w;
    const QList<Entry> all = Entries();
    QString error;
    auto step = [&](const std::function<void()> &f) {
        try {
            f();
        } catch (const std::exception &e) {
            if (error.isEmpty())
                error = TextOf(e);
        }
    };
    bool contacts = restored.contains(Contacts);
    for (int i : restored) {
        if (i == OptionsEntry || (i == Contacts && !contacts))
            continue;
        step([&] { (ws.*all[i].open)(); });
        if (i == AddrBooks) {
            step([&] {
                // The book shown must be one of the restored books.
                TClientTable &books = ws.ClientDataSet0;
                if (!books.Locate(QStringLiteral("AddrBookName"), ws.SCBOOKID)) {
                    ws.SCBOOKID = QStringLiteral("*DEFAULT");
                    contacts = true;
                }
                books.First();
                if (!restored.contains(Contacts) && contacts)
                    ws.OpenAddressFile();
            });
            if (w.MadeAddrBook1() && w.MadeAddrBook1()->isVisible())
                step([&] { w.MadeAddrBook1()->LoadBookTable(); });
        }
        // An empty table's open routine stops before the planner; it is emptied here (the share
        // lists follow their tables).
        if (i == Schedules && ws.ClientDataSet2.RecordCount() == 0)
            step([&] {
                ws.Schedule->ClearEventTimes();
                ws.Schedule->LoadScheduleToPlanner();
            });
    }
    if (restored.contains(OptionsEntry))
        step([&] {
            // The restored settings are the ones in use, so the next save keeps them.
            w.LoadOptions();
            w.SetPlannerColors();
            w.SetGridFontColor();
        });
    if (!error.isEmpty())
        ShowErrorBox(error);
}
