/*
 * Drives TClientTable through Qt Test and checks the results. Each private slot builds a table,
 * either from the shared eight-field layout or from a file in the temporary directory. It then
 * works the table with Append/Edit/Post, navigation, index and filter settings, and checks state,
 * row order, file bytes or emitted signals. addNames and names fill and read the Name column.
 * RowShadow rebuilds a cursor's visible rows from its row signals, so the last tests can compare
 * those rows with the table after every change. Each slot ending in _data adds columns and rows,
 * and the slot of the same name QFETCHes one row per run.
 */
#include "fixture/Fixture.h"

#include "store/ClientTable.h"
#include "store/Collation.h"
#include "store/FilterText.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Field definitions used by most tests. Tests address columns by position: 0 ID, 1 Name, 2 Note, 4
// Flag, 5 N32, 6 N64. Name is limited to 10 characters, and textCut changes that size to test
// cutting.
FieldDefList layout()
{
    return {
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Name"), FieldType::Text, 10, false, false},
        {QStringLiteral("Note"), FieldType::Memo, 0, false, false},
        {QStringLiteral("Pic"), FieldType::Blob, 0, false, false},
        {QStringLiteral("Flag"), FieldType::Boolean, 0, false, false},
        {QStringLiteral("N32"), FieldType::Int32, 0, false, false},
        {QStringLiteral("N64"), FieldType::Int64, 0, false, false},
        {QStringLiteral("When"), FieldType::DateTime, 0, false, false},
    };
}

// Appends and posts one record per name, in order. The last posted record stays current, so a
// caller can read its ID right after; after three names, for example, ID reads 3.
void addNames(TClientTable &t, const QStringList &names)
{
    for (const QString &n : names) {
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(n);
        t.Post();
    }
}

// Reads column 1 of each visible row by row index rather than by moving the cursor. The result
// follows the active index and filter, and a null Name comes back as an empty string.
QStringList names(TClientTable &t)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.RowValue(r, 1).toString();
    return out;
}

}   // namespace

// Test object whose private slots are the test cases. dir lives as long as the object, so every
// file a case writes stays in one temporary directory until the run ends.
class TestClientTable : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void implicitEndOfPendingEdit_data();
    void implicitEndOfPendingEdit();
    void newRecordRuleWritesNoChange();
    void ownedRulesGoWithTheirOwner();
    void failedPostKeepsEditing_data();
    void failedPostKeepsEditing();
    void writeWhileBrowsingIsRefused();
    void valueTooLongIsRefusedInEdit();
    void filterGrammar_data();
    void filterGrammar();
    void badFilterIsRefused_data();
    void badFilterIsRefused();
    void filterBuilder();
    void indexOrder_data();
    void indexOrder();
    void indexNameOfTwoFields();
    void nonAsciiOrder();
    void collationOfNames();
    void collationLeadAgreesWithCollation();
    void incrementalOrderEqualsFullSort();
    void locate_data();
    void locate();
    void postLeavingFilterMovesToNeighbour();
    void idCounterAfterDeletingLastRow();
    void nullVersusEmpty();
    void textCut_data();
    void textCut();
    void roundTripEveryType();
    void valuesOfEveryStoredWidth();
    void secondCursorSeesUnwrittenPost();
    void closeWritesOnlyWhenChanged();
    void openOnOpenTableDoesNotReload();
    void saveToOtherPathKeepsFileName();
    void navigationFlags();
    void signalsReachOtherCursors();
    void rowSignalsTellEveryChange();
    void dateTextIntoDateField();
};

// Builds 11 actions × {edit, insert} × {written, untouched}, which gives 44 rows with names such
// as "Next insert written".
void TestClientTable::implicitEndOfPendingEdit_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<bool>("written");
    const QStringList actions{"First",  "Next",  "Prior",  "Last",     "Locate", "SetRecNo",
                              "Append", "Index", "Filter", "Filtered", "Save"};
    for (const QString &a : actions) {
        for (bool ins : {false, true}) {
            for (bool w : {true, false}) {
                QTest::addRow("%s %s %s", qPrintable(a), ins ? "insert" : "edit", w ? "written" : "untouched") << a << ins << w;
            }
        }
    }
}

// Checks that each action ends a pending edit or insert on its own: a record with a field written
// is posted, and an untouched one is discarded.
void TestClientTable::implicitEndOfPendingEdit()
{
    QFETCH(QString, action);
    QFETCH(bool, inserting);
    QFETCH(bool, written);
    TClientTable t(layout());
    t.SetFileName(path(QStringLiteral("implicit.cds")));
    // Removing the file first means CreateDataSet and the "Save" action start from nothing left by
    // an earlier row.
    QFile::remove(t.FileName());
    t.CreateDataSet();
    addNames(t, {"a", "b", "c"});
    // RecNo counts from 1, so this makes "b" current; that is why an edit replaces expected[1].
    t.SetRecNo(2);
    if (inserting)
        t.Append();
    else
        t.Edit();
    // Only a field write sets Modified. An Append or Edit alone leaves it false, because this
    // table has no OnNewRecord.
    if (written)
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("zz"));
    QCOMPARE(t.Modified(), written);

    if (action == "First")
        t.First();
    else if (action == "Next")
        t.Next();
    else if (action == "Prior")
        t.Prior();
    else if (action == "Last")
        t.Last();
    else if (action == "Locate")
        t.Locate(QStringLiteral("Name"), QStringLiteral("a"));
    else if (action == "SetRecNo")
        t.SetRecNo(1);
    else if (action == "Append")
        t.Append();
    else if (action == "Index")
        t.SetIndexFieldNames(QStringLiteral("Name"));
    else if (action == "Filter")
        t.SetFilter(QStringLiteral("[Name] >= 'a'"));
    else if (action == "Filtered")
        t.SetFiltered(true);
    else if (action == "Save")
        t.SaveToFile();

    // After any action the table is back in Browse, except after Append, which ends the old record
    // and opens a fresh insert.
    QCOMPARE(t.State(), action == "Append" ? DataSetState::Insert : DataSetState::Browse);
    // Cancel drops only that new Append (in Browse it does nothing), so the rows show whether the
    // earlier record was posted. Example: "Prior edit written" gives a, zz, c, and "Next insert
    // untouched" gives a, b, c.
    t.Cancel();
    QStringList expected{"a", "b", "c"};
    if (written) {
        if (inserting)
            expected << "zz";
        else
            expected[1] = "zz";
    }
    QStringList got = names(t);
    // The Name index reorders the rows. Written as an edit, the expected a, zz, c sorts to a, c,
    // zz, which is the order the index shows.
    if (action == "Index") {
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(got, expected);
    // Close writes the file, and removing it keeps the next data row from opening stale content.
    t.Close();
    QFile::remove(t.FileName());
}

// OnNewRecord runs once per Append. Its writes leave Modified false, so an insert holding only
// rule values is discarded when the cursor leaves it. Any user write makes the record post,
// carrying the rule's values with it.
void TestClientTable::newRecordRuleWritesNoChange()
{
    TClientTable t(layout());
    t.CreateDataSet();
    int runs = 0;
    // The rule captures runs by reference, so the count seen here is exactly how many times the
    // table called it.
    t.OnNewRecord = [&](TClientTable &tt) {
        ++runs;
        tt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("default"));
    };
    t.Append();
    QCOMPARE(runs, 1);
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("default"));
    QVERIFY(!t.Modified());
    t.First();   // discarded: only the rule wrote
    QCOMPARE(t.RecordCount(), 0);
    t.Append();
    t.FieldByName(QStringLiteral("N32")).SetAsInteger(5);
    t.First();   // posted, the rule's value with it
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("default"));
}

