#include "pages/SharePage.h"

#include "pages/PageUtil.h"
#include "pages/ShareListModel.h"
#include "pages/ShareListView.h"
#include "pages/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kBlanks = QStringLiteral("   ");
const QString kSep = QStringLiteral(" - ");

QString Field(const TClientTable &t, qint64 key, int field) { return t.KeyValue(key, field).toString(); }

QTreeView *MakeList(QWidget *parent, const char *name, TShareListModel *model)
{
    auto *list = Named(new TShareListView(parent), name);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setItemDelegate(new TShareEntryDelegate(10, list));
    list->setModel(model);
    return list;
}

// Puts the table on its first record, which ends a pending edit or insert.
void ToFirst(TClientTable &t)
{
    if (t.Active())
        t.First();
}

}   // namespace

TSharePage::TSharePage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabItem2");
    auto *v = new QVBoxLayout(this);

    auto *heading = new QLabel("Local Area Network Services", this);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);

    auto *bar = new QHBoxLayout;
    CHKALL = Named(new QCheckBox("Select All", this), "CHKALL");
    CHKALL->setToolTip("Select all above to Send to Other User on LAN or to Google");
    CMBUSERS = Named(new QComboBox(this), "CMBUSERS");
    CMBUSERS->setToolTip("Select Local User to Connect");
    CMBUSERS->setAccessibleName("Local User");
    CMBUSERS->setMinimumWidth(200);
    ConnectBtn = Named(new QPushButton("Connect", this), "ConnectBtn");
    ConnectBtn->setToolTip("Find any computer or device on LAN running Larkdex or Larkdex Desk to sahre data");
    SendBtn = Named(new QPushButton("Send", this), "SendBtn");
    SendBtn->setToolTip("Send Data to selected User");
    SendBtn->setEnabled(false);
    auto *nameLabel = new QLabel("LAN User Name Display:", this);
    Edit34 = Named(new QLineEdit(this), "Edit34");
    Edit34->setToolTip("Enter Name you want to Display to other Users on LAN");
    Edit34->setMaxLength(50);
    nameLabel->setBuddy(Edit34);
    Edit34->setAccessibleName("LAN User Name Display");
    bar->addWidget(CHKALL);
    bar->addWidget(CMBUSERS);
    bar->addWidget(ConnectBtn);
    bar->addWidget(SendBtn);
    bar->addStretch(1);
    bar->addWidget(nameLabel);
    bar->addWidget(Edit34);
    v->addLayout(bar);

    // Each list follows its table: records deleted or filtered out leave it, changed ones show
    // their new texts, a reset (open, book, reload) rebuilds it. A posted contact goes to the end of
    // the contacts list, which keeps its order when the contacts are sorted; the return-address list
    // takes the contacts list's entries at each of its rebuilds. The schedule and notes lists take
    // their tables' order as they open, and new records at the rebuild after their page's "Save".
    // A rebuilt list reads its table when it is next shown or read.
    using Model = TShareListModel;
    TClientTable &contacts = ws.ClientDataSet1;
    using C = layouts::ContactField;
    using S = layouts::ScheduleField;
    using N = layouts::NoteField;
    auto contactText = [](const TClientTable &t, qint64 key) {
        const QString phone = Field(t, key, C::Phone1);
        return kBlanks + Field(t, key, C::LastName) + kSep + Field(t, key, C::FirstName) + kSep +
            (phone.isEmpty() ? QStringLiteral(" ") : phone);
    };
    ContactEntries = new Model(contacts, {C::LastName, C::FirstName}, contactText, 30, true,
                               Model::RebuildOnReset | Model::AppendPosted, this);
    AddressEntries = new Model(
        contacts, {C::LastName, C::FirstName}, [](const TClientTable &t, qint64 key) { return Field(t, key, C::LastName); }, 0,
        false, {}, this);
    AddressEntries->SetSource(ContactEntries);
    connect(ContactEntries, &TShareListModel::Renewed, this, &TSharePage::ContactListRebuilt);
    ScheduleEntries = new Model(
        ws.ClientDataSet2, {S::BTime, S::ETime, S::EventDescription},
        [](const TClientTable &t, qint64 key) {
            return kBlanks + Field(t, key, S::DispDate) + kSep + Field(t, key, S::BTime) + kSep + Field(t, key, S::ETime) + kSep +
                Field(t, key, S::EventDescription);
        },
        40, true, Model::RebuildOnReset | Model::RebuildOnNewOrder, this);
    NoteEntries = new Model(
        ws.ClientDataSet3, {N::NoteName, N::NoteDescription, N::LastUpdated},
        [](const TClientTable &t, qint64 key) {
            return kBlanks + Field(t, key, N::NoteName) + kSep + Field(t, key, N::NoteDescription) + kSep +
                Field(t, key, N::LastUpdated);
        },
        30, true, Model::RebuildOnReset | Model::RebuildOnNewOrder, this);

    TabControl3 = Named(new QTabWidget(this), "TabControl3");
    TabControl3->setTabPosition(QTabWidget::South);
    auto addList = [&](const char *tabName, const QString &caption, const char *listName, TShareListModel *model) {
        auto *tab = Named(new QWidget, tabName);
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        QTreeView *list = MakeList(tab, listName, model);
        l->addWidget(list);
        TabControl3->addTab(tab, caption);
        return list;
    };
    TreeView1 = addList("TabItem5", "Contacts", "TreeView1", ContactEntries);
    TreeView2 = addList("TabItem6", "Schedules", "TreeView2", ScheduleEntries);
    TreeView3 = addList("TabItem7", "Notes", "TreeView3", NoteEntries);
    // The lists and the cloud panel under them share the height; the user can move the line
    // between them.
    Splitter5 = Named(new QSplitter(Qt::Vertical, this), "Splitter5");
    Splitter5->setChildrenCollapsible(false);
    Splitter5->addWidget(TabControl3);
    v->addWidget(Splitter5, 1);

    Panel5 = Named(new QWidget(Splitter5), "Panel5");
    auto *cloud = new QGridLayout(Panel5);
    TGConnectBtn = Named(new QPushButton("Connect Google", Panel5), "TGConnectBtn");
    TGConnectBtn->setToolTip("Connect to Googl e Calendars");
    CMBCALNDRS = Named(new QComboBox(Panel5), "CMBCALNDRS");
    CMBCALNDRS->setToolTip("Select Calendar or Schedule");
    CMBCALNDRS->setAccessibleName("Calendar");
    // About 200 wide, narrower where the window has no more room.
    CMBCALNDRS->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CMBCALNDRS->setMinimumContentsLength(24);
    CMBCALNDRS->setMinimumWidth(120);
    ImportFileBtn = Named(new QPushButton("Import Schedule", Panel5), "ImportFileBtn");
    ExportFileBtn = Named(new QPushButton("Export Schedule", Panel5), "ExportFileBtn");
    DelGSchdBtn = Named(new QPushButton("Delete Schedule", Panel5), "DelGSchdBtn");
    auto *cloudBar = new QHBoxLayout;
    cloudBar->addWidget(TGConnectBtn);
    cloudBar->addWidget(CMBCALNDRS);
    cloudBar->addWidget(ImportFileBtn);
    cloudBar->addWidget(ExportFileBtn);
    cloudBar->addWidget(DelGSchdBtn);
    cloudBar->addStretch(1);
    cloud->addLayout(cloudBar, 0, 0);
    CloudListView1 = Named(new QTableView(Panel5), "CloudListView1");
    CloudListView1->setAccessibleName("Google Calendar Events");
    CloudListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    CloudListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    CloudListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CloudListView1->setAlternatingRowColors(true);
    CloudListView1->setShowGrid(true);
    CloudListView1->setWordWrap(false);
    CloudListView1->verticalHeader()->setVisible(false);
    CloudListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CloudListView1->verticalHeader()->setDefaultSectionSize(21);
    CloudListView1->horizontalHeader()->setSectionsMovable(true);
    CloudListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    CloudListView1->horizontalHeader()->setStretchLastSection(false);
    cloud->addWidget(CloudListView1, 1, 0);
    Splitter5->addWidget(Panel5);

    Label29 = Named(new QLabel(this), "Label29");
    Label29->setTextFormat(Qt::PlainText);
    Label29->setAlignment(Qt::AlignCenter);
    Label29->setVisible(false);
    v->addWidget(Label29);
}

