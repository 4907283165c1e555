// Merging received records by key: what is found, what is added, what is left alone, and
// the table engine's bulk change the merges run in.
#include "fixture/Fixture.h"

#include "exchange/LanMerge.h"
#include "store/FilterText.h"
#include "store/Layouts.h"

#include <QSignalSpy>

namespace {

using Rows = QList<QVariantMap>;

// A table without file, from rows of field values.
std::unique_ptr<TClientTable> Table(const FieldDefList &layout, const Rows &rows, const QString &index = QString())
{
    // Sets the index before CreateDataSet, then appends each row field by field and posts it, so
    // every map key must be a field name of the layout. With no index given, rows stay in the
    // order they were appended, as the address book checks below rely on.
    auto t = std::make_unique<TClientTable>(layout);
    t->SetIndexFieldNames(index);
    t->CreateDataSet();
    for (const QVariantMap &row : rows) {
        t->Append();
        for (auto it = row.begin(); it != row.end(); ++it)
            t->FieldByName(it.key()).SetValue(it.value());
        t->Post();
    }
    return t;
}

// Reads values by row number through RowValue, so the order is that of the table's current view.
// The first test clears the filter and sorts by ID before reading, and inside a bulk change rows
// come in the order they were put.
QStringList Values(TClientTable &t, const QString &field)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.RowValue(r, t.FieldIndex(field)).toString();
    return out;
}

// Field positions used as the contact match key in a Rule. In the first test a received record
// matches only when its last name, first name and phone equal those of a shown record, case
// included.
const QList<int> kContactKey{1, 2, 10};

}   // namespace

class TestLanMerge : public QObject {
    Q_OBJECT
private slots:
    // Live holds two Ann Smiths with equal key fields in different books, plus one Lund. The Home
    // filter means only Home's records can be found, so Work's Smith is never touched. Incoming
    // rows are merged in their own order, and that matters: the Lund moved to Away drops out of
    // the filter, so the later Lund becomes record 4.
    void contactsByKeyInTheBookShown()
    {
        auto live = Table(layouts::Contacts(),
                          {{{"LastName", "Smith"},
                            {"FirstName", "Ann"},
                            {"Phone1", "1"},
                            {"City", "Oslo"},
                            {"ADBookid", "Home"},
                            {"Email1", "ann@home"}},
                           {{"LastName", "Smith"}, {"FirstName", "Ann"}, {"Phone1", "1"}, {"ADBookid", "Work"}},
                           {{"LastName", "Lund"}, {"FirstName", "Bo"}, {"ADBookid", "Home"}}},
                          "LastName;FirstName;Phone1");
        live->SetFilter(FilterEquals("ADBookid", "Home"));
        live->SetFiltered(true);
        auto in = Table(layouts::Contacts(),
                        {// updates Home's Smith: city from here, e-mail kept
                         {{"LastName", "Smith"}, {"FirstName", "Ann"}, {"Phone1", "1"}, {"City", "Rome"}, {"ADBookid", "Home"}},
                         // the same key again: updates the record just updated
                         {{"LastName", "Smith"}, {"FirstName", "Ann"}, {"Phone1", "1"}, {"Country", "IT"}, {"ADBookid", "Home"}},
                         // no phone matches a record without one; it moves that record to another book
                         {{"LastName", "Lund"}, {"FirstName", "Bo"}, {"ADBookid", "Away"}},
                         // ... so the next Lund is not found there any more: a new record
                         {{"LastName", "Lund"}, {"FirstName", "Bo"}, {"City", "Bergen"}, {"ADBookid", "Home"}},
                         // case counts
                         {{"LastName", "smith"}, {"FirstName", "Ann"}, {"Phone1", "1"}, {"ADBookid", "Home"}}},
                        "LastName");
        // The spy starts counting here, so only signals sent by the merge itself count toward the
        // single one expected.
        QSignalSpy changed(live.get(), &TClientTable::DataChanged);
        const lanmerge::Outcome o = lanmerge::Merge(*live, *in, {kContactKey, true, {}});
        // Worked count: two updates of Smith, one update of Lund, and two additions (Bergen's Lund
        // and lowercase smith) make 5 merged.
        QCOMPARE(o.merged, 5);
        QCOMPARE(o.skipped, 0);
        QCOMPARE(changed.size(), 1);   // told once, at the end
        // Clearing the filter and sorting by ID lets Values read every record, Work and Away
        // included, in creation order. New records took IDs 4 and 5 after the existing 1 to 3.
        live->SetFiltered(false);
        live->SetIndexFieldNames("ID");
        QCOMPARE(Values(*live, "LastName"), (QStringList{"Smith", "Smith", "Lund", "Lund", "smith"}));
        // A field missing from an incoming row keeps the stored value. The second Smith row has no
        // City, yet Rome stays, and Email1 survives both updates.
        QCOMPARE(Values(*live, "City"), (QStringList{"Rome", "", "", "Bergen", ""}));
        QCOMPARE(Values(*live, "Email1"), (QStringList{"ann@home", "", "", "", ""}));
        QCOMPARE(Values(*live, "Country"), (QStringList{"IT", "", "", "", ""}));
        QCOMPARE(Values(*live, "ADBookid"), (QStringList{"Home", "Work", "Away", "Home", "Home"}));
        QCOMPARE(Values(*live, "ID"), (QStringList{"1", "2", "3", "4", "5"}));
    }