// TRecordRules sets rules on the table for its own lifetime. The expected run order shows that the
// BeforePost set earlier still runs between the owner's new-record and after-post rules, even
// though the middle slot is given {}.
void TestClientTable::ownedRulesGoWithTheirOwner()
{
    TClientTable t(layout());
    t.CreateDataSet();
    QStringList ran;
    t.BeforePost = [&](TClientTable &) { ran << "other's before-post"; };
    {
        TRecordRules rules(
            t, [&](TClientTable &) { ran << "new"; }, {}, [&](TClientTable &) { ran << "after-post"; });
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("a"));
        t.Post();
        QCOMPARE(ran, (QStringList{"new", "other's before-post", "after-post"}));
    }
    // The owner's rules went with it; the rule it did not set stays.
    ran.clear();
    t.Append();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("b"));
    t.Post();
    QCOMPARE(ran, QStringList{"other's before-post"});
    QVERIFY(!t.OnNewRecord && !t.AfterPost);
}

// Four cases: the post fails either on a required field or on a throwing BeforePost, each while
// inserting and while editing.
void TestClientTable::failedPostKeepsEditing_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::addColumn<bool>("byRule");
    QTest::newRow("insert, required field") << true << false;
    QTest::newRow("edit, required field") << false << false;
    QTest::newRow("insert, before-post throws") << true << true;
    QTest::newRow("edit, before-post throws") << false << true;
}

void TestClientTable::failedPostKeepsEditing()
{
    QFETCH(bool, inserting);
    QFETCH(bool, byRule);
    FieldDefList defs = layout();
    // Name is required only in the field cases. In the rule cases it stays optional, so only the
    // rule can make the post fail.
    defs[1].required = !byRule;
    TClientTable t(defs);
    t.CreateDataSet();
    // One posted record, "x", gives the edit case something to change and the end of the test
    // something to compare against.
    t.Append();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("x"));
    t.Post();
    // The rule is set only after the first post, so that post still succeeds.
    if (byRule)
        t.BeforePost = [](TClientTable &) { throw TableError(QStringLiteral("rule says no")); };
    // The insert never sets Name, and the edit sets it to null (an empty QString stores null).
    // Either one breaks a required Name.
    if (inserting) {
        t.Append();
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(1);
    } else {
        t.Edit();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QString());
    }
    try {
        t.Post();
        QFAIL("post should fail");
    } catch (const TableError &e) {
        // The message for a missing required field names the field in quotes.
        if (!byRule)
            QVERIFY2(e.text.contains(QLatin1String("'Name'")), qPrintable(e.text));
    }
    // A failed Post keeps the state and the pending values, so the user can correct them and try
    // again.
    QCOMPARE(t.State(), inserting ? DataSetState::Insert : DataSetState::Edit);
    // Moving the cursor posts implicitly, so it throws the same error and still leaves the record
    // pending.
    QVERIFY_THROWS_EXCEPTION(TableError, t.First());   // the move tries the post again
    QCOMPARE(t.State(), inserting ? DataSetState::Insert : DataSetState::Edit);
    // Cancel drops the pending change. Only the first record remains, and its Name is still "x" in
    // both cases.
    t.Cancel();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("x"));
}

// An oversized value is accepted while the record is being edited but refused when it is posted or
// saved. Each refusal names the field and the file and leaves the file untouched.
void TestClientTable::valueTooLongIsRefusedInEdit()
{
    const QString path = dir.filePath(QStringLiteral("toolong.cds"));
    TClientTable t(layout());
    t.SetFileName(path);
    t.CreateDataSet();
    addNames(t, {"kept"});
    t.SaveToFile();
    // A snapshot of the saved bytes, so the test can prove that neither refused attempt wrote
    // anything.
    const QByteArray before = fixture::FileBytes(path);
    t.Edit();
    {
        // Three bytes each in UTF-8: a little more than a field holds, though fewer characters.
        const QString text(MaxValueBytes / 3 + 1, QChar(0x4E00));
        t.FieldByName(QStringLiteral("Note")).SetAsString(text);
    }
    // The first pass calls Post and the second calls SaveToFile. Both must throw and leave the
    // record in Edit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                t.Post();
            else
                t.SaveToFile();   // saving posts first
            QFAIL("the value should be refused");
        } catch (const TableError &e) {
            QVERIFY2(e.text.contains(QLatin1String("'Note'")) && e.text.contains(QLatin1String("toolong.cds")),
                     qPrintable(e.text));
        }
        QCOMPARE(t.State(), DataSetState::Edit);
    }
    QCOMPARE(fixture::FileBytes(path), before);
    t.Cancel();
    // The record was saved with no Note, so Cancel brings back a null Note.
    QCOMPARE(t.FieldByName(QStringLiteral("Note")).IsNull(), true);
}

// A field write outside Edit or Insert throws and leaves the value as it was. Post while browsing
// does nothing. An unknown field name throws rather than giving back some empty field.
void TestClientTable::writeWhileBrowsingIsRefused()
{
    TClientTable t(layout());
    t.CreateDataSet();
    addNames(t, {"a"});
    QVERIFY_THROWS_EXCEPTION(TableError, t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("b")));
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("a"));
    t.Post();   // browsing: nothing
    QCOMPARE(t.State(), DataSetState::Browse);
    QVERIFY_THROWS_EXCEPTION(TableError, t.FieldByName(QStringLiteral("NoSuchField")));
}

void TestClientTable::filterGrammar_data()
{
    // Records are loaded in the order c, a, B, o'k, b, D, with N32 numbered 1 to 6 in that order,
    // and the Name index shows a, B, b, c, D, o'k. The = operator compares exact text. The >= and
    // <= operators compare by collation, ignoring case first and then putting upper case before
    // lower. So "B" is below 'b' but not below 'B'.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    QTest::newRow("equals") << "[Name] = 'b'" << QStringList{"b"};
    QTest::newRow("no brackets") << "Name = 'b'" << QStringList{"b"};
    QTest::newRow("equals is case-sensitive") << "[Name] = 'C'" << QStringList{};
    QTest::newRow("quote doubled") << "[Name] = 'o''k'" << QStringList{"o'k"};
    QTest::newRow("at least, case-insensitive") << "[Name] >= 'c'" << QStringList{"c", "D", "o'k"};
    QTest::newRow("at most, case-insensitive") << "[Name] <= 'c'" << QStringList{"a", "B", "b", "c"};
    // clang-format on
    // the case-sensitive tie-break puts "B" before "b", so it is below the range
    // clang-format off
    QTest::newRow("range with AND") << "[Name] >= 'b' AND [Name] <= 'c'" << QStringList{"b", "c"};
    QTest::newRow("and lower case") << "[Name]>='b' and [Name]<='b'" << QStringList{"b"};
    QTest::newRow("upper case is the tie's lower end") << "[Name] >= 'B'" << QStringList{"B", "b", "c", "D", "o'k"};
    // N32 ranges from 2 to 3: a holds 2 and B holds 3, listed in Name order.
    QTest::newRow("number field") << "[N32] >= '2' AND [N32] <= '3'" << QStringList{"a", "B"};
    QTest::newRow("empty filter") << "" << QStringList{"a", "B", "b", "c", "D", "o'k"};
    // clang-format on
}

void TestClientTable::filterGrammar()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    // The index and the filtering flag are set before the table opens, and the filter only after
    // the records are loaded.
    TClientTable t(layout());
    t.SetIndexFieldNames(QStringLiteral("Name"));
    t.SetFiltered(true);
    t.CreateDataSet();
    int n = 0;
    for (const QString &s : {"c", "a", "B", "o'k", "b", "D"}) {
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(s);
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(++n);
        t.Post();
    }
    t.SetFilter(filter);
    QCOMPARE(names(t), expected);
    // Walking from First to Eof visits exactly the rows the filter lets through, the same count
    // that RecordCount gives.
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next())
        ++seen;
    QCOMPARE(seen, expected.size());
}

