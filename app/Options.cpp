// The "Options" page and the options record (Options.cds) of the main window.

#include "app/LarkdexM.h"

#include "app/Styles.h"
#include "store/FileCheck.h"

#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"
#include "platform/DayPlanner.h"
#include "platform/Dialogs.h"
#include "platform/TableGrid.h"
#include "pages/FormPanel.h"
#include "printing/LabelSettings.h"

#include <QApplication>
#include <utility>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

namespace {

// A tab whose controls stand on one panel that scrolls when the tab is too small for it.
QWidget *ScrollingPanelTab(const char *tabName, const char *panelName, const char *scrollName, TFormPanel *&panel)
{
    // The panel is handed back through the reference parameter so the caller can keep it. The
    // tab's zero-margin layout holds what Holder returns for scrollName, not the panel itself.
    auto *tab = new QWidget;
    tab->setObjectName(tabName);
    auto *v = new QVBoxLayout(tab);
    v->setContentsMargins(0, 0, 0, 0);
    panel = new TFormPanel;
    panel->setObjectName(panelName);
    v->addWidget(panel->Holder(scrollName));
    return tab;
}

QLineEdit *ColorField(QWidget *parent, const char *name, const QString &text)
{
    // The field only shows its caption: it is read-only, so typing cannot change it, and the
    // caption is also its accessible name. ShowOptionColours and the pick handlers give it its
    // colour through SetFontColorOf.
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setAccessibleName(text);
    // A mid-grey ground keeps black and white colours readable.
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80));
    e->setPalette(pal);
    return e;
}

// Turns a left click, Space or Enter on a read-only colour field into its click handler.
class TClickFilter : public QObject {
public:
    // The parent owns the filter; BuildStylesTab passes the field itself, so the filter goes when
    // the field does.
    TClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), click(std::move(onClick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A release counts only when it lands inside the widget, so pressing on the field and
        // dragging off it runs nothing.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->rect().contains(static_cast<QMouseEvent *>(e)->position().toPoint())) {
                click();
                // Returning true consumes the event, so the line edit never handles this release
                // or key itself.
                return true;
            }
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                click();
                return true;
            }
        }
        // Every other event reaches the field unchanged.
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> click;
};

// Runs its routine at each event of one type of the watched object.
class TEventHook : public QObject {
public:
    TEventHook(QObject *parent, QEvent::Type type, std::function<void()> onEvent)
        : QObject(parent), type(type), run(std::move(onEvent))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Never consumes the event: a filter runs before the watched object's own handler, and the
        // event then goes on as usual.
        if (e->type() == type)
            run();
        return QObject::eventFilter(watched, e);
    }

private:
    QEvent::Type type;
    std::function<void()> run;
};

// The planner's three states of the group one schedule colour paints take that colour.
void PaintGroup(TPlannerItemsAppearance &a, QRgb TScheduleColors::*which, const QColor &c)
{
    // The member pointer is compared with each of the four colours in turn; a pointer to any other
    // member of TScheduleColors leaves the appearance unchanged.
    if (which == &TScheduleColors::TitleFill)
        a.ActiveTitleFill = a.SelectedTitleFill = a.DisabledTitleFill = c;
    else if (which == &TScheduleColors::TitleFont)
        a.ActiveTitleFont = a.SelectedTitleFont = a.DisabledTitleFont = c;
    else if (which == &TScheduleColors::ItemFill)
        a.ActiveFill = a.SelectedFill = a.DisabledFill = c;
    else if (which == &TScheduleColors::ItemFont)
        a.ActiveFont = a.SelectedFont = a.DisabledFont = c;
}

void ApplyWidths(TableGrid *grid, const QList<QPair<int, int>> &widths)
{
    // All widths are set between one BeginUpdate and EndUpdate pair. A width of 0, as
    // SetGridColumns gives the ID columns, is passed on as it is.
    grid->BeginUpdate();
    for (const auto &[col, w] : widths)
        grid->SetColumnWidth(col, w);
    grid->EndUpdate();
}

}   // namespace

