#include "pages/SharePage.h"

#include "pages/PageUtil.h"
#include "pages/Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QTreeWidget *MakeTree(QWidget *parent, const char *name)
{
    auto *tree = Named(new QTreeWidget(parent), name);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(false);
    return tree;
}

QTreeWidgetItem *MakeEntry(const QString &text, int id, int height)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, text);
    item->setData(0, Qt::UserRole, id);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setSizeHint(0, QSize(0, height));
    return item;
}

bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Puts the table on its first record, which ends a pending edit or insert.
void ToFirst(TClientTable &t)
{
    if (t.Active())
        t.First();
}

// Walks the table's visible rows in index order without moving its cursor, then
// puts it on its first record.
template <typename Fn>
void WalkRows(TClientTable &t, Fn fn)
{
    if (!t.Active())
        return;
    const int n = t.RecordCount();
    for (int row = 0; row < n; ++row)
        fn(row);
    t.First();
}

} // namespace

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

    TabControl3 = Named(new QTabWidget(this), "TabControl3");
    TabControl3->setTabPosition(QTabWidget::South);
    auto addTree = [&](const char *tabName, const QString &caption, const char *treeName) {
        auto *tab = Named(new QWidget, tabName);
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        QTreeWidget *tree = MakeTree(tab, treeName);
        l->addWidget(tree);
        TabControl3->addTab(tab, caption);
        return tree;
    };
    TreeView1 = addTree("TabItem5", "Contacts", "TreeView1");
    TreeView2 = addTree("TabItem6", "Schedules", "TreeView2");
    TreeView3 = addTree("TabItem7", "Notes", "TreeView3");
    v->addWidget(TabControl3, 3);

    Panel5 = Named(new QWidget(this), "Panel5");
    auto *cloud = new QGridLayout(Panel5);
    TGConnectBtn = Named(new QPushButton("Connect Google", Panel5), "TGConnectBtn");
    TGConnectBtn->setToolTip("Connect to Googl e Calendars");
    CMBCALNDRS = Named(new QComboBox(Panel5), "CMBCALNDRS");
    CMBCALNDRS->setToolTip("Select Calendar or Schedule");
    CMBCALNDRS->setAccessibleName("Calendar");
    CMBCALNDRS->setMinimumWidth(200);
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
    v->addWidget(Panel5, 2);

    Label29 = Named(new QLabel(this), "Label29");
    Label29->setTextFormat(Qt::PlainText);
    Label29->setAlignment(Qt::AlignCenter);
    Label29->setVisible(false);
    v->addWidget(Label29);
}

QList<int> TSharePage::CheckedScheduleIds() const
{
    QList<int> ids;
    for (int i = 0; i < TreeView2->topLevelItemCount(); ++i)
        if (TreeView2->topLevelItem(i)->checkState(0) == Qt::Checked)
            ids << Tag(TreeView2->topLevelItem(i));
    return ids;
}

int TSharePage::Tag(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).toInt();
}

void TSharePage::LoadAddressLists()
{
    TClientTable &t = ws.ClientDataSet1;
    QComboBox *addr = ws.CMBADDR;
    const QSignalBlocker blockCombo(addr);
    ToFirst(t);
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    if (addr)
        addr->clear();
    WalkRows(t, [&](int row) {
        try {
            const QVariant last = t.RowValue(row, 1);
            const QVariant first = t.RowValue(row, 2);
            if (IsNull(last) || IsNull(first))
                return;
            const QString phone1 = t.RowValue(row, 10).toString();
            const QString phone = phone1.isEmpty() ? QStringLiteral(" ") : phone1;
            const int id = t.RowValue(row, 0).toInt();
            TreeView1->addTopLevelItem(
                MakeEntry(QStringLiteral("   ") + last.toString() + " - " + first.toString() + " - " + phone, id, 30));
            if (addr)
                addr->addItem(last.toString(), id);
        } catch (const std::exception &) {
            // A record that cannot be listed is left out.
        }
    });
    if (addr)
        addr->setCurrentIndex(-1);
    TreeView1->setUpdatesEnabled(true);
    ws.ADDRCHANGE_FLG = false;
}

bool TSharePage::AddAddressTreeItem(const QString &lastName, const QString &firstName, const QString &phone, int id)
{
    const QString text = QStringLiteral("   ") + lastName + " - " + firstName + " - " + phone;
    // A contact posted again keeps its one entry, with the new text.
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = TreeView1->topLevelItem(i);
        if (Tag(item) == id) {
            item->setText(0, text);
            return true;
        }
    }
    TreeView1->addTopLevelItem(MakeEntry(text, id, 30));
    return true;
}

void TSharePage::LoadScheduleTree()
{
    TClientTable &t = ws.ClientDataSet2;
    ToFirst(t);
    TreeView2->setUpdatesEnabled(false);
    TreeView2->clear();
    WalkRows(t, [&](int row) {
        try {
            const QVariant disp = t.RowValue(row, 2);
            const QVariant b = t.RowValue(row, 3);
            const QVariant e = t.RowValue(row, 4);
            const QVariant title = t.RowValue(row, 5);
            if (IsNull(b) || IsNull(e) || IsNull(title))
                return;
            AddScheduleTreeItem(IsNull(disp) ? QString() : disp.toString(), b.toString(), e.toString(),
                                title.toString(), t.RowValue(row, 0).toInt());
        } catch (const std::exception &) {
            // A record that cannot be listed is left out.
        }
    });
    TreeView2->setUpdatesEnabled(true);
}

bool TSharePage::AddScheduleTreeItem(const QString &dispDate, const QString &bTime, const QString &eTime,
                                     const QString &eventDescription, int id)
{
    TreeView2->addTopLevelItem(MakeEntry(
        QStringLiteral("   ") + dispDate + " - " + bTime + " - " + eTime + " - " + eventDescription, id, 40));
    return true;
}

void TSharePage::LoadNoteTree()
{
    TClientTable &t = ws.ClientDataSet3;
    ToFirst(t);
    TreeView3->setUpdatesEnabled(false);
    TreeView3->clear();
    WalkRows(t, [&](int row) {
        try {
            const QVariant name = t.RowValue(row, 1);
            const QVariant desc = t.RowValue(row, 2);
            const QVariant upd = t.RowValue(row, 8);
            if (IsNull(name) || IsNull(desc) || IsNull(upd))
                return;
            AddNoteTreeItem(name.toString(), desc.toString(), upd.toString(), t.RowValue(row, 0).toInt());
        } catch (const std::exception &) {
            // A record that cannot be listed is left out.
        }
    });
    TreeView3->setUpdatesEnabled(true);
}

bool TSharePage::AddNoteTreeItem(const QString &noteName, const QString &noteDescription, const QString &lastUpdated,
                                 int id)
{
    TreeView3->addTopLevelItem(
        MakeEntry(QStringLiteral("   ") + noteName + " - " + noteDescription + " - " + lastUpdated, id, 30));
    return true;
}
