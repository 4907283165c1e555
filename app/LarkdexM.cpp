#include "app/LarkdexM.h"

#include "app/AddrBook.h"
#include "app/Backup.h"
#include "app/CloseDown.h"
#include "app/HelpWin.h"
#include "app/PhotoFm.h"
#include "app/QuikStart.h"
#include "app/SelColor.h"
#include "app/TextView.h"
#include "app/Toolbar.h"
#include "exchange/CloudExchange.h"
#include "exchange/LanShare.h"
#include "pages/ContactsPage.h"
#include "pages/FieldClipboard.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/DateEdit.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/ScreenFit.h"
#include "printing/LabelSettings.h"
#include "printing/Canvas.h"
#include "printing/PrntPrmpt.h"
#include "store/DateText.h"
#include "store/FileCheck.h"
#include "store/TableFile.h"

#include "platform/DayPlanner.h"
#include "platform/MonthCalendar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QSpinBox>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

// The toolbar's strip: buttons at their places; the book selector and "Help" anchored to the
// right edge. The selector keeps clear of the buttons on its left (on the "Schedule" page
// "Delete" moves up to it) by giving up some of its width. A strip too narrow for the places
// (a small screen) closes the gaps between the buttons, keeping their order, then narrows
// the label of the "Schedule" page and the selector further.
class TToolStrip : public QWidget {
public:
    explicit TToolStrip(QWidget *parent) : QWidget(parent) { setFixedHeight(41); }
    QWidget *rightBook = nullptr;
    QWidget *rightHelp = nullptr;
    QWidget *label = nullptr;   // over the left end on the "Schedule" page
    QRect labelPlace;

    // A button at its place on a strip wide enough for it; watched from now on.
    void Place(QWidget *button, int x)
    {
        if (!places.contains(button))
            button->installEventFilter(this);
        places[button] = x;
        Arrange();
    }
    int PlaceOf(const QWidget *button) const { return places.value(const_cast<QWidget *>(button), button->x()); }

    // The least width at which nothing overlaps with these buttons (and the label) shown.
    int LeastWidth(const QList<QWidget *> &shown, bool withLabel) const
    {
        int end = withLabel ? labelPlace.x() + kLeastLabel : 0;
        for (const QWidget *b : shown)
            end += kCloseGap + b->width();
        return end + 3 + kCloseBook + 3 + (rightHelp ? rightHelp->width() : 0) + 6;
    }

    void Arrange()
    {
        if (!rightBook || !rightHelp || arranging)
            return;
        arranging = true;
        // Design width 985: the selector ends 61 and "Help" 6 units from the right edge.
        rightHelp->move(width() - 6 - rightHelp->width(), rightHelp->y());
        const int bookRight = width() - 61;
        struct Item {
            QWidget *w;
            int x;
            int width;
            int least;
        };
        QList<Item> items;
        for (auto it = places.cbegin(); it != places.cend(); ++it)
            if (!it.key()->isHidden())
                items.append({it.key(), it.value(), it.key()->width(), it.key()->width()});
        if (label && !label->isHidden())
            items.append({label, labelPlace.x(), labelPlace.width(), kLeastLabel});
        std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.x < b.x; });
        // Gaps before each item at the places; then as much as the strip asks is taken from
        // the gaps, then from the label.
        QList<int> gaps;
        int end = 0;
        for (const Item &i : items) {
            gaps.append(qMax(0, i.x - end));
            end = i.x + i.width;
        }
        int over = end - (bookRight - kLeastBook - 3);
        if (over > 0) {
            int slack = 0;
            for (int g : gaps)
                slack += qMax(0, g - kCloseGap);
            const int take = qMin(over, slack);
            int taken = 0, seen = 0;
            for (int &g : gaps) {
                const int spare = qMax(0, g - kCloseGap);
                seen += spare;
                // Proportional shares, rounded so that the shares add up to take.
                const int upTo = slack > 0 ? int(qint64(take) * seen / slack) : 0;
                g -= upTo - taken;
                taken = upTo;
            }
            over -= take;
        }
        int x = 0;
        for (int n = 0; n < items.size(); ++n) {
            Item &i = items[n];
            if (over > 0 && i.width > i.least) {
                const int cut = qMin(over, i.width - i.least);
                i.width -= cut;
                over -= cut;
            }
            x += gaps[n];
            if (i.w == label)
                label->setGeometry(x, labelPlace.y(), i.width, labelPlace.height());
            else
                i.w->move(x, i.w->y());
            x += i.width;
        }
        const int left = qMax(bookRight - 184, x + 3);
        rightBook->setGeometry(left, rightBook->y(), qMax(kCloseBook, bookRight - left), rightBook->height());
        arranging = false;
    }