void TLark1::BuildOptionsPage()
{
    TabOptions = new QWidget(this);
    TabOptions->setObjectName("TabOptions");
    auto *v = new QVBoxLayout(TabOptions);
    v->setContentsMargins(0, 0, 0, 0);
    TabControl2 = new QTabWidget(TabOptions);
    TabControl2->setObjectName("TabControl2");
    v->addWidget(TabControl2);
    TabItem1 = BuildStylesTab();
    TabControl2->addTab(TabItem1, "Styles/Options");
    // Share is added as it stands, so it has to be built before this runs.
    TabControl2->addTab(Share, "Share");
    TabItem4 = BuildBackupTab();
    TabControl2->addTab(TabItem4, "Backup/Restore");
    connect(TabControl2, &QTabWidget::currentChanged, this, [this] {
        // A pending edit in the focused field is committed before the tab change runs.
        // TabControl2Change can reload address lists and reapply the style.
        CommitFocusedField();
        Guarded([this] { TabControl2Change(); });
    });
}

QWidget *TLark1::BuildStylesTab()
{
    TFormPanel *panel = nullptr;
    QWidget *tab = ScrollingPanelTab("TabItem1", "StylesPanel", "StylesScroll", panel);
    StylesPanel = panel;

    // The names flow down a few rows and on in columns, so all of them show at once.
    ListBox1 = new QListWidget(panel);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName("Styles");
    ListBox1->setFlow(QListView::TopToBottom);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setSpacing(1);
    // The entries are the names from styles::Names. ListBox1ItemClick adds ".Style" to an entry to
    // get the stored style name.
    ListBox1->addItems(styles::Names());

    auto *colours = new QGroupBox("Click Field Below to Set Schedule Item Colors", panel);
    colours->setObjectName("Panel8");
    Panel8 = colours;
    auto *cl = new QVBoxLayout(colours);
    Edit36 = ColorField(colours, "Edit36", "Schedule Title Background Color");
    Edit37 = ColorField(colours, "Edit37", "Schedule Title Font Color");
    Edit38 = ColorField(colours, "Edit38", "Schedule Item Background Color");
    Edit39 = ColorField(colours, "Edit39", "Schedule Item Font Color");
    Edit49 = ColorField(colours, "Edit49", "Grid Font Color");
    Edit41 = ColorField(colours, "Edit41", "Grid Background Color");
    // Edit41 is built and laid out but hidden. It is also left out of the click table below, so it
    // has no handler.
    Edit41->setVisible(false);
    for (QLineEdit *e : {Edit36, Edit37, Edit38, Edit39, Edit49, Edit41})
        cl->addWidget(e);
    // Each visible colour field is paired with the TLark1 member function that picks its colour.
    const QPair<QLineEdit *, void (TLark1::*)()> clicks[] = {{Edit36, &TLark1::Edit36Click},
                                                             {Edit37, &TLark1::Edit37Click},
                                                             {Edit38, &TLark1::Edit38Click},
                                                             {Edit39, &TLark1::Edit39Click},
                                                             {Edit49, &TLark1::Edit49Click}};
    for (const auto &[edit, handler] : clicks) {
        edit->setCursor(Qt::PointingHandCursor);
        // The member pointer is copied into each closure, so every filter calls its own field's
        // handler after the loop has ended.
        edit->installEventFilter(new TClickFilter(edit, [this, handler = handler] {
            CommitFocusedField();
            Guarded([this, handler] { (this->*handler)(); });
        }));
    }

    auto *general = new QWidget(panel);
    general->setObjectName("Panel10");
    Panel10 = general;
    auto *gl = new QGridLayout(general);
    auto *addrLabel = new QLabel("Select Address for Letters Return Address", general);
    cmbAddr = new QComboBox(general);
    cmbAddr->setObjectName("CMBADDR");
    addrLabel->setBuddy(cmbAddr);
    cmbAddr->setAccessibleName("Select Address for Letters Return Address");
    // Its entries are read when it is first shown (or asked for), not at the start.
    cmbAddr->installEventFilter(new TEventHook(cmbAddr, QEvent::Show, [this] { CMBADDR(); }));
    // Only the user's pick is a choice of the return address, never a rebuild of the list.
    connect(cmbAddr, &QComboBox::activated, this, [this] {
        CommitFocusedField();
        // What the list shows after the commit: a rebuild leaves no entry chosen.
        const QVariant contact = cmbAddr->currentIndex() < 0 ? QVariant() : cmbAddr->currentData(TShareListModel::TagRole);
        // CMBADDRChange receives the chosen contact's tag, or an empty QVariant when the rebuilt
        // list has no entry chosen.
        Guarded([this, contact] { Letters->CMBADDRChange(contact); });
    });
    gl->addWidget(addrLabel, 0, 0, 1, 2);
    gl->addWidget(cmbAddr, 1, 0, 1, 2);
    CHKBANDS = new QCheckBox("Show Bands on Grids", general);
    CHKBANDS->setObjectName("CHKBANDS");
    CHKBANDS->setToolTip("Show Bands on all Grids");
    gl->addWidget(CHKBANDS, 2, 0, 1, 2);
    CHKQCKSTRT = new QCheckBox("Show Quick Start Tips on using Larkdex", general);
    CHKQCKSTRT->setObjectName("CHKQCKSTRT");
    CHKQCKSTRT->setToolTip("Show Quick Start Tips on using Larkdex for Contacts, Schedules, Notes, and Form Letters.");
    gl->addWidget(CHKQCKSTRT, 3, 0, 1, 2);
    auto *sizeLabel = new QLabel("Select Font Size for Printout:", general);
    SPNPRTSZ = new QSpinBox(general);
    SPNPRTSZ->setObjectName("SPNPRTSZ");
    // Sizes 2 to 7 only. The 3 shown here lasts until SetDefaultOptions shows Options.MULTPLYFONT.
    SPNPRTSZ->setRange(2, 7);
    SPNPRTSZ->setSingleStep(1);
    SPNPRTSZ->setValue(3);
    SPNPRTSZ->setToolTip("Select Font Size for Printouts:");
    sizeLabel->setBuddy(SPNPRTSZ);
    SPNPRTSZ->setAccessibleName("Select Font Size for Printout");
    gl->addWidget(sizeLabel, 4, 0);
    gl->addWidget(SPNPRTSZ, 4, 1);
    PrntSetBtn = new QPushButton("Print Setup", general);
    PrntSetBtn->setObjectName("PrntSetBtn");
    gl->addWidget(PrntSetBtn, 5, 1);
    gl->setContentsMargins(0, 0, 0, 0);

    // The label settings panel gets no layout slot; PlaceStylesTab gives it its geometry.
    Panel9 = new TLabelSettings(panel);
    // Each resize of the panel makes PlaceStylesTab place the list and the three panels again.
    connect(panel, &TFormPanel::Resized, this, &TLark1::PlaceStylesTab);

    // A click and an activation both run ListBox1ItemClick, which commits the focused field and
    // guards itself.
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { ListBox1ItemClick(item); });
    // Enter on an entry chooses it as a click does.
    connect(ListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { ListBox1ItemClick(item); });
    // The bands box goes through Guarded because CHKBANDSChange resets the options of every grid.
    connect(CHKBANDS, &QCheckBox::toggled, this, [this] { Guarded([this] { CHKBANDSChange(); }); });
    // The tips box and the size box only copy their value into Options, so neither commits a field
    // or runs inside Guarded.
    connect(CHKQCKSTRT, &QCheckBox::toggled, this, [this] { CHKQCKSTRTChange(); });
    // valueChanged also fires when code calls setValue; SetDefaultOptions blocks the box's signals
    // while it does so.
    connect(SPNPRTSZ, &QSpinBox::valueChanged, this, [this] { SPNPRTSZChange(); });
    connect(PrntSetBtn, &QPushButton::clicked, this, [this] {
        CommitFocusedField();
        Guarded([this] { PrntSetBtnClick(); });
    });
    return tab;
}