void TestClientTable::badFilterIsRefused_data()
{
    // The grammar accepts only =, >= and <=, each with a quoted literal, joined by AND, on known
    // fields. Everything else is refused.
    QTest::addColumn<QString>("filter");
    // clang-format off
    QTest::newRow("unclosed quote") << "[Name] = 'a";
    QTest::newRow("no quotes") << "[Name] = a";
    QTest::newRow("other operator") << "[Name] <> 'a'";
    QTest::newRow("OR") << "[Name] = 'a' OR [Name] = 'b'";
    QTest::newRow("unknown field") << "[Nope] = 'a'";
    QTest::newRow("trailing text") << "[Name] = 'a' x";
    // clang-format on
}

// A refused filter keeps the previous filter text, and the visible rows stay the single "a".
void TestClientTable::badFilterIsRefused()
{
    QFETCH(QString, filter);
    TClientTable t(layout());
    t.SetFiltered(true);
    t.CreateDataSet();
    addNames(t, {"a", "b"});
    t.SetFilter(QStringLiteral("[Name] = 'a'"));
    QVERIFY_THROWS_EXCEPTION(TableError, t.SetFilter(filter));
    QCOMPARE(t.Filter(), QStringLiteral("[Name] = 'a'"));
    QCOMPARE(t.RecordCount(), 1);
}

// QuoteFilterText doubles each single quote and wraps the text in quotes. FilterEquals adds the
// bracketed field name. Applying the result matches only "it's", not "its" or "it''s".
void TestClientTable::filterBuilder()
{
    QCOMPARE(QuoteFilterText(QStringLiteral("O'Neil's")), QStringLiteral("'O''Neil''s'"));
    QCOMPARE(FilterEquals(QStringLiteral("ADBookid"), QStringLiteral("it's")), QStringLiteral("[ADBookid] = 'it''s'"));
    TClientTable t(layout());
    t.SetFiltered(true);
    t.CreateDataSet();
    addNames(t, {"it's", "its", "it''s"});
    t.SetFilter(FilterEquals(QStringLiteral("Name"), QStringLiteral("it's")));
    QCOMPARE(names(t), QStringList{"it's"});
}

void TestClientTable::indexOrder_data()
{
    // Tracing the N32 order: the 1s are B and then the second b, in stored order; then null (2), a
    // (3), A (4), b (5). With Name;N32 the two b's order by 1 before 5, but their names read the
    // same.
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("expected");
    // Stored: "b", "B", "a", null, "A", "b" (second), numbers 5, 1, 3, 2, 4, 1
    QTest::newRow("text: case-insensitive, case tie-break, stable, null first")
        << "Name" << QStringList{"", "A", "a", "B", "b", "b"};
    // clang-format off
    QTest::newRow("number, stable") << "N32" << QStringList{"B", "b", "", "a", "A", "b"};
    QTest::newRow("two fields") << "Name;N32" << QStringList{"", "A", "a", "B", "b", "b"};
    QTest::newRow("stored order") << "" << QStringList{"b", "B", "a", "", "A", "b"};
    // clang-format on
}

void TestClientTable::indexOrder()
{
    QFETCH(QString, index);
    QFETCH(QStringList, expected);
    TClientTable t(layout());
    t.CreateDataSet();
    // The empty string is stored as null, so it reads back as "" and sorts first.
    const QStringList stored{"b", "B", "a", "", "A", "b"};
    const int nums[] = {5, 1, 3, 2, 4, 1};
    for (int i = 0; i < stored.size(); ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(stored[i]);
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(nums[i]);
        t.Post();
    }
    t.SetIndexFieldNames(index);
    QCOMPARE(names(t), expected);
    if (index == "Name") {
        // stable: the first stored "b" (ID 1) comes before the second (ID 6)
        QCOMPARE(t.RowValue(4, 0).toInt(), 1);
        QCOMPARE(t.RowValue(5, 0).toInt(), 6);
        // an edit re-sorts the record in place
        t.Locate(QStringLiteral("Name"), QStringLiteral("B"));
        t.Edit();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("0"));
        t.Post();
        QCOMPARE(names(t), (QStringList{"", "0", "A", "a", "b", "b"}));
        QCOMPARE(t.CurrentRow(), 1);
    }
}

// A name two fields answer to (case apart) means the first of them, whether the index is
// given before the table opens or after.
void TestClientTable::indexNameOfTwoFields()
{
    // Key holds b, a, c and KEY holds 1, 3, 2. Sorting by Key gives a, b, c; sorting by KEY would
    // give b, c, a. So seeing a, b, c after either name shows that both names resolved to Key.
    const FieldDefList twice{
        {QStringLiteral("ID"), FieldType::AutoInc, 0, false, true},
        {QStringLiteral("Key"), FieldType::Text, 10, false, false},
        {QStringLiteral("KEY"), FieldType::Text, 10, false, false},
    };
    TClientTable t(twice);
    // Set before the table opens; the same name is set again after the records are loaded.
    t.SetIndexFieldNames(QStringLiteral("key"));
    t.CreateDataSet();
    for (const auto &[first, second] : {std::pair{"b", "1"}, {"a", "3"}, {"c", "2"}}) {
        t.Append();
        t.Fields(1).SetAsString(QLatin1String(first));
        t.Fields(2).SetAsString(QLatin1String(second));
        t.Post();
    }
    QCOMPARE(names(t), (QStringList{"a", "b", "c"}));
    t.SetIndexFieldNames(QStringLiteral("KEY"));
    QCOMPARE(names(t), (QStringList{"a", "b", "c"}));
    QCOMPARE(t.FieldIndex(QStringLiteral("KEY")), 1);
    // An index naming an unknown field throws, and the Key order stays in place.
    QVERIFY_THROWS_EXCEPTION(TableError, t.SetIndexFieldNames(QStringLiteral("Key;Nothing")));
    QCOMPARE(names(t), (QStringList{"a", "b", "c"}));
}

void TestClientTable::nonAsciiOrder()
{
    // The collation: letters first, then accents, then case (upper first), the same in the
    // index and in filter ranges.
    TClientTable t(layout());
    t.SetIndexFieldNames(QStringLiteral("Name"));
    t.SetFiltered(true);
    t.CreateDataSet();
    // Worked order: "ea" leads because it is unaccented. "Éa" comes before "éa" on case, then come
    // "Eb" and "eb", and "Ébc" is longest.
    addNames(t, {QString::fromUtf8("éa"), QString::fromUtf8("Éa"), "eb", "Eb", "ea", QString::fromUtf8("Ébc")});
    QCOMPARE(names(t),
             (QStringList{"ea", QString::fromUtf8("Éa"), QString::fromUtf8("éa"), "Eb", "eb", QString::fromUtf8("Ébc")}));
    // 'éa' excludes "Éa", which sorts before it on case. "Eb" and "eb" are below 'ÉB' because an
    // unaccented letter comes before an accented one, and "Ébc" is above it because it is longer.
    t.SetFilter(QString::fromUtf8("[Name] >= 'éa' AND [Name] <= 'ÉB'"));
    QCOMPARE(names(t), (QStringList{QString::fromUtf8("éa"), "Eb", "eb"}));
    t.SetFilter(QString::fromUtf8("[Name] >= 'Éa'"));
    QCOMPARE(names(t), (QStringList{QString::fromUtf8("Éa"), QString::fromUtf8("éa"), "Eb", "eb", QString::fromUtf8("Ébc")}));
}