protected:
    static constexpr int kLeastBook = 120;   // at the buttons' places
    static constexpr int kCloseBook = 80;    // once they have closed up
    static constexpr int kCloseGap = 2;
    static constexpr int kLeastLabel = 100;
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        Arrange();
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A button moved by other code takes that place; shown or hidden by a page change,
        // the others make room or close up.
        auto *w = static_cast<QWidget *>(watched);
        if (e->type() == QEvent::Move && !arranging && places.contains(w))
            places[w] = w->x();
        if (e->type() == QEvent::Move || e->type() == QEvent::Show || e->type() == QEvent::Hide)
            Arrange();
        return QWidget::eventFilter(watched, e);
    }

private:
    QHash<QWidget *, int> places;
    bool arranging = false;
};

}   // namespace

TLark1::TLark1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("Lark1");
    earlyStyle = ApplyStoredStyleEarly(QDir::currentPath(), &earlyStyleName);
    // Client area of the window's definition, at the screen's top-left corner.
    move(0, 0);
    resize(985, 788);

    Contacts = new TContactsPage(*this);
    Schedule = new TSchedulePage(*this);
    Notes = new TNotesPage(*this);
    Letters = new TLettersPage(*this);
    Share = new TSharePage(*this);
    CloudExchange = new TCloudExchange(*this, Share, Schedule);

    BuildToolBar();
    BuildStatusBar();
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->setTabPosition(QTabWidget::South);
    TabControl1->addTab(Contacts, "Contacts");
    TabControl1->addTab(Schedule, "Schedule");
    TabControl1->addTab(Notes, "Notes");
    TabControl1->addTab(Letters, "Letters");
    BuildOptionsPage();
    TabControl1->addTab(TabOptions, "Options");
    Backup = new TBackup(*this);
    connect(OKBtn2, &QPushButton::clicked, Backup, &TBackup::OKBtn2Click);
    setCentralWidget(TabControl1);
    Schedule->Label11 = Label11;
    Schedule->Edit41 = Edit41;
    // The field being typed in writes its text before the page changes.
    connect(TabControl1->tabBar(), &QTabBar::tabBarClicked, this, [this] { CommitFocusedField(); });
    connect(TabControl1, &QTabWidget::currentChanged, this, [this] { CommitFocusedField(); });
    FieldBinding::SetErrorHandler([](const QString &text) { ShowErrorBox(text); });
    Toolbar = new TToolbar(*this);
    CloseDown = new TCloseDown(*this);
    Lan = new TLanShare(*this, *Share, Label34, TabControl1, this);
    FieldClipboard = new TFieldClipboard(*this, this);
    connect(Notes, &TNotesPage::StatusShown, Label34, &QLabel::setText);
    connect(Notes, &TNotesPage::StatusWithdrawn, Label34, [this](const QString &text) {
        if (Label34->text() == text)
            Label34->clear();
    });

    try {
        FormCreate();
    } catch (...) {
        ReleaseWindows();
        throw;
    }
}

TLark1::~TLark1()
{
    ReleaseWindows();
    try {
        CloseTables();
    } catch (const TableError &e) {
        // The close has said what it could not write; this is what failed after it.
        for (const QString &line : e.text.split(QLatin1Char('\n')))
            PrintErrorLine(line);
    } catch (const std::exception &e) {
        PrintErrorLine(QString::fromLocal8Bit(e.what()));
    }
}

