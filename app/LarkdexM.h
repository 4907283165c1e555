#pragma once
// The main window: a thin shell that owns the pages, the shared state and tables
// (TWorkspace), the toolbar, the status bar and the "Options" page.

#include "app/Styles.h"
#include "pages/Workspace.h"

#include <QMainWindow>
#include <memory>

class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TAddrBook1;
class TBackup;
class TCloseDown;
class TCloudExchange;
class TFieldClipboard;
class TQuikStart1;
class TTextVew1;
class TMessageWin1;
class THelpWin1;
class TPhotoFm1;
class TPrntPrmpt1;
class TSelColor1;
class TToolbar;
class TableGrid;

class TLanShare;

class TLark1 : public QMainWindow, public TWorkspace {
    Q_OBJECT
public:
    // Creation (FormCreate): the data folder is the working directory at this moment.
    explicit TLark1(QWidget *parent = nullptr);
    ~TLark1() override;

    QWidget *MainWidget() override { return this; }

    // ---- toolbar and status bar ----
    QToolBar *ToolBar1 = nullptr;
    QToolButton *TAddBtn = nullptr;
    QToolButton *TEditBtn = nullptr;
    QToolButton *TSaveBtn = nullptr;
    QToolButton *TDeleteBtn = nullptr;
    QToolButton *TPreviousBtn = nullptr;
    QToolButton *TNextBtn = nullptr;
    QToolButton *TPrntBtn = nullptr;
    QToolButton *SortBtn = nullptr;
    QToolButton *AdBookBtn = nullptr;
    QToolButton *TMenuBtn = nullptr;
    QToolButton *HelpBtn = nullptr;
    QLabel *Label11 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Label34 = nullptr;   // result line
    QLabel *Label35 = nullptr;   // clock
    QTimer *Timer1 = nullptr;

    // ---- pages ----
    QTabWidget *TabControl1 = nullptr;
    QWidget *TabOptions = nullptr;
    QTabWidget *TabControl2 = nullptr;
    QWidget *TabItem1 = nullptr;   // "Styles/Options"
    QWidget *TabItem4 = nullptr;   // "Backup/Restore"

    // ---- "Styles/Options" tab ----
    QListWidget *ListBox1 = nullptr;
    // The return-address list: it takes the contacts list's entries when it is first shown or
    // asked for, once the contacts are open.
    QComboBox *CMBADDR();
    // The colour fields show the option values' colours.
    QLineEdit *Edit36 = nullptr;   // schedule title background colour
    QLineEdit *Edit37 = nullptr;   // schedule title font colour
    QLineEdit *Edit38 = nullptr;   // schedule item background colour
    QLineEdit *Edit39 = nullptr;   // schedule item font colour
    QLineEdit *Edit49 = nullptr;   // grid font colour
    QLineEdit *Edit41 = nullptr;
    QCheckBox *CHKBANDS = nullptr;
    QCheckBox *CHKQCKSTRT = nullptr;
    QSpinBox *SPNPRTSZ = nullptr;
    QPushButton *PrntSetBtn = nullptr;
    QWidget *Panel9 = nullptr;        // label settings
    QWidget *Panel8 = nullptr;        // colour fields
    QWidget *Panel10 = nullptr;       // return address, bands, tips, printout
    QWidget *StylesPanel = nullptr;   // the tab's controls, placed by PlaceStylesTab

    // ---- "Backup/Restore" tab ----
    QWidget *Panel6 = nullptr;
    QRadioButton *RDBACKUP = nullptr;
    QRadioButton *RDRESTORE = nullptr;
    QPushButton *OKBtn2 = nullptr;
    QWidget *Panel7 = nullptr;
    QLabel *Label32 = nullptr;
    QWidget *BackupPanel = nullptr;   // the tab's controls, placed by PlaceBackupTab
    // The tab's backup and restore.
    TBackup *Backup = nullptr;

    // The cloud calendar of the "Share" tab and the planner's cloud mode.
    TCloudExchange *CloudExchange = nullptr;

    // LAN sharing of the "Share" tab.
    TLanShare *Lan = nullptr;

    // The printer that printing uses; "Print Setup" changes it for the run. Made when first
    // needed (setting up the print system costs the start).
    QPrinter &Printer();

    // ---- secondary windows ----
    // Each is made on its first use once CreateSecondaryWindows has run (null before it).
    TAddrBook1 *AddrBook1();
    TQuikStart1 *QuikStart1();
    TTextVew1 *TextVew1();
    THelpWin1 *HelpWin1();
    TPhotoFm1 *PhotoFm1();
    TPrntPrmpt1 *PrntPrmpt1();
    TSelColor1 *SelColor1();
    TMessageWin1 *MessageWin1 = nullptr;   // made for each question, not at start
    void CreateSecondaryWindows();
    // The windows made so far, for what acts on a made window only (the close, a restore).
    TAddrBook1 *MadeAddrBook1() const { return addrBook1; }
    TTextVew1 *MadeTextVew1() const { return textVew1; }