QWidget *TLark1::BuildBackupTab()
{
    TFormPanel *panel = nullptr;
    QWidget *tab = ScrollingPanelTab("TabItem4", "BackupPanel", "BackupScroll", panel);
    BackupPanel = panel;
    Panel6 = new QWidget(panel);
    Panel6->setObjectName("Panel6");
    auto *pl = new QVBoxLayout(Panel6);
    RDBACKUP = new QRadioButton("Backup Files", Panel6);
    RDBACKUP->setObjectName("RDBACKUP");
    // Backup is the preselected choice of the two radio buttons.
    RDBACKUP->setChecked(true);
    RDRESTORE = new QRadioButton("Restore Files", Panel6);
    RDRESTORE->setObjectName("RDRESTORE");
    OKBtn2 = new QPushButton("OK", Panel6);
    OKBtn2->setObjectName("OKBtn2");
    pl->addWidget(RDBACKUP);
    pl->addWidget(RDRESTORE);
    pl->addWidget(OKBtn2);
    Panel7 = new QWidget(panel);
    Panel7->setObjectName("Panel7");
    auto *rl = new QVBoxLayout(Panel7);
    Label32 = new QLabel("Copy Files", Panel7);
    Label32->setObjectName("Label32");
    // Plain text, so file names in the result line are never read as rich text.
    Label32->setTextFormat(Qt::PlainText);
    Label32->setAlignment(Qt::AlignCenter);
    Label32->setWordWrap(true);
    rl->addWidget(Label32);
    // Like the Styles tab, this one is placed again on each panel resize.
    connect(panel, &TFormPanel::Resized, this, &TLark1::PlaceBackupTab);
    // A longer result line asks for more room: the panels are placed again.
    panel->installEventFilter(new TEventHook(panel, QEvent::LayoutRequest, [this] { PlaceBackupTab(); }));
    return tab;
}