void TLark1::ReleaseWindows()
{
    if (Timer1)
        Timer1->stop();
    // The link goes first: nothing it tells may reach the pages as they go.
    delete Lan;
    Lan = nullptr;
    if (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    // Windows and controls go first, while the tables they show are still there.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    Contacts = nullptr;
    Schedule = nullptr;
    Notes = nullptr;
    Letters = nullptr;
    Share = nullptr;
    CloudExchange = nullptr;   // went with the "Share" tab
    addrBook1 = nullptr;
    quikStart1 = nullptr;
    textVew1 = nullptr;
    helpWin1 = nullptr;
    photoFm1 = nullptr;
    prntPrmpt1 = nullptr;
    selColor1 = nullptr;
    windowsWanted = false;
    cmbAddr = nullptr;
    addrListWanted = addrListSet = false;
}

void TLark1::FormCreate()
{
    FIRST_TIME_FLG = true;
    ROOTPATH = QDir::currentPath();
    // Nothing typed could be kept in a data folder that cannot be written: said before
    // the user types anything.
    if (::access(QFile::encodeName(ROOTPATH).constData(), W_OK | X_OK) != 0)
        throw std::runtime_error(QStringLiteral("The data folder %1 cannot be written (%2). Larkdex Desk keeps its "
                                                "tables in it, so it cannot start there.")
                                     .arg(QDir::toNativeSeparators(ROOTPATH), filecheck::ErrnoText())
                                     .toLocal8Bit()
                                     .toStdString());
    FILE_DELIM = QStringLiteral("/");
    FILE_DELIM2 = QLatin1Char('/');
    STYLE_PATH = ROOTPATH + FILE_DELIM + QStringLiteral("Styles") + FILE_DELIM;
    HLDCAPTION = QStringLiteral("Larkdex Desk 4.3 for Windows");
    CANCEL_FLG = false;
    FRMPRNT_FLG = FRMBOOK_FLG = FRMMEMO_FLG = false;
    MESSAGEWIN_MSG.clear();
    ADDRESSUPD_FLG = ADDRCHANGE_FLG = false;
    SKIP_FLG = false;
    USEGOGSCHD_FLG = false;
    WKCOUNTER = 1;
    Share->ImportFileBtn->setEnabled(false);
    Share->ExportFileBtn->setEnabled(false);
    Share->DelGSchdBtn->setEnabled(false);
    SCBOOKID = QStringLiteral("*DEFAULT");
    HLDTYPE = QStringLiteral("Friend");
    const QString styles = ROOTPATH + FILE_DELIM + QStringLiteral("Styles");
    // Owner-only, whatever the umask; what stands in its place is named.
    QString why;
    if (!filecheck::MakeOwnFolder(styles, &why))
        throw std::runtime_error(QStringLiteral("The folder %1 cannot be created: %2.").arg(styles, why).toStdString());
    RemoveLeftovers();
    // A table file that is not one of ours stops the start before anything is opened or written.
    CheckTableFiles();
    SetDefaultOptions();
    LoadOptions();
    FitToScreen();
    Schedule->SetCalendarDate(QDate::currentDate());
    startupSkip.emplace(SKIP_FLG);
    OpenAddrBookFile();
    // A book deleted since the last run is not shown: the first book takes its place.
    ShowExistingBook();
    OpenAddressFile();
    OpenScheduleFile();
    OpenNoteFile();
    OpenLetterFile();
    OpenTypeFile();
    // The return-address list takes the contacts list from now on: a list set before would read
    // the contacts at the open and again at the book's filter.
    addrListWanted = true;
    CHKBANDS->setChecked(Options.SHOWBANDS_FLG);
}

void TLark1::RemoveLeftovers()
{
    // What killed writes, printouts and transfers left in the data folder: the temporary files
    // they write under names of their own, and the transfer files. The table files and their
    // journals never match.
    QStringList tables = layouts::TransferFiles();
    for (const layouts::TableFile &t : layouts::DataFolderTables())
        tables << t.file;
    QStringList transfers;
    for (const QString &name : layouts::TransferFiles())
        transfers << QRegularExpression::escape(name);
    filecheck::RemoveLeftovers(ROOTPATH,
                               {TableFile::temporaryName(tables), TPdfCanvas::TemporaryName(),
                                QRegularExpression(QStringLiteral("^(%1)$").arg(transfers.join(QLatin1Char('|'))))});
}

void TLark1::CreateSecondaryWindows()
{
    windowsWanted = true;
    windowsPos = pos();
    // The message window is made for each question, since making it sets CANCEL_FLG.
    MessageWin1 = nullptr;
    connect(Contacts, &TContactsPage::PhotoViewAsked, this, [this](const QImage &img) { ViewPhoto(img); });
    connect(Notes, &TNotesPage::PhotoViewAsked, this, [this](const QImage &img) { ViewPhoto(img); });
    connect(Contacts, &TContactsPage::CloseUpAsked, this,
            [this](std::optional<int> id, const QString &comments) { TextVew1()->OpenFor(id, comments); });
    connect(Contacts, &TContactsPage::AddrBookAsked, this, [this] {
        AddrBook1()->show();
        AddrBook1()->raise();
    });
    // Colour picks of the real dialogs go to the program's own colour window.
    SetColorPicker([self = QPointer<TLark1>(this)](const QColor &, const QString &) -> std::optional<QColor> {
        TSelColor1 *picker = self ? self->SelColor1() : nullptr;
        if (!picker)
            return std::nullopt;
        const std::optional<quint32> argb = PickWithSelColor(*picker, *self);
        if (!argb)
            return std::nullopt;
        return QColor::fromRgba(*argb);
    });
}

void TLark1::ViewPhoto(const QImage &img)
{
    PhotoFm1()->Image1->SetPicture(img);
    PhotoFm1()->show();
}

template <class W, class Make> W *TLark1::MadeOnFirstUse(W *&win, Make make)
{
    if (!win && windowsWanted) {
        win = make();
        // On a small screen each of them opens whole on it.
        screenfit::FitWhenShown(win);
    }
    return win;
}

TAddrBook1 *TLark1::AddrBook1()
{
    return MadeOnFirstUse(addrBook1, [this] { return new TAddrBook1(*this, this); });
}

TQuikStart1 *TLark1::QuikStart1()
{
    return MadeOnFirstUse(quikStart1, [this] { return new TQuikStart1(*this, this); });
}

TTextVew1 *TLark1::TextVew1()
{
    return MadeOnFirstUse(textVew1, [this] {
        auto *win = new TTextVew1(*this, this);
        Toolbar->ConnectCloseUp(win);
        return win;
    });
}

THelpWin1 *TLark1::HelpWin1()
{
    return MadeOnFirstUse(helpWin1, [this] {
        auto *win = new THelpWin1(*this, this);
        win->move(windowsPos);   // opens where the main window was at start
        win->Pages = TabControl1;
        return win;
    });
}

TPhotoFm1 *TLark1::PhotoFm1()
{
    return MadeOnFirstUse(photoFm1, [this] { return new TPhotoFm1(this); });
}

QComboBox *TLark1::CMBADDR()
{
    if (cmbAddr && addrListWanted && !addrListSet && Share) {
        addrListSet = true;
        Share->SetReturnAddressList(cmbAddr);
    }
    return cmbAddr;
}

TPrntPrmpt1 *TLark1::PrntPrmpt1()
{
    return MadeOnFirstUse(prntPrmpt1, [this] {
        auto *win = new TPrntPrmpt1(*this, this);
        win->move(windowsPos);
        win->Host.Printer = [this] { return &Printer(); };
        connect(win, &TPrntPrmpt1::ResultShown, Label34, &QLabel::setText);
        connect(win, &TPrntPrmpt1::HelpAsked, this, &TLark1::ShowHelpWindow);
        win->Host.LabelSettings = qobject_cast<TLabelSettings *>(Panel9);
        return win;
    });
}

TSelColor1 *TLark1::SelColor1()
{
    return MadeOnFirstUse(selColor1, [this] { return new TSelColor1(*this, this); });
}

QPrinter &TLark1::Printer()
{
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void TLark1::ShowHelpWindow()
{
    if (THelpWin1 *help = HelpWin1())
        help->ShowRequested();
}

void TLark1::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (shown)
        return;
    shown = true;
    Guarded([this] { FormShow(); });
}

void TLark1::FormShow()
{
    ToolBar1->setVisible(true);
    Notes->ShowPlacement();
    PlaceBackupTab();   // Panel7 centred on the window
    Panel7->setVisible(false);
    Letters->DateEdit1x->SetDate(QDate::currentDate());
    for (int i = 0; i < ListBox1->count(); ++i)
        ListBox1->item(i)->setFlags(ListBox1->item(i)->flags() & ~Qt::ItemIsUserCheckable);
    Lan->FormShow();
    setWindowTitle(HLDCAPTION);
    startupSkip.reset();
    Schedule->SetCalendarVisible(true);
    Schedule->SetCalendarDate(QDate::currentDate());
    Schedule->ShowCalendarDays();
    // The letter combos start on their first entry; a letter already shown keeps its own values.
    if (ClientDataSet10.IsEmpty()) {
        QComboBox *const combos[] = {Letters->CMBGRTCLN, Letters->CMBCLOSE, Letters->CMBSALPNC, Letters->CMBSALTNFMT};
        for (QComboBox *c : combos) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(0);
        }
    }
    Options.FRMLTRADDRID = 1;
    if (Options.QUICKSTART_FLG && QuikStart1())
        QuikStart1()->show();
    SetPlannerColors();
    TabControl1->setCurrentWidget(Contacts);
}