void TestClientTable::collationOfNames()
{
    // Accented names sort among their letters and fall inside the report's range "" to "z".
    const QStringList stored{QString::fromUtf8("Østergaard"),
                             "Zimmer",
                             "Peters",
                             QString::fromUtf8("Éluard"),
                             "Olsen",
                             "adams",
                             QString::fromUtf8("Ärger"),
                             "Baker",
                             "Evans",
                             "Oz",
                             "Abel",
                             "zz"};
    const QStringList sorted{"Abel",   "adams", QString::fromUtf8("Ärger"),      "Baker", QString::fromUtf8("Éluard"),
                             "Evans",  "Olsen", QString::fromUtf8("Østergaard"), "Oz",    "Peters",
                             "Zimmer", "zz"};
    // One pass with the index set before loading, so posts place each record, and one pass sorting
    // the whole table afterwards. Both must give the same list.
    for (bool index : {true, false}) {
        TClientTable t(layout());
        t.SetFileName(path(QStringLiteral("collation.cds")));
        if (index)
            t.SetIndexFieldNames(QStringLiteral("Name"));
        t.CreateDataSet();
        addNames(t, stored);
        if (!index)
            t.SetIndexFieldNames(QStringLiteral("Name"));   // a full sort gives what the posts gave
        QCOMPARE(names(t), sorted);
        t.SetFilter(QStringLiteral("[Name] >= '' AND [Name] <= 'z'"));
        t.SetFiltered(true);
        QCOMPARE(names(t), sorted.mid(0, sorted.size() - 2));   // "Zimmer" and "zz" are after "z"
        // "Ärger" is inside 'a' to 'az' because its letters a, r, … fall below a, z. "Baker" is
        // above the range.
        t.SetFilter(QStringLiteral("[Name] >= 'a' AND [Name] <= 'az'"));
        QCOMPARE(names(t), (QStringList{"Abel", "adams", QString::fromUtf8("Ärger")}));
        // "Østergaard" sorts among the O names. "Peters" is longer than 'P', so it falls above the
        // range.
        t.SetFilter(QStringLiteral("[Name] >= 'O' AND [Name] <= 'P'"));
        QCOMPARE(names(t), (QStringList{"Olsen", QString::fromUtf8("Østergaard"), "Oz"}));
        // Locate stays exact
        t.SetFiltered(false);
        // Locate uses exact text. Unlike the index and filters, it folds neither accents nor case.
        QVERIFY(!t.Locate(QStringLiteral("Name"), QStringLiteral("arger")));
        QVERIFY(!t.Locate(QStringLiteral("Name"), QStringLiteral("abel")));
        QVERIFY(t.Locate(QStringLiteral("Name"), QString::fromUtf8("Ärger")));
        t.Cancel();
        t.Close();
        // Removing the file lets the next pass's CreateDataSet start without it.
        QFile::remove(path(QStringLiteral("collation.cds")));
    }
}

void TestClientTable::collationLeadAgreesWithCollation()
{
    // The fast lead of ASCII text never contradicts the collation, and a sort with it gives the
    // collation's order (then the bytes) also for a mix with text that has no lead.
    QRandomGenerator rng(11);
    // Texts are 0 to 23 bytes long. Most picks are the letters a to c in either case, so ties
    // between texts are common. With ascii false, one pick in ten adds "é" instead of a printable
    // character.
    auto randomText = [&](bool ascii) {
        QByteArray t;
        const int len = int(rng.bounded(24));
        for (int k = 0; k < len; ++k) {
            const int pick = int(rng.bounded(10));
            if (!ascii && pick == 0)
                t += QString::fromUtf8("é").toUtf8();
            else if (pick < 3)
                t += char(0x20 + rng.bounded(95));   // punctuation, digits, letters
            else if (pick == 3)
                t += char(rng.bounded(32));   // control characters (ignorable)
            else
                t += char((rng.bounded(2) ? 'a' : 'A') + rng.bounded(3));
        }
        return t;
    };
    // For 20000 random pairs, whenever the leads differ, their memcmp sign must match the sign of
    // Compare. Equal leads leave the order to the full comparison.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray a = randomText(true), b = randomText(true);
        // Lead fills LeadSize bytes. Its return value is checked as true for these all-ASCII
        // texts.
        quint8 la[collation::LeadSize], lb[collation::LeadSize];
        QVERIFY(collation::Lead(a.constData(), int(a.size()), la));
        QVERIFY(collation::Lead(b.constData(), int(b.size()), lb));
        const int lead = std::memcmp(la, lb, collation::LeadSize);
        const int full = collation::Compare(a.constData(), int(a.size()), b.constData(), int(b.size()));
        if (lead != 0)
            QVERIFY2((lead < 0) == (full < 0),
                     qPrintable(QStringLiteral("%1 | %2").arg(QString::fromLatin1(a.toHex()), QString::fromLatin1(b.toHex()))));
    }
    TClientTable t(layout());
    t.CreateDataSet();
    QList<QByteArray> texts;
    for (int i = 0; i < 2000; ++i) {
        // Two of every three texts may contain "é". left(10) matches Name's size, so the stored
        // value equals s and nothing is cut.
        const QByteArray n = randomText(i % 3 != 0);
        QString s = QString::fromUtf8(n).left(10);
        texts << s.toUtf8();
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(s);
        t.Post();
    }
    // Setting the index after loading forces a full sort of all 2000 records.
    t.SetIndexFieldNames(QStringLiteral("Name"));
    QList<QByteArray> shown;
    for (int r = 0; r < t.RecordCount(); ++r)
        shown << t.RowValue(r, 1).toString().toUtf8();
    QList<QByteArray> expected;
    for (const QByteArray &x : texts)
        expected << QString::fromUtf8(x).toUtf8();
    // stable_sort keeps posting order among texts the collation ranks equal, matching the table's
    // stable index. Empty texts go first because they are stored as null.
    std::stable_sort(expected.begin(), expected.end(), [](const QByteArray &x, const QByteArray &y) {
        if (x.isEmpty() != y.isEmpty())
            return x.isEmpty();   // null first
        return collation::Compare(x.constData(), int(x.size()), y.constData(), int(y.size())) < 0;
    });
    QCOMPARE(shown, expected);
}

void TestClientTable::incrementalOrderEqualsFullSort()
{
    // Posts place records one by one; a full sort must give the same order.
    TClientTable t(layout());
    // With the index set before CreateDataSet, each post places its record as it arrives.
    t.SetIndexFieldNames(QStringLiteral("Name;N32"));
    t.CreateDataSet();
    QRandomGenerator rng(7);
    // Names are built from 0 to 3 of these parts, so some names are empty and stored as null. None
    // is longer than 6 characters, so the 10-character Name size never cuts.
    const QStringList parts{"a",
                            "A",
                            "b",
                            "B",
                            QString::fromUtf8("é"),
                            QString::fromUtf8("É"),
                            QString::fromUtf8("ß"),
                            "ss",
                            "SS",
                            QString(QChar(1)),
                            QString::fromUcs4(U"\U0001F600"),
                            QString::fromUtf8("\uE000"),
                            " ",
                            "z"};
    for (int i = 0; i < 300; ++i) {
        QString name;
        const int len = int(rng.bounded(4));
        for (int k = 0; k < len; ++k)
            name += parts[int(rng.bounded(parts.size()))];
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(name);
        // One record in four leaves N32 null; the rest get -2 to 2, which creates ties within
        // equal names.
        if (rng.bounded(4))
            t.FieldByName(QStringLiteral("N32")).SetAsInteger(int(rng.bounded(5)) - 2);
        t.Post();
    }
    QStringList incremental;
    // Column 0 is ID, so the list captures the order of records, not just their names.
    for (int r = 0; r < t.RecordCount(); ++r)
        incremental << t.RowValue(r, 0).toString();
    // Another index and back: sorted whole again.
    t.SetIndexFieldNames(QStringLiteral("ID"));
    t.SetIndexFieldNames(QStringLiteral("Name;N32"));
    QStringList full;
    for (int r = 0; r < t.RecordCount(); ++r)
        full << t.RowValue(r, 0).toString();
    QCOMPARE(incremental, full);
}

void TestClientTable::locate_data()
{
    // Records: ID 1 Jones with N32 1, ID 2 Smith with 1, ID 3 Smith with 7. A single "Smith" finds
    // the first match, ID 2. Other case or a prefix finds nothing, and the text "3" matches ID 3.
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariantList>("values");
    // clang-format off
    QTest::addColumn<int>("foundId");   // 0: not found
    QTest::newRow("text exact") << "Name" << QVariantList{"Smith"} << 2;
    QTest::newRow("text other case") << "Name" << QVariantList{"smith"} << 0;
    QTest::newRow("text prefix") << "Name" << QVariantList{"Smi"} << 0;
    QTest::newRow("two fields") << "Name;N32" << QVariantList{"Smith", 7} << 3;
    QTest::newRow("id") << "ID" << QVariantList{1} << 1;
    QTest::newRow("id as text") << "ID" << QVariantList{"3"} << 3;
    QTest::newRow("missing id") << "ID" << QVariantList{99} << 0;
    // clang-format on
}

