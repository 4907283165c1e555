#pragma once
// The main window's shared state and tables. The main window class derives from it;
// the pages, the secondary windows and the exchange code reach it through the one
// main-window instance. Nothing here is global.

#include "pages/SharedFlags.h"
#include "store/ClientTable.h"
#include "store/Layouts.h"
#include "store/OptionValues.h"
#include "store/Preload.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>

class QWidget;
class QLineEdit;
class QComboBox;
class TContactsPage;
class TSchedulePage;
class TNotesPage;
class TLettersPage;
class TSharePage;

// Sets a flag for the life of the guard and puts its earlier value back afterwards.
class TFlagGuard {
public:
    explicit TFlagGuard(bool &flag) : f(flag), old(flag) { f = true; }
    ~TFlagGuard() { f = old; }
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &f;
    bool old;
};

// Colour fields keep their colour as their own text colour.
QRgb FontColorOf(const QLineEdit *edit);
void SetFontColorOf(QLineEdit *edit, QRgb argb);

// CANCEL_FLG, MESSAGEWIN_MSG and FRMMEMO_FLG come with the flags the small windows share.
class TWorkspace : public SharedFlags {
public:
    TWorkspace();
    virtual ~TWorkspace();
    TWorkspace(const TWorkspace &) = delete;
    TWorkspace &operator=(const TWorkspace &) = delete;

    // The window that owns the pages (parent of dialogs, target of focus).
    virtual QWidget *MainWidget() = 0;
    // Shows the help window on the topic of this request: set FRMPRNT_FLG, FRMBOOK_FLG or
    // FRMMEMO_FLG first to ask from the print, address-book or close-up window.
    virtual void ShowHelpWindow() {}

    // ---- state ----
    bool FIRST_TIME_FLG = true;
    TOptionValues Options;   // what the options record keeps and the "Options" page edits
    QString ROOTPATH;   // data folder, no trailing delimiter
    QString FILE_DELIM = QStringLiteral("/");
    QChar FILE_DELIM2 = QLatin1Char('/');
    QString STYLE_PATH;
    QString HLDCAPTION;
    bool SKIP_FLG = false;   // record rules and change handlers idle while set
    bool FRMPRNT_FLG = false;
    bool FRMBOOK_FLG = false;
    bool PRNTPRMPT_FLG = false;
    bool HELPWIN_FLG = false;
    bool ADDRESSUPD_FLG = false;   // contacts posted since the share lists were rebuilt
    bool ADDRCHANGE_FLG = false;   // contacts saved or deleted since the lists were rebuilt
    bool USEGOGSCHD_FLG = false;   // planner works on the cloud calendar
    int WKCOUNTER = 1;
    QString SCBOOKID = QStringLiteral("*DEFAULT");
    QString HLDTYPE = QStringLiteral("Friend");
    QString FLDFOCUSED;
    QString BEG_TIME;
    QString END_TIME;
    int WKHOUR = 0;
    int WKMIN = 0;
    bool Connected = false;

    // ---- tables ----
    TClientTable ClientDataSet0{layouts::AddrBooks()};       // AddrBook.cds
    TClientTable ClientDataSet1{layouts::Contacts()};        // Addresses.cds, filtered by book
    TClientTable ClientDataSet1b{layouts::Contacts()};       // second cursor over the contacts file
    TClientTable ClientDataSet2{layouts::Schedule()};        // Schedules.cds
    TClientTable ClientDataSet2b{layouts::Schedule()};       // second cursor over the schedule file
    TClientTable ClientDataSet3{layouts::Notes()};           // Notes.cds
    TClientTable ClientDataSet10{layouts::Letters()};        // Letters.cds
    TClientTable ClientDataSet11{layouts::ContactTypes()};   // Type.cds
    TClientTable ClientDataSet5{layouts::Options()};         // Options.cds
    TClientTable ClientDataSet6;                             // scratch table of the restore
    TClientTable ClientDataSet7{layouts::Contacts()};        // TranAddr.cds
    TClientTable ClientDataSet0Trn{layouts::AddrBooks()};    // TranBook.cds
    TClientTable ClientDataSet8{layouts::Schedule()};        // TranSchd.cds
    TClientTable ClientDataSet9{layouts::Notes()};           // TranNote.cds

    // ---- pages and the toolbar's book selector ----
    TContactsPage *Contacts = nullptr;
    TSchedulePage *Schedule = nullptr;
    TNotesPage *Notes = nullptr;
    TLettersPage *Letters = nullptr;
    TSharePage *Share = nullptr;
    QComboBox *CMBADDRBOOK = nullptr;   // toolbar address-book selector

    // ---- table store ----
    QString TablePath(const QString &fileName) const { return ROOTPATH + FILE_DELIM + fileName; }
    // The large tables of a data folder, for reading ahead at start: the files the open routines
    // below read, with the orders they put them in.
    static QList<TablePreload::File> StartTables(const QString &folder);
    // Refuses a data folder whose table files are not our tables, before any table opens.
    void CheckTableFiles() const;
    void OpenAddrBookFile();
    void OpenAddressFile();
    void OpenScheduleFile();
    void OpenNoteFile();
    void OpenLetterFile();
    void OpenTypeFile();
    void LoadTypes();
    // Refills the toolbar's book selector; it shows the current book (SCBOOKID).
    void LoadAddressBooks();
    // Opens the second contacts cursor over the contacts table's file (its live rows, posted
    // ones included) when it is not open; in the given index order when one is given.
    void OpenContactsCursor(const QString &indexFieldNames = QString());
    // The book shown (SCBOOKID) must exist: when it does not (deleted, or gone since the last
    // run), the first book takes its place, or a new "*DEFAULT" when no book is left; the
    // contacts page, the selector and the lists follow.
    void ShowExistingBook();
    bool ChkAddressesforType(const QString &typeName);
    bool ChkAddressesforBook(const QString &bookName);
    // OpenDialog1, the one open-file dialog of the main window: a use that gives no filter
    // opens with the filter of the last use. Returns the chosen path, empty when cancelled.
    QString OpenDialog1Filter;
    QString OpenDialog1Execute(const QString *filter);

    // Every table of the workspace, in the order they close.
    QList<TClientTable *> AllTables();
    // Closes every table; each writes itself when it changed since its last write. A table
    // that cannot be written stays open; the TableError names every one of them.
    void CloseTables();

protected:
    // Set while the tables open at start; the main window's show ends it.
    std::optional<TFlagGuard> startupSkip;
};
