// The "Share" tab's selection lists and the return-address list, over files seeded
// before the real main window starts.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace mainfixture;

namespace {

struct Contact {
    QVariant last, first, phone;
    QString book = QStringLiteral("*DEFAULT");
};

// What an item model told its views, counted.
class ModelNews {
public:
    explicit ModelNews(QAbstractItemModel *m)
        : resets(m, &QAbstractItemModel::modelReset),
          layouts(m, &QAbstractItemModel::layoutChanged),
          changes(m, &QAbstractItemModel::dataChanged),
          inserts(m, &QAbstractItemModel::rowsInserted),
          removes(m, &QAbstractItemModel::rowsRemoved)
    {}
    void Clear()
    {
        for (QSignalSpy *s : {&resets, &layouts, &changes, &inserts, &removes})
            s->clear();
    }
    // Every row change told was of that row alone.
    bool OnlyRowChanged(int row) const
    {
        if (changes.isEmpty())
            return false;
        for (const QList<QVariant> &c : changes)
            if (c.at(0).toModelIndex().row() != row || c.at(1).toModelIndex().row() != row)
                return false;
        return true;
    }
    // One row came (or went) there, told once.
    static bool OneRow(const QSignalSpy &spy, int row)
    {
        return spy.size() == 1 && spy.at(0).at(1).toInt() == row && spy.at(0).at(2).toInt() == row;
    }
    int Wholesale() const { return int(resets.size() + layouts.size()); }
    QSignalSpy resets, layouts, changes, inserts, removes;
};

QStringList Texts(const TShareListModel *m)
{
    QStringList out;
    for (int i = 0; i < m->Count(); ++i)
        out << m->Text(i);
    return out;
}

}   // namespace

class TestShareLists : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryTextsAndSkippedRecords_data();
    void entryTextsAndSkippedRecords();
    void tagsAreRecordIds();
    void bookSwitchListsThatBookOnly();
    void rebuildChoosesNoReturnAddress();
    void checksSurviveRebuildsThatKeepTheirRecords();
    void deletedRecordsLeaveTheLists();
    void postedContactIsListedOnce();
    void oneRecordIsOneEntry();
    void scheduleAndNoteSavesAreOneEntryEach();
    void unreadListDoesNoWorkUntilShown();
    void clickingTheCheckBoxChecksTheEntry();
    void screenReaderSeesAndTogglesChecks();

private:
    void SeedAll();
    TShareListModel *List(const QString &name) const;
    // A new note through the notes page's "Add" and "Save".
    void SaveNewNote(const QString &name, const QString &description);
    QString Path(const QString &name) const { return folder->File(name); }
    std::unique_ptr<TLark1> w;
};

void TestShareLists::init()
{
    BeginCase();
    SeedAll();
    w = Start();
}

void TestShareLists::cleanup()
{
    Stop(w);
    EndCase();
}

void TestShareLists::SeedAll()
{
    SeedTable(Path("AddrBook.cds"), layouts::AddrBooks(), {{"AddrBookName", "*DEFAULT"}, {"AddrBookName", "Work"}});
    QList<QVariantList> contacts;
    const Contact people[] = {
        {"Baker", "Ann", "555-0101"},     {"Cole", "Bo", QVariant()},             // no phone: one blank
        {"Dunn", QVariant(), "555-0102"},                                         // no first name: not listed
        {QVariant(), "Eve", "555-0103"},                                          // no last name: not listed
        {"Abel", "Zed", "555-0104"},      {"Frost", "Fay", "555-0105", "Work"},   // another book
    };
    for (const Contact &c : people)
        contacts << QVariantList{"LastName", c.last, "FirstName", c.first, "Phone1", c.phone, "ADBookid", c.book};
    SeedTable(Path("Addresses.cds"), layouts::Contacts(), contacts);
    SeedTable(Path("Schedules.cds"), layouts::Schedule(),
              {{"Date", "2026-01-02", "DispDate", "1/2/2026", "BTime", "9:00:00 AM", "ETime", "10:00:00 AM", "EventDescription",
                "Dentist"},
               {"Date", "2026-01-01", "BTime", "8:00:00 AM", "ETime", "8:30:00 AM", "EventDescription", "No date"},
               {"Date", "2026-01-03", "DispDate", "1/3/2026", "ETime", "8:30:00 AM", "EventDescription", "No begin"},
               {"Date", "2026-01-04", "DispDate", "1/4/2026", "BTime", "8:00:00 AM", "ETime", "8:30:00 AM"}});
    SeedTable(Path("Notes.cds"), layouts::Notes(),
              {{"NoteName", "Groceries", "NoteDescription", "Saturday", "LastUpdated", "1/5/2026 10:00:00 AM"},
               {"NoteName", "Bare", "LastUpdated", "1/6/2026 10:00:00 AM"},
               {"NoteName", "Alpha", "NoteDescription", "First", "LastUpdated", "1/7/2026 10:00:00 AM"},
               {"NoteName", "Undated", "NoteDescription", "Never"}});
}