void TLark1::SetDefaultOptions()
{
    // Every option goes back to the default values of TOptionValues; the colour fields then show
    // the new colours.
    Options = TOptionValues{};
    ShowOptionColours();
    // The printout size box shows the multiplier printing uses.
    const QSignalBlocker block(SPNPRTSZ);
    // The blocker lasts to the end of the function, so SPNPRTSZChange does not run for this
    // setValue.
    SPNPRTSZ->setValue(Options.MULTPLYFONT);
}

void TLark1::ShowOptionColours()
{
    // Four schedule colours and the grid font colour are shown; the hidden Edit41 is not touched.
    const TScheduleColors &c = Options.ScheduleColors;
    SetFontColorOf(Edit36, c.TitleFill);
    SetFontColorOf(Edit37, c.TitleFont);
    SetFontColorOf(Edit38, c.ItemFill);
    SetFontColorOf(Edit39, c.ItemFont);
    SetFontColorOf(Edit49, Options.GRID_FONT_COLOR);
}

void TLark1::LoadOptions()
{
    using O = layouts::OptionField;
    TClientTable &t = ClientDataSet5;
    const QString path = TablePath(layouts::OptionsFile);
    // A table open on another path is closed, so from here on it is bound to this folder's options
    // file.
    if (t.Active() && t.FileName() != path)
        t.Close();
    if (!t.Active())
        t.SetFileName(path);
    // Until the user picks a grid colour, the grids show the style's own text colour, so
    // their text is readable on the style's background; also on a first start.
    struct TakeGridColour {
        TLark1 &w;
        // The destructor runs on every way out of LoadOptions, the early return for a missing file
        // and a thrown exception included. When GRID_FONT_COLOR still equals UnpickedGridColor,
        // each grid takes the style's colour.
        ~TakeGridColour()
        {
            for (TableGrid *grid : w.Grids())
                grid->SetStyleOwnsColor(w.Options.GRID_FONT_COLOR == TOptionValues::UnpickedGridColor);
        }
    } takeGridColour{*this};
    // First start: an empty table is created and closed. Options keep their values, and the band
    // setting and style steps below are skipped.
    if (!QFileInfo::exists(path)) {
        t.CreateDataSet();
        t.Close();
        return;
    }
    t.Open();
    // Only the first record in ID order is read.
    t.SetIndexFieldNames(QStringLiteral("ID"));
    if (t.RecordCount() > 0) {
        t.First();
        // read marks which fields the record actually held. Only those update the user name and
        // the two check boxes.
        const optionrecord::Read read = optionrecord::ReadCurrent(t, Options);
        // The boxes and the name field show what the record holds; their change handlers
        // take the same values.
        if (read[O::UserID])
            Share->Edit34->setText(Options.IPUSER_NAME);
        // The colour fields are refreshed whatever the record held.
        ShowOptionColours();
        if (read[O::GridBands])
            CHKBANDS->setChecked(Options.SHOWBANDS_FLG);
        if (read[O::QuickStart])
            CHKQCKSTRT->setChecked(Options.QUICKSTART_FLG);
        // The window takes the stored position and size.
        move(Options.WINLEFT, Options.WINTOP);
        resize(Options.WINWIDTH, Options.WINHEIGHT);
        // The table is closed before the style is looked up; nothing more is read from it.
        t.Close();
        for (int i = 0; i < ListBox1->count(); ++i) {
            // Style names are stored with ".Style" added: an entry "Dark " becomes "Dark" after
            // trimming and matches "Dark.Style".
            if (ListBox1->item(i)->text().trimmed() + QStringLiteral(".Style") == Options.STYLE_NAME) {
                ListBox1->setCurrentRow(i);
                break;
            }
        }
    }
    // Called directly, because setChecked with an unchanged value emits no toggled. The grids get
    // the band setting on every load that reads the file.
    CHKBANDSChange();
    // The early flag is read and cleared in one step, so this branch is taken on the first load
    // only.
    const bool early = std::exchange(earlyStyle, false);
    // The sheet set before the windows were made is the chosen style's: its file is read once.
    if (early && Options.STYLE_NAME == earlyStyleName)
        QueueLeastSizeCheck();
    else if (ApplyChosenStyle() != styles::Outcome::Applied && early)
        styles::SetApplicationSheet(QString());
}