void TLark1::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    Guarded([this] { FormResize(); });
}

void TLark1::FormResize()
{
    if (Contacts)
        Contacts->ResizeContactPanel();
    if (Notes)
        Notes->ResizeNotePanel();
    if (Share)
        Share->ResizeSharePage(width(), height());
    if (StylesPanel)
        PlaceStylesTab();
    if (BackupPanel)
        PlaceBackupTab();
}

bool TLark1::event(QEvent *e)
{
    const bool r = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && FIRST_TIME_FLG)
        Guarded([this] { FormActivate(); });
    return r;
}

void TLark1::FormActivate()
{
    if (!FIRST_TIME_FLG)
        return;
    // The window's frame is known now.
    FitToScreen();
    SetGridColumns();
    ClientDataSet1.First();
    FIRST_TIME_FLG = false;
    Contacts->Edit1ChangeTracking();
    Notes->Edit12Change();
}

void TLark1::KeepLeastSizeOnScreen()
{
    // The least size the pages and the toolbar ask for, but never more than the screen has.
    screenfit::CapLeastSize(this);
}

void TLark1::FitToScreen()
{
    KeepLeastSizeOnScreen();
    screenfit::Fit(this);
}

void TLark1::closeEvent(QCloseEvent *e)
{
    if (CloseDown->Run())
        e->accept();
    else
        e->ignore();
}