void TestClientTable::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariantList, values);
    QFETCH(int, foundId);
    TClientTable t(layout());
    t.CreateDataSet();
    const QStringList n{"Jones", "Smith", "Smith"};
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(n[i]);
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(i == 2 ? 7 : 1);
        t.Post();
    }
    t.First();
    QCOMPARE(t.Locate(fields, values), foundId != 0);
    // After a failed Locate the cursor stays on ID 1, where First put it.
    QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), foundId ? foundId : 1);
}

// A post that takes the current record out of the filter moves the cursor to the next visible
// record, or to the previous one when it was last. When none is left, the table is empty and its
// fields read null.
void TestClientTable::postLeavingFilterMovesToNeighbour()
{
    TClientTable t(layout());
    t.SetIndexFieldNames(QStringLiteral("Name"));
    t.SetFilter(QStringLiteral("[Note] = 'in'"));
    t.SetFiltered(true);
    t.CreateDataSet();
    for (const QString &s : {"a", "b", "c"}) {
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(s);
        t.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("in"));
        t.Post();
    }
    // Expects at least two signals: one from the Locate and one from the move off the record that
    // left the filter.
    QSignalSpy changed(&t, &TClientTable::RecordChanged);
    t.Locate(QStringLiteral("Name"), QStringLiteral("b"));
    t.Edit();
    t.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("out"));
    t.Post();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("c"));
    QVERIFY(changed.count() >= 2);
    // the last one leaves too: the one before it becomes current
    t.Edit();
    t.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("out"));
    t.Post();
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("a"));
    t.Edit();
    t.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("out"));
    t.Post();
    QCOMPARE(t.RecordCount(), 0);
    QVERIFY(t.Eof() && t.Bof());
    QVERIFY(t.FieldByName(QStringLiteral("Name")).IsNull());
    // an appended record that does not match is stored but not shown
    t.Append();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("d"));
    t.Post();
    QCOMPARE(t.RecordCount(), 0);
    t.SetFiltered(false);
    QCOMPARE(t.RecordCount(), 4);
}

// The ID counter is kept in the file, not taken from the highest remaining ID. Trace: IDs 1 to 3
// are posted and 3 is deleted. On reopening, 2 is deleted, and "d" still gets 4. With 4 deleted,
// "e" gets 5 after the next reopen, although only ID 1 remains.
void TestClientTable::idCounterAfterDeletingLastRow()
{
    const QString file = path(QStringLiteral("ids.cds"));
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.CreateDataSet();
        addNames(t, {"a", "b", "c"});
        QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
        t.Last();
        t.Delete();
        // Close writes the deletion, because the table changed.
        t.Close();
    }
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.Open();
        QCOMPARE(t.RecordCount(), 2);
        t.Last();
        t.Delete();
        t.SaveToFile();
        addNames(t, {"d"});
        QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 4);
        t.Delete();
        t.Close();
    }
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    addNames(t, {"e"});
    QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 5);
}

// Empty text and memo are stored as null. Zero and false are stored values, not null, and fields
// never set stay null. All of this survives a write and a reload, and Locate with a null QVariant
// finds the null Name.
void TestClientTable::nullVersusEmpty()
{
    const QString file = path(QStringLiteral("null.cds"));
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.CreateDataSet();
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QString());
        t.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral(""));
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(0);
        t.FieldByName(QStringLiteral("Flag")).SetAsBoolean(false);
        t.Post();
        QVERIFY(t.FieldByName(QStringLiteral("Name")).IsNull());
        QVERIFY(t.FieldByName(QStringLiteral("Note")).IsNull());
        QVERIFY(!t.FieldByName(QStringLiteral("N32")).IsNull());
        QVERIFY(!t.FieldByName(QStringLiteral("Flag")).IsNull());
        QVERIFY(t.FieldByName(QStringLiteral("N64")).IsNull());
        QVERIFY(t.FieldByName(QStringLiteral("Pic")).IsNull());
        t.Close();
    }
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    QVERIFY(t.FieldByName(QStringLiteral("Name")).IsNull());
    QVERIFY(!t.FieldByName(QStringLiteral("N32")).IsNull());
    QCOMPARE(t.FieldByName(QStringLiteral("N32")).AsInteger(), 0);
    QVERIFY(!t.FieldByName(QStringLiteral("Flag")).IsNull());
    QVERIFY(t.FieldByName(QStringLiteral("N64")).IsNull());
    QVERIFY(t.FieldByName(QStringLiteral("When")).IsNull());
    QCOMPARE(t.Locate(QStringLiteral("Name"), QVariant()), true);
}

void TestClientTable::textCut_data()
{
    // Size counts characters, not bytes or UTF-16 units. "abcd" plus the clef plus "x" is six
    // characters, so size 5 keeps "abcd" and the whole clef. Three clefs with size 2 keep two.
    // Five "é" with size 3 keep three, although each takes two UTF-8 bytes.
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("stored");
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // clang-format off
    QTest::newRow("short") << "abc" << 5 << "abc";
    QTest::newRow("exact") << "abcde" << 5 << "abcde";
    QTest::newRow("long") << "abcdefgh" << 5 << "abcde";
    // clang-format on
    QTest::newRow("pair at the cut") << (QStringLiteral("abcd") + clef + "x") << 5 << (QStringLiteral("abcd") + clef);
    QTest::newRow("pairs count one each") << (clef + clef + clef) << 2 << (clef + clef);
    QTest::newRow("accented") << QString::fromUtf8("ééééé") << 3 << QString::fromUtf8("ééé");
}

void TestClientTable::textCut()
{
    QFETCH(QString, input);
    QFETCH(int, size);
    QFETCH(QString, stored);
    FieldDefList defs = layout();
    defs[1].size = size;
    const QString file = path(QStringLiteral("cut.cds"));
    // Removing the file makes each row start from a new table rather than one left by the previous
    // row.
    QFile::remove(file);
    {
        TClientTable t(defs);
        t.SetFileName(file);
        t.CreateDataSet();
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(input);
        // The cut happens already in SetAsString, before Post, and the reopened file holds the
        // same cut text.
        QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), stored);
        // The destructor at the end of the block closes the table and writes the file that is
        // opened below.
        t.Post();
    }
    TClientTable t(defs);
    t.SetFileName(file);
    t.Open();
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), stored);
}