bool TLark1::ApplyStoredStyleEarly(const QString &folder, QString *applied)
{
    const QString path = folder + QStringLiteral("/") + layouts::OptionsFile;
    // Read as it is, nothing played or written: a first start (no file), a file with a journal
    // beside it or one that is not regular is left to the options' own load.
    if (filecheck::KindOf(path) != filecheck::Kind::Regular ||
        filecheck::KindOf(path + QStringLiteral("-journal")) != filecheck::Kind::Missing)
        return false;
    // The values are read into a local record, so the window's Options are untouched here.
    TOptionValues stored;
    try {
        // A table of its own, not ClientDataSet5; it is closed before the function returns
        // normally.
        TClientTable t(layouts::Options());
        t.OpenExternal(path);
        t.SetIndexFieldNames(QStringLiteral("ID"));
        if (t.RecordCount() > 0) {
            t.First();
            optionrecord::ReadCurrent(t, stored);
        }
        t.Close();
    } catch (...) {
        return false;   // the options' own load says what is wrong
    }
    // nullptr: no reason text is wanted here. Any outcome but Applied returns false.
    if (styles::ApplyFile(folder + QStringLiteral("/Styles/"), stored.STYLE_NAME, nullptr) != styles::Outcome::Applied)
        return false;
    // applied may be null; the style name is written only when it is asked for.
    if (applied)
        *applied = stored.STYLE_NAME;
    return true;
}

void TLark1::SaveOptions()
{
    TClientTable &t = ClientDataSet5;
    const QString path = TablePath(layouts::OptionsFile);
    if (t.Active() && t.FileName() != path)
        t.Close();
    if (!t.Active())
        t.SetFileName(path);
    // An existing file is opened. Without one, a new dataset is created unless the table is
    // already active.
    if (QFileInfo::exists(path))
        t.Open();
    else if (!t.Active())
        t.CreateDataSet();
    t.SetIndexFieldNames(QStringLiteral("ID"));
    // An empty table gets a record appended; otherwise the first record is rewritten, the one
    // LoadOptions reads.
    if (t.RecordCount() == 0) {
        t.Append();
    } else {
        t.First();
        t.Edit();
    }
    // The name field fills IPUSER_NAME only while the options have none.
    if (Options.IPUSER_NAME.isEmpty() && !Share->Edit34->text().isEmpty())
        Options.IPUSER_NAME = Share->Edit34->text();
    // A copy is written, so the record gets the tips box's state while Options itself is left as
    // it is.
    TOptionValues stored = Options;
    // The record keeps what the tips box shows.
    stored.QUICKSTART_FLG = CHKQCKSTRT->isChecked();
    optionrecord::WriteCurrent(stored, t);
    t.Post();
    // The posted record is written out to the file.
    t.SaveToFile();
}