    // With the Rule's second member false, a found record is counted in left and keeps its values,
    // while a record not found is still added. These tables have no index, so Values reads them in
    // append order.
    void foundLeftAloneAndRequiredSkipped()
    {
        auto books = Table(layouts::AddrBooks(), {{{"AddrBookName", "Home"}, {"AddrBookDesc", "mine"}}});
        auto inBooks =
            Table(layouts::AddrBooks(),
                  {{{"AddrBookName", "Home"}, {"AddrBookDesc", "theirs"}}, {{"AddrBookName", "Club"}, {"AddrBookDesc", "new"}}});
        lanmerge::Rule keep{{1}, false, {}};
        const lanmerge::Outcome b = lanmerge::Merge(*books, *inBooks, keep);
        QCOMPARE(b.merged, 1);
        QCOMPARE(b.left, 1);
        QCOMPARE(Values(*books, "AddrBookDesc"), (QStringList{"mine", "new"}));

        // A note without its name (required) is skipped and counted; the rest goes in.
        auto notes = Table(layouts::Notes(), {{{"NoteName", "A"}}}, "NoteName");
        auto inNotes = Table(layouts::Notes(), {}, "NoteName");
        {
            // Made as a peer could send it: the required name missing.
            FieldDefList loose = layouts::Notes();
            // Only this copy of the layout loses the required flag on field 1. That lets the
            // incoming table hold a row without a name, which the merge must then refuse.
            loose[1].required = false;
            auto raw = Table(loose, {{{"NoteDescription", "nameless"}}, {{"NoteName", "B"}}}, "NoteName");
            inNotes = std::move(raw);
        }
        int stamped = 0;
        // The callback counts calls: of the two incoming rows, one is skipped and one merged, and
        // one call is expected.
        const lanmerge::Outcome n = lanmerge::Merge(*notes, *inNotes, {{1}, true, [&](TClientTable &, int) { ++stamped; }});
        QCOMPARE(n.skipped, 1);
        QCOMPARE(n.merged, 1);
        QCOMPARE(stamped, 1);
        QCOMPARE(Values(*notes, "NoteName"), (QStringList{"A", "B"}));
    }

    // The callback throws on incoming row 1, which is D because the incoming table is sorted by
    // name, after C was already added. The exception leaves Merge, yet the table is back in
    // Browse, its signals unblocked and DataChanged sent once. So the end of the bulk change also
    // runs while unwinding.
    void anErrorLeavesNoEditAndNoBulkBehind()
    {
        auto notes = Table(layouts::Notes(), {{{"NoteName", "B"}}, {{"NoteName", "A"}}}, "NoteName");
        auto in = Table(layouts::Notes(), {{{"NoteName", "C"}}, {{"NoteName", "D"}}}, "NoteName");
        QSignalSpy changed(notes.get(), &TClientTable::DataChanged);
        bool threw = false;
        try {
            lanmerge::Merge(*notes, *in, {{1}, true, [](TClientTable &, int row) {
                                              if (row == 1)
                                                  throw std::runtime_error("disk gone");
                                          }});
        } catch (const std::runtime_error &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(notes->State(), DataSetState::Browse);
        QVERIFY(!notes->signalsBlocked());
        QCOMPARE(changed.size(), 1);
        // Sorted again once the bulk change ended.
        QCOMPARE(Values(*notes, "NoteName"), (QStringList{"A", "B", "C"}));
    }

    // Inside a TBulkChange, rows keep their positions: an appended record sits at the end and an
    // edited one stays put, and DataChanged is held back. Only when the guard goes out of scope is
    // the table sorted by its index and the signal sent once.
    void bulkChangeKeepsRowNumbersUntilItEnds()
    {
        auto t = Table(layouts::Notes(), {{{"NoteName", "M"}}, {{"NoteName", "C"}}}, "NoteName");
        QSignalSpy firstTold(t.get(), &TClientTable::DataChanged);
        {
            TBulkChange bulk(*t);
            t->Append();
            t->Fields(layouts::NoteField::NoteName).SetAsString("A");
            t->Post();
            QCOMPARE(t->RecordCount(), 3);
            QCOMPARE(t->CurrentRow(), 2);   // at the end, where it was put
            QCOMPARE(Values(*t, "NoteName"), (QStringList{"C", "M", "A"}));
            // SetRecNo counts from 1. Record 1 is row 0, which holds C, so C is the record that
            // becomes Z.
            t->SetRecNo(1);
            t->Edit();
            t->Fields(layouts::NoteField::NoteName).SetAsString("Z");
            t->Post();
            QCOMPARE(t->RowValue(0, layouts::NoteField::NoteName).toString(), QStringLiteral("Z"));   // stays in place
            QCOMPARE(firstTold.size(), 0);
        }
        QCOMPARE(firstTold.size(), 1);
        QCOMPARE(Values(*t, "NoteName"), (QStringList{"A", "M", "Z"}));
    }
};

LARKDEX_TEST_MAIN(TestLanMerge)
#include "tst_lanmerge.moc"