void TestClientTable::roundTripEveryType()
{
    const QString file = path(QStringLiteral("types.cds"));
    QImage img(7, 5, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30));
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 6, 789));
    // The memo holds a newline, quotes, a semicolon, AND and brackets, plus 5000 more characters.
    const QString memo = QStringLiteral("line 1\nline 2 with 'quotes' and \"double\" and ; AND [x]") + QString(5000, 'm');
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.CreateDataSet();
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Zoë"));
        t.FieldByName(QStringLiteral("Note")).SetAsString(memo);
        t.FieldByName(QStringLiteral("Pic")).SetAsImage(img);
        t.FieldByName(QStringLiteral("Flag")).SetAsBoolean(true);
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(-2147483647);
        t.FieldByName(QStringLiteral("N64")).SetAsLargeInt(4278190080LL);
        t.FieldByName(QStringLiteral("When")).SetAsDateTime(when);
        t.Post();
        addNames(t, {"second"});
        t.Close();
    }
    // A table built with no definitions takes its name, type, size and readOnly for each field
    // from the file.
    TClientTable t;   // no layout: taken from the file
    t.SetFileName(file);
    t.Open();
    QCOMPARE(t.FieldCount(), layout().size());
    for (int i = 0; i < layout().size(); ++i) {
        QCOMPARE(t.FieldDefs[i].name, layout()[i].name);
        QCOMPARE(t.FieldDefs[i].type, layout()[i].type);
        QCOMPARE(t.FieldDefs[i].size, layout()[i].size);
        QCOMPARE(t.FieldDefs[i].readOnly, layout()[i].readOnly);
    }
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Zoë"));
    QCOMPARE(t.FieldByName(QStringLiteral("Note")).AsString(), memo);
    const QByteArray png = t.FieldByName(QStringLiteral("Pic")).AsBytes();
    // The image is stored as PNG bytes, so the raw value starts with the PNG signature. It
    // converts back to an image equal to the original.
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(t.FieldByName(QStringLiteral("Pic")).AsImage().convertToFormat(QImage::Format_ARGB32), img);
    QCOMPARE(t.FieldByName(QStringLiteral("Flag")).AsBoolean(), true);
    // A true Boolean reads as the text "True".
    QCOMPARE(t.FieldByName(QStringLiteral("Flag")).AsString(), QStringLiteral("True"));
    QCOMPARE(t.FieldByName(QStringLiteral("N32")).AsInteger(), -2147483647);
    QCOMPARE(t.FieldByName(QStringLiteral("N64")).AsLargeInt(), 4278190080LL);
    QCOMPARE(t.FieldByName(QStringLiteral("When")).AsDateTime(), when);
    t.Next();
    QCOMPARE(t.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    // The second record, added by addNames, never set Pic, so it reads null.
    QVERIFY(t.FieldByName(QStringLiteral("Pic")).IsNull());
}

// Rows are kept packed as small as each allows (offsets and numbers of 1, 2, 4 or 8 bytes):
// numbers at every width's edge and rows short, long and longer than 64 KB come back whole,
// in memory and from the file, and order by value.
void TestClientTable::valuesOfEveryStoredWidth()
{
    // Pairs such as 127 / 128 and -128 / -129 sit on either side of each signed 1-, 2- and 4-byte
    // limit, and the 64-bit extremes test 8 bytes.
    const QList<qint64> numbers{0,
                                -1,
                                127,
                                -128,
                                128,
                                -129,
                                32767,
                                -32768,
                                32768,
                                -32769,
                                2147483647,
                                -2147483647 - 1,
                                2147483648LL,
                                4278190080LL,
                                std::numeric_limits<qint64>::max(),
                                std::numeric_limits<qint64>::min()};
    // Memo lengths go through record i % 7. 200 and 300 straddle the 1-byte offset limit, 65400
    // and 65600 straddle the 2-byte limit, and 200000 goes well past it. A length of 0 stores
    // null.
    const QList<int> memoLengths{0, 1, 200, 300, 65400, 65600, 200000};
    const QString file = path(QStringLiteral("widths.cds"));
    // The table is sorted by N64, so row r must hold sorted[r]. The numbers are distinct, so
    // indexOf recovers the original i. Example: i = 13 was posted as "n13" with memo length 13 % 7
    // = 6, which is 200000 characters of 'n'.
    auto check = [&](TClientTable &t) {
        t.SetIndexFieldNames(QStringLiteral("N64"));
        QList<qint64> sorted = numbers;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(t.RecordCount(), int(numbers.size()));
        for (int r = 0; r < t.RecordCount(); ++r) {
            QCOMPARE(t.RowValue(r, 6).toLongLong(), sorted[r]);
            const int i = int(numbers.indexOf(sorted[r]));
            QCOMPARE(t.RowValue(r, 1).toString(), QStringLiteral("n%1").arg(i));
            const int memo = memoLengths[i % memoLengths.size()];
            QCOMPARE(t.RowIsNull(r, 2), memo == 0);
            QCOMPARE(t.RowValue(r, 2).toString(), QString(memo, QChar(u'a' + i % 26)));
            // N32 keeps the value truncated to 32 bits. For example, 2147483648 is stored as
            // -2147483648.
            QCOMPARE(t.RowValue(r, 5).toInt(), int(qint32(sorted[r])));
            QCOMPARE(t.RowValue(r, 4).toBool(), i % 2 == 1);
        }
        QVERIFY(t.Locate(QStringLiteral("N64"), QVariant(qlonglong(4278190080LL))));
        QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("n13"));
    };
    {
        // The first pass checks the table in memory, and the second checks it after Close wrote it
        // and Open reloaded it.
        TClientTable t(layout());
        t.SetFileName(file);
        t.CreateDataSet();
        for (int i = 0; i < numbers.size(); ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("n%1").arg(i));
            t.FieldByName(QStringLiteral("Note")).SetAsString(QString(memoLengths[i % memoLengths.size()], QChar(u'a' + i % 26)));
            t.FieldByName(QStringLiteral("Flag")).SetAsBoolean(i % 2 == 1);
            t.FieldByName(QStringLiteral("N32")).SetAsInteger(int(qint32(numbers[i])));
            t.FieldByName(QStringLiteral("N64")).SetAsLargeInt(numbers[i]);
            t.Post();
        }
        check(t);
        t.Close();
    }
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    check(t);
}

// A second cursor on the same file name joins the first cursor's records in memory rather than
// rereading the file. It therefore sees "posted", which is not on disk.
void TestClientTable::secondCursorSeesUnwrittenPost()
{
    const QString file = path(QStringLiteral("second.cds"));
    TClientTable main(layout());
    main.SetFileName(file);
    main.CreateDataSet();
    addNames(main, {"a", "b"});
    main.SaveToFile();
    const QByteArray onDisk = fixture::FileBytes(file);
    addNames(main, {"posted"});   // not written

    TClientTable second(layout());
    second.SetFileName(file);
    second.SetIndexFieldNames(QStringLiteral("Name"));
    second.Open();
    QCOMPARE(names(second), (QStringList{"a", "b", "posted"}));
    QVERIFY(second.Locate(QStringLiteral("Name"), QStringLiteral("posted")));

    // posts and deletes of either cursor reach the other; pending edits stay apart
    QSignalSpy data(&second, &TClientTable::DataChanged);
    // Through its Name index, second shows "0 new" first, and its current record stays "posted".
    addNames(main, {"0 new"});
    QVERIFY(data.count() >= 1);
    QCOMPARE(names(second), (QStringList{"0 new", "a", "b", "posted"}));
    QCOMPARE(second.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("posted"));
    main.Edit();
    main.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("pending"));
    // main's pending edit is not visible through second until it is posted; here it is cancelled.
    QCOMPARE(names(second), (QStringList{"0 new", "a", "b", "posted"}));
    main.Cancel();
    // Deleting "posted" through second leaves a, b and "0 new", which main sees at once.
    second.Delete();
    QCOMPARE(main.RecordCount(), 3);
    second.Refresh();
    QCOMPARE(second.RecordCount(), 3);

    // closing one cursor writes but keeps the store for the other
    second.Close();
    // Closing second writes the shared records, so the file differs from the earlier snapshot.
    // main stays open and adds "after", and the reopened file holds 4 records.
    QVERIFY(fixture::FileBytes(file) != onDisk);
    addNames(main, {"after"});
    main.Close();
    TClientTable again(layout());
    again.SetFileName(file);
    again.Open();
    QCOMPARE(again.RecordCount(), 4);
}

// Close writes only when there is something to write: a missing file, or posted changes not yet
// saved.
void TestClientTable::closeWritesOnlyWhenChanged()
{
    const QString file = path(QStringLiteral("close.cds"));
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.CreateDataSet();
        QVERIFY(!QFileInfo::exists(file));
        t.Close();   // no file yet: written
        QVERIFY(QFileInfo::exists(file));
    }
    const QByteArray before = fixture::FileBytes(file);
    const QDateTime mtime = QFileInfo(file).lastModified();
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("pending"));
        // The pending insert is dropped without a post, so the file bytes and the modification
        // time stay as they were.
        t.Close();   // a pending insert is dropped; nothing changed
    }
    QCOMPARE(fixture::FileBytes(file), before);
    QCOMPARE(QFileInfo(file).lastModified(), mtime);
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.Open();
        addNames(t, {"x"});
        t.SaveToFile();
        const QByteArray saved = fixture::FileBytes(file);
        // SaveToFile already wrote the change, so Close leaves the bytes as saved.
        t.Close();   // written already: nothing more
        QCOMPARE(fixture::FileBytes(file), saved);
        QVERIFY(saved != before);
    }
    {
        TClientTable t(layout());
        t.SetFileName(file);
        t.Open();
        QCOMPARE(t.RecordCount(), 1);
        addNames(t, {"y"});
    }   // the destructor closes, and so writes
    TClientTable t(layout());
    t.SetFileName(file);
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
}