styles::Outcome TLark1::ApplyChosenStyle()
{
    QString why;
    const styles::Outcome r = styles::ApplyFile(STYLE_PATH, Options.STYLE_NAME, &why);
    if (r == styles::Outcome::Refused)
        Label34->setText(why);
    if (r == styles::Outcome::Applied)
        QueueLeastSizeCheck();
    return r;
}

void TLark1::QueueLeastSizeCheck()
{
    // A zero-delay timer defers KeepLeastSizeOnScreen to the event loop, so it runs after the
    // current handler returns.
    QTimer::singleShot(0, this, [this] { KeepLeastSizeOnScreen(); });
}

void TLark1::ApplyStyleFile() { ApplyChosenStyle(); }

void TLark1::ListBox1ItemClick(QListWidgetItem *item)
{
    // A null item is ignored before anything is committed.
    if (!item)
        return;
    CommitFocusedField();
    Guarded([this, item] {
        // The entry "Dark " sets STYLE_NAME to "Dark.Style".
        Options.STYLE_NAME = item->text().trimmed() + QStringLiteral(".Style");
        // From now on the grids show the style's text colour, until a grid colour is picked.
        for (TableGrid *grid : Grids())
            grid->SetStyleOwnsColor(true);
        ApplyChosenStyle();
        // The grid font colour is set again after the style sheet changes.
        SetGridFontColor();
    });
}

void TLark1::TabControl2Change()
{
    // Address lists are reloaded only when flagged; the flag is cleared on every tab change either
    // way.
    if (ADDRESSUPD_FLG && Share)
        Share->LoadAddressLists();
    ADDRESSUPD_FLG = false;
    // When the style is not applied, column widths and grid colours are left as they are.
    if (ApplyChosenStyle() != styles::Outcome::Applied)
        return;
    SetGridColumns();
    SetGridFontColor();
}

// The three table grids of contacts, letters and notes; the schedule planner is not among them.
QList<TableGrid *> TLark1::Grids() const { return {Contacts->StringGrid1, Letters->StringGrid2, Notes->StringGrid4}; }

void TLark1::PickScheduleColour(QLineEdit *field, QRgb TScheduleColors::*colour)
{
    // The field's caption is passed to the picker along with an invalid starting colour. A
    // cancelled dialog gives no value and changes nothing.
    const std::optional<QColor> chosen = Dialogs().PickColor(QColor(), field->text());
    if (!chosen)
        return;
    // The colour is stored as RGBA, with alpha.
    Options.ScheduleColors.*colour = chosen->rgba();
    SetFontColorOf(field, chosen->rgba());
    // The planner's appearance is read, changed and written back, so every member that PaintGroup
    // does not touch keeps its value.
    TPlannerItemsAppearance a = Schedule->Planner1->ItemsAppearance();
    PaintGroup(a, colour, QColor::fromRgba(chosen->rgba()));
    Schedule->Planner1->SetItemsAppearance(a);
}

void TLark1::Edit36Click() { PickScheduleColour(Edit36, &TScheduleColors::TitleFill); }
void TLark1::Edit37Click() { PickScheduleColour(Edit37, &TScheduleColors::TitleFont); }
void TLark1::Edit38Click() { PickScheduleColour(Edit38, &TScheduleColors::ItemFill); }
void TLark1::Edit39Click() { PickScheduleColour(Edit39, &TScheduleColors::ItemFont); }

void TLark1::Edit49Click()
{
    const std::optional<QColor> chosen = Dialogs().PickColor(QColor(), Edit49->text());
    if (!chosen)
        return;
    // Picking a grid colour takes the colour away from the style, for all three grids.
    Options.GRID_FONT_COLOR = chosen->rgba();
    // The grids' own colour again, not the style's.
    for (TableGrid *grid : Grids())
        grid->SetStyleOwnsColor(false);
    SetFontColorOf(Edit49, Options.GRID_FONT_COLOR);
    SetGridFontColor();
}