TShareListModel *TestShareLists::List(const QString &name) const
{
    return TSharePage::EntriesOf(fixture::Find<QTreeView>(w.get(), name));
}

void TestShareLists::SaveNewNote(const QString &name, const QString &description)
{
    TClientTable &t = w->ClientDataSet3;
    w->TabControl1->setCurrentWidget(w->Notes);
    fixture::Click(w.get(), "TAddBtn");
    t.FieldByName("NoteName").SetAsString(name);
    t.FieldByName("NoteDescription").SetAsString(description);
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();
}

void TestShareLists::entryTextsAndSkippedRecords_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("contacts: by last name, first name, phone; the book shown; null names left out")
        << "TreeView1" << QStringList{"   Abel - Zed - 555-0104", "   Baker - Ann - 555-0101", "   Cole - Bo -  "};
    QTest::newRow("schedules: by date and times; no DispDate gives an empty date; null times or title left out")
        << "TreeView2"
        << QStringList{"    - 8:00:00 AM - 8:30:00 AM - No date", "   1/2/2026 - 9:00:00 AM - 10:00:00 AM - Dentist"};
    QTest::newRow("notes: by name; null description or stamp left out")
        << "TreeView3"
        << QStringList{"   Alpha - First - 1/7/2026 10:00:00 AM", "   Groceries - Saturday - 1/5/2026 10:00:00 AM"};
}