int TSharePage::Tag(const QModelIndex &entry) { return entry.data(TShareListModel::TagRole).toInt(); }

TShareListModel *TSharePage::EntriesOf(const QAbstractItemView *list)
{
    return list ? qobject_cast<TShareListModel *>(list->model()) : nullptr;
}

void TSharePage::SetReturnAddressList(QComboBox *list)
{
    if (!list)
        return;
    const QSignalBlocker block(list);
    // Sized without measuring every entry; the drop-down list lays out rows of one height.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(20);
    if (auto *view = qobject_cast<QListView *>(list->view()))
        view->setUniformItemSizes(true);
    list->setModel(AddressEntries);
    list->setCurrentIndex(-1);
    returnAddressList = list;
}

QList<int> TSharePage::CheckedContactIds() const { return ContactEntries->CheckedIds(); }
QList<int> TSharePage::CheckedScheduleIds() const { return ScheduleEntries->CheckedIds(); }
QList<int> TSharePage::CheckedNoteIds() const { return NoteEntries->CheckedIds(); }

void TSharePage::SetAllChecked(QAbstractItemView *list, bool checked)
{
    if (TShareListModel *m = EntriesOf(list))
        m->SetAllChecked(checked);
}

void TSharePage::LoadAddressLists()
{
    TClientTable &t = ws.ClientDataSet1;
    ToFirst(t);
    ContactEntries->Rebuild();
    ToFirst(t);
}