void TLark1::CHKBANDSChange()
{
    Options.SHOWBANDS_FLG = CHKBANDS->isChecked();
    // A fixed set of options replaces whatever each grid had; the band flag only adds alternating
    // row backgrounds.
    TableGrid::Options o = TableGrid::Editing | TableGrid::ColumnResize | TableGrid::ColumnMove | TableGrid::ColLines |
        TableGrid::RowLines | TableGrid::Tabs | TableGrid::Header | TableGrid::HeaderClick | TableGrid::AutoDisplacement;
    if (Options.SHOWBANDS_FLG)
        o |= TableGrid::AlternatingRowBackground;
    for (TableGrid *grid : Grids())
        grid->SetOptions(o);
}

void TLark1::CHKQCKSTRTChange() { Options.QUICKSTART_FLG = CHKQCKSTRT->isChecked(); }

void TLark1::SPNPRTSZChange() { Options.MULTPLYFONT = SPNPRTSZ->value(); }

// The printer setup dialog works on the object that Printer returns.
void TLark1::PrntSetBtnClick() { Dialogs().PrinterSetup(&Printer()); }

void TLark1::SetGridColumns()
{
    using C = layouts::ContactField;
    using L = layouts::LetterField;
    using N = layouts::NoteField;
    // A width of 0 is given to ID, picture and several detail columns.
    ApplyWidths(Contacts->StringGrid1,
                {{C::ID, 0},        {C::LastName, 120},   {C::FirstName, 120}, {C::MiddleName, 0}, {C::Salutation, 0},
                 {C::Address, 120}, {C::Address2, 120},   {C::City, 80},       {C::StateProv, 90}, {C::ZipCode, 90},
                 {C::Phone1, 60},   {C::Phone2, 60},      {C::Email1, 90},     {C::Email2, 90},    {C::Comments, 120},
                 {C::Picture, 0},   {C::LastUpdated, 90}, {C::SndBrthCrd, 0},  {C::SndBrthGft, 0}, {C::SndXMasCrd, 0},
                 {C::SndXMasGft, 0}});
    ApplyWidths(Letters->StringGrid2,
                {{L::ID, 0},
                 {L::LetterName, 160},
                 {L::LetterDesc, 160},
                 {L::LetterBody, 160},
                 {L::FrmLtrName, 0},
                 {L::FrmLtrPunc, 0},
                 {L::frmLtrSalFmt, 0},
                 {L::FrmLtrGrt, 120},
                 {L::FrmLtAName, 120},
                 {L::FrmLtrAddress, 120},
                 {L::FrmLtrCity, 120},
                 {L::FrmLtrState, 120},
                 {L::FrmLtrZip, 120},
                 {L::FrmLtrSingtre, 0},
                 {L::FrmLtrClose, 0},
                 {L::DateCreated, 0},
                 {L::LastUpdated, 120}});
    ApplyWidths(Notes->StringGrid4,
                {{N::ID, 0},
                 {N::NoteName, 160},
                 {N::NoteDescription, 160},
                 {N::Note, 160},
                 {N::URL1, 160},
                 {N::URL2, 160},
                 {N::URL3, 160},
                 {N::Picture1, 0},
                 {N::LastUpdated, 120}});
    // The columns are followed by the grid font colour, so both are applied together on a tab
    // change.
    SetGridFontColor();
}

void TLark1::SetGridFontColor()
{
    for (TableGrid *grid : Grids()) {
        grid->BeginUpdate();
        // fromRgba keeps the stored alpha.
        grid->SetFontColor(QColor::fromRgba(Options.GRID_FONT_COLOR));
        grid->EndUpdate();
    }
}

void TLark1::SetPlannerColors()
{
    TPlannerItemsAppearance a = Schedule->Planner1->ItemsAppearance();
    // Four colour groups, each set in three states, give twelve planner colours from Options.
    for (QRgb TScheduleColors::*colour :
         {&TScheduleColors::TitleFill, &TScheduleColors::TitleFont, &TScheduleColors::ItemFill, &TScheduleColors::ItemFont})
        PaintGroup(a, colour, QColor::fromRgba(Options.ScheduleColors.*colour));
    Schedule->Planner1->SetItemsAppearance(a);
}