// Open on a table that is already active keeps its records, including the unsaved "b", rather than
// reloading them from disk. Opening a missing file throws with the file name and leaves the table
// inactive.
void TestClientTable::openOnOpenTableDoesNotReload()
{
    const QString file = path(QStringLiteral("reopen.cds"));
    TClientTable t(layout());
    t.SetFileName(file);
    t.CreateDataSet();
    addNames(t, {"a"});
    t.SaveToFile();
    addNames(t, {"b"});
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
    TClientTable missing(layout());
    missing.SetFileName(path(QStringLiteral("missing.cds")));
    try {
        missing.Open();
        QFAIL("missing file opened");
    } catch (const TableError &e) {
        QVERIFY(e.text.contains(QLatin1String("missing.cds")));
    }
    QVERIFY(!missing.Active());
}

// SaveToFile with another path posts the pending edit and writes only the copy. FileName and
// HasChanges stay the same, so the table's own file is created only by Close. LoadFromFile reads
// the layout and records from the copy but sets no FileName.
void TestClientTable::saveToOtherPathKeepsFileName()
{
    const QString file = path(QStringLiteral("own.cds"));
    const QString copy = path(QStringLiteral("copy.cds"));
    TClientTable t(layout());
    t.SetFileName(file);
    t.CreateDataSet();
    addNames(t, {"a"});
    t.Edit();
    t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("edited"));
    t.SaveToFile(copy);   // posts first
    QCOMPARE(t.State(), DataSetState::Browse);
    QCOMPARE(t.FileName(), file);
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(t.HasChanges());
    t.Close();
    QVERIFY(QFileInfo::exists(file));

    TClientTable scratch;
    scratch.LoadFromFile(copy);
    QCOMPARE(scratch.FieldCount(), layout().size());
    QCOMPARE(names(scratch), QStringList{"edited"});
    QVERIFY(scratch.FileName().isEmpty());
}

void TestClientTable::navigationFlags()
{
    TClientTable t(layout());
    t.CreateDataSet();
    // An empty table is at both Bof and Eof, and RecNo is 0.
    QVERIFY(t.Eof() && t.Bof() && t.IsEmpty());
    QCOMPARE(t.RecNo(), 0);
    addNames(t, {"a", "b", "c"});
    t.First();
    QVERIFY(t.Bof() && !t.Eof());
    QStringList walked;
    while (!t.Eof()) {
        walked << t.FieldByName(QStringLiteral("Name")).AsString();
        t.Next();
    }
    QCOMPARE(walked, (QStringList{"a", "b", "c"}));
    // Next past the last record sets Eof, while RecNo stays on the last record.
    QCOMPARE(t.RecNo(), 3);
    t.Prior();
    QCOMPARE(t.RecNo(), 2);
    t.Last();
    // Last also sets Eof.
    QVERIFY(t.Eof());
    t.SetRecNo(2);
    t.Delete();   // the next record becomes current
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("c"));
    t.Delete();   // the last: the one before
    QCOMPARE(t.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("a"));
    t.Delete();
    QVERIFY(t.IsEmpty());
    // Delete on an empty table throws, and Edit on it starts an insert instead.
    QVERIFY_THROWS_EXCEPTION(TableError, t.Delete());
    t.Edit();   // an empty table edits a new record
    QCOMPARE(t.State(), DataSetState::Insert);
}

void TestClientTable::signalsReachOtherCursors()
{
    const QString file = path(QStringLiteral("signals.cds"));
    TClientTable a(layout()), b(layout());
    a.SetFileName(file);
    b.SetFileName(file);
    QSignalSpy aState(&a, &TClientTable::StateChanged);
    a.CreateDataSet();
    // b joins a's records in memory even though a has not written its file yet.
    b.Open();   // joins a's store, not yet written
    QVERIFY(aState.count() >= 1);
    QSignalSpy aWritten(&a, &TClientTable::FieldWritten);
    QSignalSpy aRecord(&a, &TClientTable::RecordChanged);
    QSignalSpy bData(&b, &TClientTable::DataChanged);
    QSignalSpy bRecord(&b, &TClientTable::RecordChanged);
    a.Append();
    a.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("x"));
    // The FieldWritten signal carries the written field's column, 1 for Name.
    QCOMPARE(aWritten.count(), 1);
    QCOMPARE(aWritten.first().first().toInt(), 1);
    a.Post();
    QVERIFY(bData.count() >= 1);
    // After a's post, b moves from having no record to having one, which counts as a record
    // change.
    QVERIFY(bRecord.count() >= 1);   // b had no record; now it has one
    QCOMPARE(b.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("x"));
    bRecord.clear();
    a.Edit();
    a.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("y"));
    a.Post();
    QVERIFY(bRecord.count() >= 1);   // b's current record changed its values
    QCOMPARE(b.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("y"));
    aRecord.clear();
    a.First();
    // Moving a to First sends exactly one RecordChanged.
    QCOMPARE(aRecord.count(), 1);
    // A delete through b empties a as well, and a's fields then read null.
    b.Delete();
    QCOMPARE(a.RecordCount(), 0);
    QVERIFY(a.FieldByName(QStringLiteral("Name")).IsNull());
}

namespace {

// The visible rows of a table as its row signals tell them, checked against the table at each.
class RowShadow {
public:
    // Takes a snapshot of the visible keys, then applies each row signal to it. Each handler first
    // checks the signal's arguments against the snapshot and the table, and ok stays false once
    // any check fails. Reorder and reset signals rebuild the whole snapshot. Using alive as the
    // connection context disconnects every handler when the shadow is destroyed.
    explicit RowShadow(TClientTable &table) : t(table)
    {
        Read();
        QObject::connect(&t, &TClientTable::RowChanged, &alive, [this](int row) {
            ++changed;
            // A changed row must keep its record; only the values changed.
            ok = ok && row >= 0 && row < keys.size() && keys[row] == t.RowKey(row);
        });
        QObject::connect(&t, &TClientTable::RowMoved, &alive, [this](int from, int to) {
            ++moved;
            // A move must name an existing row and a different target. After the move, the key at
            // the target must be the one the table shows there.
            ok = ok && from >= 0 && from < keys.size() && from != to;
            if (!ok)
                return;
            keys.move(from, to);
            ok = to < keys.size() && keys[to] == t.RowKey(to);
        });
        QObject::connect(&t, &TClientTable::RowInserted, &alive, [this](int row) {
            ++inserted;
            // An insert may be at keys.size(), which means after the last row.
            ok = ok && row >= 0 && row <= keys.size();
            if (ok)
                keys.insert(row, t.RowKey(row));
        });
        QObject::connect(&t, &TClientTable::RowRemoved, &alive, [this](int row, qint64 key) {
            ++removed;
            // The removed record is no longer in the table, so the signal carries its key, and the
            // snapshot must hold that key at the row.
            ok = ok && row >= 0 && row < keys.size() && keys[row] == key;
            if (ok)
                keys.remove(row);
        });
        QObject::connect(&t, &TClientTable::RowsReordered, &alive, [this] {
            ++resets;
            Read();
        });
        QObject::connect(&t, &TClientTable::RowsReset, &alive, [this] {
            ++resets;
            Read();
        });
    }
    void Read()
    {
        keys.clear();
        for (int r = 0; r < t.RecordCount(); ++r)
            keys << t.RowKey(r);
    }
    QList<qint64> Actual() const
    {
        QList<qint64> out;
        for (int r = 0; r < t.RecordCount(); ++r)
            out << t.RowKey(r);
        return out;
    }
    // Resets only the counters. The snapshot and ok are kept.
    void Clear() { changed = moved = inserted = removed = resets = 0; }
    TClientTable &t;
    QObject alive;   // the connections end with the shadow, which may go before its table
    // One RowKey per visible row, in display order.
    QList<qint64> keys;
    bool ok = true;
    int changed = 0, moved = 0, inserted = 0, removed = 0, resets = 0;
};

}   // namespace