void TestShareLists::entryTextsAndSkippedRecords()
{
    QFETCH(QString, list);
    QFETCH(QStringList, texts);
    TShareListModel *m = List(list);
    QVERIFY(m);
    QCOMPARE(Texts(m), texts);
    // The view shows the same texts, each entry with its check box, unchecked.
    auto *view = fixture::Find<QTreeView>(w.get(), list);
    QCOMPARE(view->model()->rowCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QModelIndex idx = view->model()->index(i, 0);
        QCOMPARE(idx.data().toString(), texts[i]);
        QCOMPARE(idx.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(idx.flags() & Qt::ItemIsUserCheckable);
    }
    if (list == "TreeView1")   // the return-address list holds the same contacts by last name
        QCOMPARE(ComboItems(w->CMBADDR()), (QStringList{"Abel", "Baker", "Cole"}));
}

void TestShareLists::tagsAreRecordIds()
{
    const struct {
        TShareListModel *list;
        TClientTable *table;
        int nameField;
    } lists[] = {{w->Share->ContactEntries, &w->ClientDataSet1, layouts::ContactField::LastName},
                 {w->Share->ScheduleEntries, &w->ClientDataSet2, layouts::ScheduleField::EventDescription},
                 {w->Share->NoteEntries, &w->ClientDataSet3, layouts::NoteField::NoteName},
                 {w->Share->AddressEntries, &w->ClientDataSet1, layouts::ContactField::LastName}};
    for (const auto &l : lists) {
        QVERIFY(l.list->Count() > 0);
        for (int i = 0; i < l.list->Count(); ++i) {
            QVERIFY(l.table->Locate("ID", QVariant(l.list->Tag(i))));
            QVERIFY(l.list->Text(i).contains(l.table->Fields(l.nameField).AsString()));
        }
    }
    for (int i = 0; i < w->CMBADDR()->count(); ++i)
        QCOMPARE(w->CMBADDR()->itemData(i, TShareListModel::TagRole).toInt(), w->Share->AddressEntries->Tag(i));
}

void TestShareLists::bookSwitchListsThatBookOnly()
{
    QComboBox *books = w->CMBADDRBOOK;
    books->setCurrentIndex(books->findText("Work"));
    QCOMPARE(Texts(w->Share->ContactEntries), QStringList{"   Frost - Fay - 555-0105"});
    QCOMPARE(ComboItems(w->CMBADDR()), QStringList{"Frost"});
    QCOMPARE(w->CMBADDR()->currentIndex(), -1);
    books->setCurrentIndex(books->findText("*DEFAULT"));
    QCOMPARE(w->Share->ContactEntries->Count(), 3);
    QCOMPARE(w->CMBADDR()->count(), 3);
}

void TestShareLists::rebuildChoosesNoReturnAddress()
{
    // A contact chosen, then the list rebuilt: nothing is chosen and no letter field changes.
    QComboBox *addr = w->CMBADDR();
    addr->setCurrentIndex(1);
    emit addr->activated(1);
    QCOMPARE(w->Options.FRMLTRADDRID, w->Share->AddressEntries->Tag(1));
    TClientTable &letter = w->ClientDataSet10;
    QCOMPARE(letter.FieldByName("FrmLtrName").AsString(), QStringLiteral("Baker"));
    letter.FieldByName("FrmLtrName").SetAsString("Mine");
    const int chosen = w->Options.FRMLTRADDRID;
    int changes = 0;
    connect(addr, &QComboBox::currentIndexChanged, this, [&] { ++changes; });
    w->Share->LoadAddressLists();
    QCOMPARE(addr->currentIndex(), -1);
    QCOMPARE(changes, 0);
    QCOMPARE(w->Options.FRMLTRADDRID, chosen);
    QCOMPARE(letter.FieldByName("FrmLtrName").AsString(), QStringLiteral("Mine"));
}

void TestShareLists::checksSurviveRebuildsThatKeepTheirRecords()
{
    TSharePage *share = w->Share;
    TShareListModel *notes = share->NoteEntries;
    notes->SetChecked(1, true);   // Groceries
    QCOMPARE(share->CheckedNoteIds(), QList<int>{notes->Tag(1)});
    share->LoadNoteTree();
    QCOMPARE(share->CheckedNoteIds(), QList<int>{notes->Tag(1)});
    QVERIFY(notes->IsChecked(1));

    // Every entry of a list, in list order; the other lists are left alone.
    share->SetAllChecked(share->TreeView1, true);
    QCOMPARE(share->CheckedContactIds(),
             (QList<int>{share->ContactEntries->Tag(0), share->ContactEntries->Tag(1), share->ContactEntries->Tag(2)}));
    QCOMPARE(share->CheckedScheduleIds(), QList<int>{});
    w->Share->LoadAddressLists();
    QCOMPARE(share->CheckedContactIds().size(), 3);
    share->SetAllChecked(share->TreeView1, false);
    QVERIFY(share->CheckedContactIds().isEmpty());
    // A record that a rebuild no longer lists loses its check for good.
    share->SetAllChecked(share->TreeView2, true);
    TClientTable &s = w->ClientDataSet2;
    QVERIFY(s.Locate("EventDescription", QVariant("Dentist")));
    s.Edit();
    s.FieldByName("BTime").Clear();
    s.Post();
    share->LoadScheduleTree();
    QCOMPARE(share->ScheduleEntries->Count(), 1);
    QCOMPARE(share->CheckedScheduleIds(), QList<int>{share->ScheduleEntries->Tag(0)});
}

void TestShareLists::deletedRecordsLeaveTheLists()
{
    TSharePage *share = w->Share;
    share->SetAllChecked(share->TreeView3, true);
    TClientTable &notes = w->ClientDataSet3;
    QVERIFY(notes.Locate("NoteName", QVariant("Alpha")));
    const int gone = notes.FieldByName("ID").AsInteger();
    notes.Delete();
    QCOMPARE(share->NoteEntries->Count(), 1);
    QVERIFY(!share->CheckedNoteIds().contains(gone));
    // Through the contacts' second cursor, with both contact lists showing it.
    w->OpenContactsCursor();
    TClientTable &c = w->ClientDataSet1b;
    QVERIFY(c.Locate("LastName", QVariant("Cole")));
    c.Delete();
    QCOMPARE(Texts(share->ContactEntries), (QStringList{"   Abel - Zed - 555-0104", "   Baker - Ann - 555-0101"}));
    QCOMPARE(ComboItems(w->CMBADDR()), (QStringList{"Abel", "Baker"}));
}

void TestShareLists::postedContactIsListedOnce()
{
    // Both lists read (as once shown).
    QCOMPARE(w->CMBADDR()->count(), 3);
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString("Aaron");
    t.FieldByName("FirstName").SetAsString("Al");
    t.Post();
    // A new contact goes to the end of the contacts list; the return-address list waits for a rebuild.
    QCOMPARE(w->Share->ContactEntries->Text(3), QStringLiteral("   Aaron - Al -  "));
    QCOMPARE(w->CMBADDR()->count(), 3);
    t.Edit();
    t.FieldByName("Phone1").SetAsString("555-0199");
    t.Post();
    QCOMPARE(w->Share->ContactEntries->Count(), 4);
    QCOMPARE(w->Share->ContactEntries->Text(3), QStringLiteral("   Aaron - Al - 555-0199"));
    w->Share->LoadAddressLists();
    QCOMPARE(w->Share->ContactEntries->Text(0), QStringLiteral("   Aaron - Al - 555-0199"));
    QCOMPARE(w->CMBADDR()->itemText(0), QStringLiteral("Aaron"));
}

void TestShareLists::oneRecordIsOneEntry()
{
    // One contact saved, added or deleted: the share lists and the contacts grid are told of that
    // record's row alone, never of all of them.
    TShareListModel *contacts = w->Share->ContactEntries, *addresses = w->Share->AddressEntries;
    QAbstractItemModel *grid = fixture::Find<QTableView>(w.get(), "StringGrid1")->model();
    ModelNews c(contacts), a(addresses), g(grid);
    TClientTable &t = w->ClientDataSet1;
    QCOMPARE(Texts(contacts), (QStringList{"   Abel - Zed - 555-0104", "   Baker - Ann - 555-0101", "   Cole - Bo -  "}));
    QCOMPARE(ComboItems(w->CMBADDR()), (QStringList{"Abel", "Baker", "Cole"}));

    // "Save" of an edited contact: its entry, its grid row.
    QVERIFY(t.Locate("LastName", QVariant("Baker")));
    const int bakerRow = t.CurrentRow();   // the grid also shows the contacts the lists leave out
    t.Edit();
    t.FieldByName("Phone1").SetAsString("555-0199");
    for (ModelNews *n : {&c, &a, &g})
        n->Clear();
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();   // nothing is left for later either
    QVERIFY(!t.HasChanges());
    QCOMPARE(c.Wholesale() + a.Wholesale() + g.Wholesale(), 0);
    QVERIFY(c.OnlyRowChanged(1));
    QVERIFY(a.OnlyRowChanged(1));
    QVERIFY(g.OnlyRowChanged(bakerRow));
    QCOMPARE(c.inserts.size() + c.removes.size() + a.inserts.size() + a.removes.size() + g.inserts.size() + g.removes.size(), 0);
    QCOMPARE(contacts->Text(1), QStringLiteral("   Baker - Ann - 555-0199"));

    // A new contact: one entry at the end of the contacts list, one grid row where it sorts; the
    // return-address list waits for its next rebuild.
    for (ModelNews *n : {&c, &a, &g})
        n->Clear();
    fixture::Click(w.get(), "TAddBtn");
    t.FieldByName("LastName").SetAsString("Aaron");
    t.FieldByName("FirstName").SetAsString("Al");
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();
    QCOMPARE(c.Wholesale() + a.Wholesale() + g.Wholesale(), 0);
    QVERIFY(ModelNews::OneRow(c.inserts, 3));
    QVERIFY(ModelNews::OneRow(g.inserts, t.CurrentRow()));
    QCOMPARE(a.inserts.size() + a.changes.size(), 0);
    QCOMPARE(contacts->Text(3), QStringLiteral("   Aaron - Al -  "));

    // A deleted contact: its entry leaves both lists, its row the grid.
    for (ModelNews *n : {&c, &a, &g})
        n->Clear();
    QVERIFY(t.Locate("LastName", QVariant("Cole")));
    const int coleRow = t.CurrentRow();
    t.Delete();
    QCoreApplication::processEvents();
    QCOMPARE(c.Wholesale() + a.Wholesale() + g.Wholesale(), 0);
    QVERIFY(ModelNews::OneRow(c.removes, 2));
    QVERIFY(ModelNews::OneRow(a.removes, 2));
    QVERIFY(ModelNews::OneRow(g.removes, coleRow));
    QCOMPARE(Texts(contacts), (QStringList{"   Abel - Zed - 555-0104", "   Baker - Ann - 555-0199", "   Aaron - Al -  "}));
    QCOMPARE(ComboItems(w->CMBADDR()), (QStringList{"Abel", "Baker"}));

    // Another order of the contacts: the lists keep theirs and are told nothing.
    c.Clear();
    a.Clear();
    w->Contacts->mnuSortCity->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(c.Wholesale() + int(c.changes.size() + c.inserts.size() + c.removes.size()), 0);
    QCOMPARE(a.Wholesale() + int(a.changes.size() + a.inserts.size() + a.removes.size()), 0);
    QCOMPARE(Texts(contacts), (QStringList{"   Abel - Zed - 555-0104", "   Baker - Ann - 555-0199", "   Aaron - Al -  "}));
}

void TestShareLists::scheduleAndNoteSavesAreOneEntryEach()
{
    // Saves on the notes and schedule pages: each list is told of that record's entry alone, kept
    // where the table's order puts it, as a rebuild would list it.
    TShareListModel *notes = w->Share->NoteEntries, *schedules = w->Share->ScheduleEntries;
    QCOMPARE(notes->Count(), 2);   // read once: from here on the lists follow their tables
    QCOMPARE(schedules->Count(), 2);
    ModelNews n(notes), s(schedules);
    QSignalSpy moves(notes, &QAbstractItemModel::rowsMoved);
    const auto nothingWholesale = [&] { return n.Wholesale() + s.Wholesale() == 0; };
    TClientTable &nt = w->ClientDataSet3;

    // A new note through "Add" and "Save": one entry, where its name sorts; the note stays current.
    SaveNewNote("Beta", "Second");
    QVERIFY(nothingWholesale());
    QVERIFY(ModelNews::OneRow(n.inserts, 1));
    QVERIFY(n.removes.isEmpty());
    QVERIFY(notes->Text(1).startsWith("   Beta - Second - "));
    QCOMPARE(nt.FieldByName("NoteName").AsString(), QStringLiteral("Beta"));

    // Renamed past another: its entry moves there (told as one move), its check goes with it.
    n.Clear();
    notes->SetChecked(2, true);   // Groceries
    const int groceries = notes->Tag(2);
    QVERIFY(nt.Locate("NoteName", QVariant("Groceries")));
    nt.Edit();
    nt.FieldByName("NoteName").SetAsString("Aardvark");
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();
    QVERIFY(nothingWholesale());
    QCOMPARE(moves.size(), 1);
    QCOMPARE(n.inserts.size() + n.removes.size(), 0);
    QCOMPARE(notes->Tag(0), groceries);
    QVERIFY(notes->Text(0).startsWith("   Aardvark - Saturday - "));
    QCOMPARE(w->Share->CheckedNoteIds(), QList<int>{groceries});

    // Its description emptied: a rebuild would leave it out, so its entry goes now.
    n.Clear();
    nt.Edit();
    nt.FieldByName("NoteDescription").Clear();
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();
    QVERIFY(nothingWholesale());
    QVERIFY(ModelNews::OneRow(n.removes, 0));
    QVERIFY(w->Share->CheckedNoteIds().isEmpty());
    // Renamed past the last one: its entry ends the list.
    n.Clear();
    moves.clear();
    QVERIFY(nt.Locate("NoteName", QVariant("Alpha")));
    nt.Edit();
    nt.FieldByName("NoteName").SetAsString("Zulu");
    fixture::Click(w.get(), "TSaveBtn");
    QCoreApplication::processEvents();
    QVERIFY(nothingWholesale());
    QCOMPARE(moves.size(), 1);
    QCOMPARE(notes->Count(), 2);
    QVERIFY(notes->Text(0).startsWith("   Beta - "));
    QVERIFY(notes->Text(1).startsWith("   Zulu - First - "));

    // A schedule record saved on its page between the two listed ones; then one without its
    // title given one: it comes in at the end of the order.
    TClientTable &st = w->ClientDataSet2;
    w->TabControl1->setCurrentWidget(w->Schedule);
    st.Append();
    for (const auto &[field, value] : {std::pair{"Date", "2026-01-01"}, {"DispDate", "1/1/2026"}, {"BTime", "9:00:00 AM"},
                                       {"ETime", "9:30:00 AM"}, {"EventDescription", "Standup"}})
        st.FieldByName(field).SetAsString(value);
    w->Schedule->TSaveBtnClick();
    QCoreApplication::processEvents();
    QVERIFY(nothingWholesale());
    QVERIFY(ModelNews::OneRow(s.inserts, 1));
    QCOMPARE(schedules->Text(1), QStringLiteral("   1/1/2026 - 9:00:00 AM - 9:30:00 AM - Standup"));
    s.Clear();
    QVERIFY(st.Locate("Date", QVariant("2026-01-04")));
    st.Edit();
    st.FieldByName("EventDescription").SetAsString("Titled");
    w->Schedule->TSaveBtnClick();
    QCoreApplication::processEvents();
    QVERIFY(nothingWholesale());
    QVERIFY(ModelNews::OneRow(s.inserts, 3));

    // What a rebuild lists is what the lists hold; the Share tab shows it.
    const QStringList noteTexts = Texts(notes), scheduleTexts = Texts(schedules);
    w->Share->LoadNoteTree();
    w->Share->LoadScheduleTree();
    QCOMPARE(Texts(notes), noteTexts);
    QCOMPARE(Texts(schedules), scheduleTexts);
    w->TabControl1->setCurrentWidget(w->findChild<QWidget *>("TabOptions"));
    w->findChild<QTabWidget *>("TabControl2")->setCurrentWidget(w->Share);
    w->Share->TabControl3->setCurrentIndex(1);
    QTRY_VERIFY(w->Share->TreeView2->isVisible());
    QCOMPARE(w->Share->TreeView2->model()->rowCount(), 4);
    QCOMPARE(w->Share->TreeView2->model()->index(1, 0).data().toString(), scheduleTexts.at(1));
}

void TestShareLists::unreadListDoesNoWorkUntilShown()
{
    // A list made anew and not read since tells its views nothing at a save; read, it holds the
    // saved record.
    TShareListModel *notes = w->Share->NoteEntries;
    notes->Renew();
    ModelNews n(notes);
    SaveNewNote("Beta", "Second");
    QCOMPARE(n.Wholesale() + int(n.changes.size() + n.inserts.size() + n.removes.size()), 0);
    QCOMPARE(notes->Count(), 3);
    QVERIFY(notes->Text(1).startsWith("   Beta - Second - "));
}

void TestShareLists::clickingTheCheckBoxChecksTheEntry()
{
    auto *tabs = w->findChild<QTabWidget *>("TabControl1");
    tabs->setCurrentWidget(w->findChild<QWidget *>("TabOptions"));
    auto *options = w->findChild<QTabWidget *>("TabControl2");
    options->setCurrentWidget(w->Share);
    w->Share->TabControl3->setCurrentIndex(2);
    QTreeView *view = w->Share->TreeView3;
    QTRY_VERIFY(view->isVisible());
    const QModelIndex second = view->model()->index(1, 0);
    const QRect rect = view->visualRect(second);
    QCOMPARE(rect.height(), 30);
    // The check box sits after the entry's left padding.
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.rect = rect.adjusted(10, 0, 0, 0);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(w->Share->CheckedNoteIds(), QList<int>{w->Share->NoteEntries->Tag(1)});
    // Schedule entries are taller.
    w->Share->TabControl3->setCurrentIndex(1);
    QTRY_VERIFY(w->Share->TreeView2->isVisible());
    QCOMPARE(w->Share->TreeView2->visualRect(w->Share->TreeView2->model()->index(0, 0)).height(), 40);
}

void TestShareLists::screenReaderSeesAndTogglesChecks()
{
    // What an assistive technology sees of the notes list, and what its Toggle does.
    QTreeView *view = w->Share->TreeView3;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), w->Share->NoteEntries->Count());
    QAccessibleInterface *entry = list->child(1);
    QVERIFY(entry);
    QCOMPARE(entry->role(), QAccessible::ListItem);
    QCOMPARE(entry->text(QAccessible::Name), w->Share->NoteEntries->Text(1).trimmed());
    QCOMPARE(list->indexOfChild(entry), 1);
    QVERIFY(entry->state().checkable);
    QVERIFY(!entry->state().checked);
    // Checked from the page: the reader sees it.
    w->Share->NoteEntries->SetChecked(1, true);
    QVERIFY(entry->state().checked);
    // Its Toggle checks and unchecks the entry; the selection stays as it was.
    QAccessibleActionInterface *actions = entry->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(!w->Share->NoteEntries->IsChecked(1));
    QVERIFY(!entry->state().checked);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(w->Share->CheckedNoteIds(), QList<int>{w->Share->NoteEntries->Tag(1)});
    QVERIFY(!view->selectionModel()->hasSelection());
    // Entries come and go with their records.
    w->Share->NoteEntries->Clear();
    QCOMPARE(list->childCount(), 0);
    QCOMPARE(list->child(0), nullptr);
}

LARKDEX_TEST_MAIN(TestShareLists)
#include "tst_sharelists.moc"