    // Puts a toolbar button at its place on a toolbar wide enough for the places; a narrower
    // toolbar closes the buttons up in the order of their places.
    void PlaceToolButton(QToolButton *button, int x);
    int ToolButtonPlace(const QToolButton *button) const;

    // ---- layout ----
    // The window's resize: lays out the contacts panel and the parts of the other pages
    // that follow the window.
    void FormResize();
    // The window's bounds (stored or not) inside the available area of its screen: moved
    // onto it, then made smaller; the least size never exceeds it. Bounds that fit stay.
    void FitToScreen();
    // The least size (which a style's letters change) never exceeds the screen's room.
    void KeepLeastSizeOnScreen();
    void PlaceStylesTab();
    void PlaceBackupTab();

    // ---- lifecycle ----
    // The close of every kind: pending edits posted, tables written, failures said.
    TCloseDown *CloseDown = nullptr;
    void FormShow();
    void FormActivate();
    void FormClose();
    void Timer1Timer();

    // ---- toolbar ----
    // Every toolbar command, menu command and page change starts here: the focused
    // field writes what was typed into it.
    void CommitFocusedField();
    void TSaveBtnClick();
    // The other toolbar commands and the page change.
    TToolbar *Toolbar = nullptr;
    // Copy, Cut and Paste of the pages' text fields.
    TFieldClipboard *FieldClipboard = nullptr;

    // ---- options ----
    void SetDefaultOptions();
    // The colour fields show the option values' colours.
    void ShowOptionColours();
    void LoadOptions();
    void SaveOptions();
    void ApplyStyleFile();
    void ListBox1ItemClick(QListWidgetItem *item);
    void TabControl2Change();
    // Applies STYLE_PATH + STYLE_NAME when that file is there; a file that is refused is
    // named in the status bar and the look stays.
    styles::Outcome ApplyChosenStyle();
    // The style sheet the options record names, set before the windows are made (set after,
    // it is applied again to every control made so far). True when one was set.
    // applied: the name of the style file set.
    static bool ApplyStoredStyleEarly(const QString &folder, QString *applied = nullptr);
    bool earlyStyle = false;   // LoadOptions takes the early sheet back when its own is not applied
    QString earlyStyleName;    // the file it was read from; LoadOptions does not read it again
    void ShowHelpWindow() override;
    void Edit36Click();
    void Edit37Click();
    void Edit38Click();
    void Edit39Click();
    void Edit49Click();
    void CHKBANDSChange();
    void CHKQCKSTRTChange();
    void SPNPRTSZChange();
    void PrntSetBtnClick();
    void SetGridColumns();
    void SetGridFontColor();
    void SetPlannerColors();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    void FormCreate();
    // Removes from the data folder the files interrupted work of the program left there.
    void RemoveLeftovers();
    // Deletes the windows and controls while the tables they show still exist.
    void ReleaseWindows();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildOptionsPage();
    QWidget *BuildStylesTab();
    QWidget *BuildBackupTab();
    // The contacts, letters and notes grids.
    QList<TableGrid *> Grids() const;
    void PickScheduleColour(QLineEdit *field, QRgb TScheduleColors::*colour);
    // Larger letters ask for a larger window, never for more than the screen has: looked at
    // once the pages have placed their controls anew.
    void QueueLeastSizeCheck();
    bool shown = false;
    QWidget *toolStrip = nullptr;
    template <class W, class Make> W *MadeOnFirstUse(W *&win, Make make);
    void ViewPhoto(const QImage &img);
    bool windowsWanted = false;   // CreateSecondaryWindows has run
    QPoint windowsPos;            // the main window's place then: where the help window opens
    TAddrBook1 *addrBook1 = nullptr;
    TQuikStart1 *quikStart1 = nullptr;
    TTextVew1 *textVew1 = nullptr;
    THelpWin1 *helpWin1 = nullptr;
    TPhotoFm1 *photoFm1 = nullptr;
    TPrntPrmpt1 *prntPrmpt1 = nullptr;
    TSelColor1 *selColor1 = nullptr;
    std::unique_ptr<QPrinter> printer;
    QComboBox *cmbAddr = nullptr;
    bool addrListWanted = false;   // the contacts are open: the return-address list may read them
    bool addrListSet = false;
};