void TestClientTable::rowSignalsTellEveryChange()
{
    // Two cursors on one file, each with its own index and filter, changed through either in turn:
    // after every change each one's rows are what its signals said, in the order a fresh sort
    // gives, and a cursor whose current record stayed keeps it.
    const QString file = path(QStringLiteral("rowsignals.cds"));
    TClientTable a(layout()), b(layout());
    a.SetFileName(file);
    b.SetFileName(file);
    // a is sorted by Name and then N32 and filtered to N32 >= 0. b is sorted by N32 and then Name,
    // with no filter.
    a.SetIndexFieldNames(QStringLiteral("Name;N32"));
    a.SetFilter(QStringLiteral("[N32] >= '0'"));
    a.SetFiltered(true);
    b.SetIndexFieldNames(QStringLiteral("N32;Name"));
    a.CreateDataSet();
    b.Open();
    // The shadows are created after both cursors are open, so their first snapshot reads live
    // rows.
    RowShadow sa(a), sb(b);
    QRandomGenerator rng(11);
    const QStringList names{"ann", "Bo", "bo", "cy", "Dee", QString::fromUtf8("é"), "eve", "z"};
    auto fill = [&](TClientTable &t) {
        t.FieldByName(QStringLiteral("Name")).SetAsString(names[int(rng.bounded(names.size()))]);
        // N32 takes a value from -2 to 3, so a's filter hides some records and edits move records
        // in and out of it.
        t.FieldByName(QStringLiteral("N32")).SetAsInteger(int(rng.bounded(6)) - 2);
    };
    for (int step = 0; step < 400; ++step) {
        TClientTable &t = rng.bounded(2) ? a : b;
        TClientTable &other = &t == &a ? b : a;
        // The other cursor's current key before the change. The check at the end of the loop skips
        // it when the key is zero.
        const qint64 otherCurrent = other.RowKey(other.CurrentRow());
        // Under 5 visible rows the step always appends. Otherwise 0 to 3 append, 4 to 7 edit (4
        // writes only Note, which is in no index), 8 deletes and 9 switches a's filter.
        const int op = t.RecordCount() < 5 ? 0 : int(rng.bounded(10));
        qint64 touched = 0;
        if (op <= 3) {
            t.Append();
            fill(t);
            t.Post();
        } else if (op <= 7) {
            // RecNo counts from 1, so this picks any visible row.
            t.SetRecNo(1 + int(rng.bounded(t.RecordCount())));
            touched = t.RowKey(t.CurrentRow());
            t.Edit();
            if (op == 4)
                t.FieldByName(QStringLiteral("Note")).SetAsString(QString::number(step));   // in no index
            else
                fill(t);
            t.Post();
        } else if (op == 8) {
            t.SetRecNo(1 + int(rng.bounded(t.RecordCount())));
            touched = t.RowKey(t.CurrentRow());
            t.Delete();
        } else {
            a.SetFilter(rng.bounded(2) ? QStringLiteral("[N32] >= '0'") : QStringLiteral("[N32] <= '1'"));
        }
        // Each shadow must still be consistent and must equal the table's rows. A fresh cursor on
        // the same file with the same index and filter joins the same records and sorts them
        // whole, and the snapshot must also match that order.
        for (RowShadow *sh : {&sa, &sb}) {
            QVERIFY2(sh->ok, qPrintable(QStringLiteral("step %1").arg(step)));
            QCOMPARE(sh->keys, sh->Actual());
            TClientTable fresh(layout());
            fresh.SetFileName(file);
            fresh.SetIndexFieldNames(sh->t.IndexFieldNames());
            fresh.SetFilter(sh->t.Filter());
            fresh.SetFiltered(sh->t.Filtered());
            fresh.Open();
            QList<qint64> sorted;
            for (int r = 0; r < fresh.RecordCount(); ++r)
                sorted << fresh.RowKey(r);
            QCOMPARE(sh->keys, sorted);
        }
        // A posted record stays current while its cursor shows it; so does the other cursor's.
        const QList<qint64> &tKeys = (&t == &a ? sa : sb).keys, &otherKeys = (&t == &a ? sb : sa).keys;
        // An edited record that stays visible stays current. The other cursor keeps its current
        // record whenever it can still see it.
        if (op >= 4 && op <= 7 && tKeys.contains(touched))
            QCOMPARE(t.RowKey(t.CurrentRow()), touched);
        if (otherCurrent && otherKeys.contains(otherCurrent))
            QCOMPARE(other.RowKey(other.CurrentRow()), otherCurrent);
    }
    // Confirms that the random run produced moves, inserts and removals in a and moves and value
    // changes in b.
    QVERIFY(sa.moved > 0 && sa.inserted > 0 && sa.removed > 0 && sb.moved > 0 && sb.changed > 0);

    // One record's values: the one row, nothing else; the same record read by its key.
    sa.Clear();
    sb.Clear();
    QVERIFY(b.RecordCount() > 0);
    b.First();
    const qint64 key = b.RowKey(0);
    b.Edit();
    // Note is in neither index nor a's filter, so the edit gives b exactly one RowChanged and
    // neither cursor any structural signal.
    b.FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("one"));
    b.Post();
    QCOMPARE(sb.changed, 1);
    QCOMPARE(sb.moved + sb.inserted + sb.removed + sb.resets, 0);
    QCOMPARE(sa.moved + sa.inserted + sa.removed + sa.resets, 0);
    QCOMPARE(a.KeyValue(key, 2).toString(), QStringLiteral("one"));
    // KeyValue reads a column of a record by its key. An unknown key gives a null value.
    QVERIFY(a.KeyValue(-5, 2).isNull());
    // A new order: told as one; a second cursor refreshed while in step is told nothing.
    a.SetIndexFieldNames(QStringLiteral("ID"));
    QCOMPARE(sa.resets, 1);
    sb.Clear();
    b.Refresh();
    QCOMPARE(sb.resets, 0);
    QCOMPARE(sb.keys, sb.Actual());
}

void TestClientTable::dateTextIntoDateField()
{
    TClientTable t(layout());
    t.CreateDataSet();
    t.Append();
    // Appended first, so the field can be written. Text in the form M/d/yyyy h:mm:ss AP becomes
    // 13:45:06.
    t.FieldByName(QStringLiteral("When")).SetAsString(QStringLiteral("2/29/2024 1:45:06 PM"));
    QCOMPARE(t.FieldByName(QStringLiteral("When")).AsDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6)));
    // C locale: M/d/yyyy (its short date has blanks) and its own long time
    QCOMPARE(t.FieldByName(QStringLiteral("When")).AsString(), QStringLiteral("2/29/2024 13:45:06"));
    t.FieldByName(QStringLiteral("When")).SetAsString(QStringLiteral("12/31/1999 23:59:58"));
    QCOMPARE(t.FieldByName(QStringLiteral("When")).AsDateTime(), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    // Text that does not parse as a date, and text that does not parse as an integer, throws
    // rather than storing a value.
    QVERIFY_THROWS_EXCEPTION(TableError, t.FieldByName(QStringLiteral("When")).SetAsString(QStringLiteral("someday")));
    QVERIFY_THROWS_EXCEPTION(TableError, t.FieldByName(QStringLiteral("N32")).SetAsString(QStringLiteral("12a")));
}

LARKDEX_TEST_MAIN(TestClientTable)
#include "tst_clienttable.moc"