void TSharePage::ContactListRebuilt()
{
    // The rebuilt return-address list has no entry chosen, and choosing none is no choice.
    QComboBox *addr = returnAddressList;
    const QSignalBlocker block(addr);
    AddressEntries->Renew();
    if (addr)
        addr->setCurrentIndex(-1);
    ws.ADDRCHANGE_FLG = false;
}

void TSharePage::LoadScheduleTree()
{
    TClientTable &t = ws.ClientDataSet2;
    ToFirst(t);
    ScheduleEntries->Renew();
    ToFirst(t);
}

void TSharePage::LoadNoteTree()
{
    TClientTable &t = ws.ClientDataSet3;
    ToFirst(t);
    NoteEntries->Renew();
    ToFirst(t);
}

// The window's resize: the lists are the window's height less 200 high and the event list at
// most the window's width less 10 wide, as far as the tab has room; the cloud panel keeps its
// buttons and a few rows of events in sight under the lists.
void TSharePage::ResizeSharePage(int windowWidth, int windowHeight)
{
    const int total = Splitter5->height() - Splitter5->handleWidth();
    if (total <= 0)
        return;
    CloudListView1->setMaximumWidth(qMax(100, windowWidth - 10));
    const int lists = (windowHeight - 200) + (TabControl3->height() - TreeView1->parentWidget()->height());
    const int margins = Panel5->layout()
        ? Panel5->layout()->contentsMargins().top() + Panel5->layout()->contentsMargins().bottom() + Panel5->layout()->spacing()
        : 0;
    const int cloudLeast = TGConnectBtn->sizeHint().height() + margins + CloudListView1->horizontalHeader()->sizeHint().height() +
        5 * 21 + 2 * CloudListView1->frameWidth();
    const int listsH = qMax(TabControl3->minimumSizeHint().height(), qMin(lists, total - cloudLeast));
    Splitter5->setSizes({listsH, qMax(0, total - listsH)});
}

void TSharePage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A tab shown for the first time gets its size only now.
    if (QWidget *w = window(); w && w != this)
        ResizeSharePage(w->width(), w->height());
}