void TLark1::FormClose()
{
    if (FIRST_TIME_FLG)
        return;
    Options.WINLEFT = x();
    Options.WINTOP = y();
    Options.WINHEIGHT = height();
    Options.WINWIDTH = width();
    if (!ClientDataSet5.FileName().isEmpty() && QFileInfo::exists(ClientDataSet5.FileName()))
        SaveOptions();
}

void TLark1::Timer1Timer() { Label35->setText(datetext::NowText()); }

void TLark1::CommitFocusedField()
{
    Guarded([this] { FieldBinding::CommitFocused(this); });
}

void TLark1::TSaveBtnClick()
{
    CommitFocusedField();
    Guarded([this] {
        if (TRecordPage *page = Toolbar->ShownRecordPage())
            page->TSaveBtnClick();
        else if (TabControl1->currentWidget() == TabOptions) {
            SetGridFontColor();
            SaveOptions();
        }
    });
}

void TLark1::BuildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    auto *strip = new TToolStrip(ToolBar1);
    strip->setObjectName("ToolStrip");
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar1->addWidget(strip);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    QFont f = font();
    f.setPixelSize(14);
    auto button = [&](const char *name, const QString &caption, int x, int w, const QString &hint) {
        auto *b = new QToolButton(strip);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 9, w, 22);
        strip->Place(b, x);
        return b;
    };
    TAddBtn = button("TAddBtn", "Add", 2, 50, "Add Address, Schedule or Note Record  by Tab.");
    TEditBtn = button("TEditBtn", "Edit", 56, 60, "Go into Edit mode as required");
    TSaveBtn = button("TSaveBtn", "Save", 120, 60, "Save changed or added information.");
    TDeleteBtn = button("TDeleteBtn", "Delete", 184, 60, "Delete Address, Schedule or Note Record by Tab");
    TPreviousBtn = button("TPreviousBtn", "Prior", 248, 60, "Go to previous record");
    TNextBtn = button("TNextBtn", "Next", 312, 64, "Go to next record");
    TPrntBtn = button("TPrntBtn", "Print", 380, 60, "Print Addresses, Schedule Items or Notes");
    SortBtn = button("SortBtn", "Sort", 448, 60, "Popup Menu to Select Sort Order");
    AdBookBtn = button("AdBookBtn", "Books", 516, 73, "Add and Maintain Address Books");
    TMenuBtn = button("TMenuBtn", "Menu", 619, 60, "Popup Menu for Copy/Paste");
    CMBADDRBOOK = new QComboBox(strip);
    CMBADDRBOOK->setObjectName("CMBADDRBOOK");
    CMBADDRBOOK->setAccessibleName("Address Book");
    CMBADDRBOOK->setGeometry(740, 9, 184, 22);
    HelpBtn = new QToolButton(strip);
    HelpBtn->setObjectName("HelpBtn");
    HelpBtn->setText("Help");
    HelpBtn->setToolTip("Help with Larkdex");
    HelpBtn->setFont(f);
    HelpBtn->setFocusPolicy(Qt::NoFocus);
    HelpBtn->setGeometry(927, 9, 52, 22);
    strip->rightBook = CMBADDRBOOK;
    strip->rightHelp = HelpBtn;
    Label11 = new QLabel(strip);
    Label11->setObjectName("Label11");
    Label11->setTextFormat(Qt::PlainText);
    strip->labelPlace = QRect(4, 0, 346, 40);
    Label11->setGeometry(strip->labelPlace);
    Label11->setVisible(false);
    strip->label = Label11;
    toolStrip = strip;
    // Narrower than this the tool bar's buttons would overlap, with the record buttons shown
    // or, on the "Schedule" page, the label and "Delete" right of "Menu".
    strip->setMinimumWidth(qMax(
        strip->LeastWidth(
            {TAddBtn, TEditBtn, TSaveBtn, TDeleteBtn, TPreviousBtn, TNextBtn, TPrntBtn, SortBtn, AdBookBtn, TMenuBtn}, false),
        strip->LeastWidth({TPrntBtn, SortBtn, AdBookBtn, TMenuBtn, TDeleteBtn}, true)));

    connect(TSaveBtn, &QToolButton::clicked, this, [this] { TSaveBtnClick(); });
    connect(SortBtn, &QToolButton::clicked, Contacts, &TContactsPage::SortBtnClick);
    connect(AdBookBtn, &QToolButton::clicked, Contacts, &TContactsPage::AdBookBtnClick);
    connect(CMBADDRBOOK, &QComboBox::currentIndexChanged, Contacts, &TContactsPage::CMBADDRBOOKChange);
}

void TLark1::PlaceToolButton(QToolButton *button, int x) { static_cast<TToolStrip *>(toolStrip)->Place(button, x); }

int TLark1::ToolButtonPlace(const QToolButton *button) const
{
    return static_cast<const TToolStrip *>(toolStrip)->PlaceOf(button);
}

void TLark1::BuildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(26);
    setStatusBar(StatusBar1);
    Label34 = new QLabel(StatusBar1);
    Label34->setObjectName("Label34");
    Label34->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(Label34, 1);
    Label35 = new QLabel(StatusBar1);
    Label35->setObjectName("Label35");
    Label35->setTextFormat(Qt::PlainText);
    Label35->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1->addPermanentWidget(Label35);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
}
