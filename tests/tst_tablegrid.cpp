/*
 * Tests a grid view over a client table. Each case builds a four-row table file in a fresh
 * temporary folder with MakeTable, attaches a TableGrid with SetTable, then drives either the
 * table or the grid. Column and SelectedRow read the grid's model and selection back, so each
 * check compares what the grid shows with the table's order, filter, cursor and state. init
 * creates the folder and resets the scripted message log before each case, and cleanup drops the
 * folder after it.
 */
#include "fixture/Fixture.h"

#include "platform/FieldBinding.h"
#include "platform/TableGrid.h"
#include "store/ClientTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

namespace {

// ID, Name text(20), City text(20), Note memo, Pic blob, Flag Boolean
FieldDefList Layout()
{
    FieldDefList defs;
    // ID is the AutoInc field, so headersAndCells can expect a positive value in column 0 although
    // no row sets one.
    defs.append({QStringLiteral("ID"), FieldType::AutoInc, 0, false, true});
    defs.append({QStringLiteral("Name"), FieldType::Text, 20});
    defs.append({QStringLiteral("City"), FieldType::Text, 20});
    defs.append({QStringLiteral("Note"), FieldType::Memo});
    defs.append({QStringLiteral("Pic"), FieldType::Blob});
    defs.append({QStringLiteral("Flag"), FieldType::Boolean});
    return defs;
}

// One test record; an empty pic means the Pic field is left unset rather than written.
struct Row {
    QString name, city, note;
    QByteArray pic;
};

// Stored order is delta, Alpha, charlie, Bravo, so every index below changes it; two rows share
// Oslo for the filter and City;Name cases, and only the first row has a two-line note and a blob.
const QList<Row> kRows = {
    {"delta", "Oslo", "first line\nsecond line", "PNGDATA"},
    {"Alpha", "Rome", "", ""},
    {"charlie", "Oslo", "one", ""},
    {"Bravo", "Lima", "", ""},
};

// Posts one record per row, saves Grid.cds, closes and reopens it, and leaves the first record
// current; each test declares the returned table before its grid, so the grid is destroyed first.
std::unique_ptr<TClientTable> MakeTable(const QString &folder, const QList<Row> &rows)
{
    auto t = std::make_unique<TClientTable>(Layout());
    t->SetFileName(folder + QStringLiteral("/Grid.cds"));
    t->CreateDataSet();
    for (const Row &r : rows) {
        t->Append();
        t->FieldByName(QStringLiteral("Name")).SetAsString(r.name);
        t->FieldByName(QStringLiteral("City")).SetAsString(r.city);
        t->FieldByName(QStringLiteral("Note")).SetAsString(r.note);
        // Skipping the setter leaves Pic null on rows without data, which headersAndCells expects
        // to show as an empty cell.
        if (!r.pic.isEmpty())
            t->FieldByName(QStringLiteral("Pic")).SetAsBytes(r.pic);
        t->Post();
    }
    t->SaveToFile();
    t->Close();
    t->Open();
    t->First();
    return t;
}

// Reads the display text of one column for every model row, top to bottom, so the list reflects
// the grid's current order and filter.
QStringList Column(const TableGrid &g, int col)
{
    QStringList out;
    for (int r = 0; r < g.model()->rowCount(); ++r)
        out << g.model()->index(r, col).data().toString();
    return out;
}

// Gives a row only when exactly one whole row is selected; no selection or several give -1.
int SelectedRow(const TableGrid &g)
{
    const QModelIndexList rows = g.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

}   // namespace

class TestTableGrid : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A new folder per case keeps one case's Grid.cds out of the next, and the log reset lets
        // refusedMoveKeepsSelection count only its own error.
        dir = std::make_unique<fixture::TempDataFolder>();
        fixture::Scripted().Reset();
    }
    void cleanup() { dir.reset(); }

    void rowsFollowIndexAndFilter_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("stored order") << QString() << QString() << QStringList{"delta", "Alpha", "charlie", "Bravo"};
        // clang-format off
        QTest::newRow("by name") << "Name" << QString()
                                 << QStringList{"Alpha", "Bravo", "charlie", "delta"};
        // City first: Lima (Bravo), then the two Oslo rows by name (charlie, delta), then Rome
        // (Alpha).
        QTest::newRow("by city then name") << "City;Name" << QString()
                                           << QStringList{"Bravo", "charlie", "delta", "Alpha"};
        QTest::newRow("filtered") << "Name" << "[City] = 'Oslo'"
                                  << QStringList{"charlie", "delta"};
        // No row passes, so the grid is empty and no row can be selected.
        QTest::newRow("filter matches none") << "Name" << "[City] = 'Paris'" << QStringList{};
        // clang-format on
    }
    void rowsFollowIndexAndFilter()
    {
        QFETCH(QString, index);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        auto t = MakeTable(dir->Path(), kRows);
        // The grid is attached before the index and filter change, so the case checks that it
        // follows later changes.
        TableGrid g;
        g.SetTable(t.get());
        t->SetIndexFieldNames(index);
        if (!filter.isEmpty()) {
            t->SetFilter(filter);
            t->SetFiltered(true);
        }
        QCOMPARE(Column(g, 1), names);
        // The single selected row must be the table's current row, or -1 when nothing is shown.
        QCOMPARE(SelectedRow(g), names.isEmpty() ? -1 : t->CurrentRow());
    }

    void headersAndCells()
    {
        auto t = MakeTable(dir->Path(), kRows);
        TableGrid g;
        g.SetTable(t.get());
        QCOMPARE(g.model()->columnCount(), 6);
        QStringList heads;
        for (int c = 0; c < 6; ++c)
            heads << g.model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(heads, (QStringList{"ID", "Name", "City", "Note", "Pic", "Flag"}));
        g.SetColumnTitle(1, QStringLiteral("Book Name"));
        QCOMPARE(g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Book Name"));

        // A memo cell shows only its first line: "first line\nsecond line" becomes "first line".
        QCOMPARE(Column(g, 3), (QStringList{"first line", "", "one", ""}));   // memo: first line
        QCOMPARE(Column(g, 4), (QStringList{"(BLOB)", "", "", ""}));
        // Flag was never set, so the Boolean is null and its cell empty.
        QCOMPARE(Column(g, 5).at(0), QString());   // null Boolean
        QCOMPARE(Column(g, 0).at(0).toInt() > 0, true);
    }

    void clickingRowMovesTable()
    {
        auto t = MakeTable(dir->Path(), kRows);
        // With the Name index the rows read Alpha, Bravo, charlie, delta, so grid row 2 is
        // charlie.
        t->SetIndexFieldNames(QStringLiteral("Name"));
        t->First();
        // Declared after t, the window goes first; the layout, grid and edit become its children
        // and go with it.
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *g = new TableGrid;
        auto *edit = new QLineEdit;
        lay->addWidget(edit);
        lay->addWidget(g);
        FieldBinding::Bind(edit, t.get(), QStringLiteral("Name"));
        g->SetTable(t.get());
        w.resize(600, 400);
        w.show();
        // Clicks need the window shown and active so visualRect gives real positions.
        QVERIFY(QTest::qWaitForWindowActive(&w));

        const QRect cell = g->visualRect(g->model()->index(2, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        // RecNo counts from 1, so grid row 2 is record 3.
        QCOMPARE(t->RecNo(), 3);
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("charlie"));
        QCOMPARE(edit->text(), QStringLiteral("charlie"));
        QCOMPARE(SelectedRow(*g), 2);
        QCOMPARE(t->State(), DataSetState::Browse);

        // Keys move the table too.
        QTest::keyClick(g, Qt::Key_Down);
        // Down moves from row 2 to row 3, record 4 (delta).
        QCOMPARE(t->RecNo(), 4);

        // Typed text in a bound edit is written before the grid moves the table.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        // Typing renames the current record, delta, in the edit only; nothing is posted yet.
        QTest::keyClicks(edit, QStringLiteral("echo"));
        const QRect first = g->visualRect(g->model()->index(0, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Alpha"));
        // echo is found, so delta was saved under its new name rather than dropped by the move.
        QVERIFY(t->Locate(QStringLiteral("Name"), QStringLiteral("echo")));
    }

    void movingTableMovesSelection()
    {
        auto t = MakeTable(dir->Path(), kRows);
        t->SetIndexFieldNames(QStringLiteral("Name"));
        TableGrid g;
        g.SetTable(t.get());
        t->First();
        QCOMPARE(SelectedRow(g), 0);
        t->Next();
        QCOMPARE(SelectedRow(g), 1);
        t->Last();
        QCOMPARE(SelectedRow(g), 3);
        // Locate moves the cursor to Bravo, row 1 in name order.
        QVERIFY(t->Locate(QStringLiteral("Name"), QStringLiteral("Bravo")));
        QCOMPARE(SelectedRow(g), 1);
        QCOMPARE(t->State(), DataSetState::Browse);
    }

    void postedChangesAndNewRowsShow()
    {
        auto t = MakeTable(dir->Path(), kRows);
        t->SetIndexFieldNames(QStringLiteral("Name"));
        TableGrid g;
        g.SetTable(t.get());
        t->First();
        t->Edit();
        t->FieldByName(QStringLiteral("City")).SetAsString(QStringLiteral("Kyiv"));
        t->Post();
        QCOMPARE(Column(g, 2).at(0), QStringLiteral("Kyiv"));

        t->Append();
        t->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Able"));
        // Able sorts before Alpha, so the new record becomes row 0 and the count rises from 4 to
        // 5.
        t->Post();
        QCOMPARE(g.model()->rowCount(), 5);
        QCOMPARE(Column(g, 1).at(0), QStringLiteral("Able"));
        QCOMPARE(SelectedRow(g), t->CurrentRow());

        // Delete removes Able, and the selection must follow whichever record the table makes
        // current.
        t->Delete();
        QCOMPARE(g.model()->rowCount(), 4);
        QCOMPARE(SelectedRow(g), t->CurrentRow());
    }

    void hiddenColumnsStayHidden()
    {
        auto t = MakeTable(dir->Path(), kRows);
        TableGrid g;
        g.SetTable(t.get());
        g.BeginUpdate();
        // A width of 0 hides the column, and ColumnWidth still reports 0 for it.
        g.SetColumnWidth(0, 0);
        g.SetColumnWidth(1, 120);
        g.SetColumnWidth(4, 0);
        g.EndUpdate();
        QVERIFY(g.isColumnHidden(0));
        QVERIFY(!g.isColumnHidden(1));
        QCOMPARE(g.ColumnWidth(1), 120);
        QCOMPARE(g.ColumnWidth(4), 0);
        // Column 2 keeps its default width, recorded to check it survives the reload.
        const int keep = g.ColumnWidth(2);
        QVERIFY(keep > 0);

        // Reorders, filters and a reload of the file keep the widths.
        t->SetIndexFieldNames(QStringLiteral("Name"));
        t->SetFilter(QStringLiteral("[City] = 'Oslo'"));
        t->SetFiltered(true);
        // Reopening rebuilds the grid's rows, which must not reset the widths set above.
        t->Close();
        t->Open();
        QVERIFY(g.isColumnHidden(0));
        QVERIFY(g.isColumnHidden(4));
        QCOMPARE(g.ColumnWidth(1), 120);
        QCOMPARE(g.ColumnWidth(2), keep);

        // A width again shows the column.
        g.SetColumnWidth(0, 40);
        QVERIFY(!g.isColumnHidden(0));
        QCOMPARE(g.ColumnWidth(0), 40);
    }

    void inactiveTableShowsNothing()
    {
        auto t = MakeTable(dir->Path(), kRows);
        // A closed table gives no rows; the grid then follows later Open and Close calls.
        t->Close();
        TableGrid g;
        g.SetTable(t.get());
        QCOMPARE(g.model()->rowCount(), 0);
        t->Open();
        QCOMPARE(g.model()->rowCount(), 4);
        t->Close();
        QCOMPARE(g.model()->rowCount(), 0);
        g.SetTable(nullptr);
        QCOMPARE(g.model()->columnCount(), 0);
    }

    void fontColourAndBands()
    {
        auto t = MakeTable(dir->Path(), kRows);
        TableGrid g;
        g.SetTable(t.get());
        // Without a set colour the model gives no foreground, leaving the style's default.
        QVERIFY(!g.model()->index(0, 1).data(Qt::ForegroundRole).isValid());
        g.SetFontColor(QColor(0xff, 0, 0));
        QCOMPARE(g.model()->index(0, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xff, 0, 0));
        QVERIFY(!g.Bands());
        g.SetBands(true);
        QVERIFY(g.alternatingRowColors());
        g.SetBands(false);
        QVERIFY(!g.alternatingRowColors());
    }

    // A move refused by the table (its pending record cannot be posted) leaves the grid on it.
    void refusedMoveKeepsSelection()
    {
        FieldDefList defs = Layout();
        // defs[2] is City; making it required lets clearing it block the post a move needs.
        defs[2].required = true;
        auto t = std::make_unique<TClientTable>(defs);
        t->SetFileName(dir->Path() + QStringLiteral("/Req.cds"));
        t->CreateDataSet();
        for (const char *n : {"a", "b"}) {
            t->Append();
            t->FieldByName(QStringLiteral("Name")).SetAsString(QLatin1String(n));
            t->FieldByName(QStringLiteral("City")).SetAsString(QStringLiteral("X"));
            t->Post();
        }
        TableGrid g;
        g.SetTable(t.get());
        t->First();
        t->Edit();
        t->FieldByName(QStringLiteral("City")).Clear();
        // Setting the current index on the selection model is the path a click takes.
        g.selectionModel()->setCurrentIndex(g.model()->index(1, 1),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(fixture::Scripted().errors.size(), 1);
        QCOMPARE(t->RecNo(), 1);
        // The selection snaps back to row 0 so the grid still matches the record the table stayed
        // on.
        QCOMPARE(SelectedRow(g), 0);
    }

private:
    std::unique_ptr<fixture::TempDataFolder> dir;
};

LARKDEX_TEST_MAIN(TestTableGrid)
#include "tst_tablegrid.moc"
