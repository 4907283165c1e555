// The contacts, letters and notes grids of the real main window: their options, the
// column widths of SetGridColumns, and cells edited in place through the page's fields.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/CloseDown.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "platform/TableGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

// Each test function gets a new main window from init, which cleanup stops. BeginCase and EndCase
// bracket that window's life, and folder names the data folder its files are written to.
class TestGrids : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void optionsFollowTheBandsBox();
    void setGridColumnsHidesAndShows();
    void editCell_data();
    void editCell();
    void editedRowIsPostedWithItsRules();
    void columnsWithoutAFieldAreReadOnly_data();
    void columnsWithoutAFieldAreReadOnly();
    void openCellEditorIsKept_data();
    void openCellEditorIsKept();

private:
    // The contacts, letters and notes grids, checked together where all three must behave alike.
    QList<TableGrid *> Grids() const { return {w->Contacts->StringGrid1, w->Letters->StringGrid2, w->Notes->StringGrid4}; }
    void AddContacts()
    {
        // Three contacts are added in order, then First makes Adams the current record. This puts
        // Adams at row 0, Baker at 1 and Cole at 2.
        for (const char *last : {"Adams", "Baker", "Cole"}) {
            w->ClientDataSet1.Append();
            w->ClientDataSet1.FieldByName("LastName").SetAsString(QString::fromLatin1(last));
            w->ClientDataSet1.Post();
        }
        w->ClientDataSet1.First();
    }
    // Opens the cell's editor and types the text into it as a user does (an empty text
    // clears it); the editor stays open. Null when the cell takes no typing.
    QLineEdit *TypeIntoOpenCell(TableGrid *grid, int row, int column, const QString &text)
    {
        const QModelIndex idx = grid->model()->index(row, column);
        // Returns null before touching focus or the editor when the model does not mark the cell
        // editable.
        if (!(grid->model()->flags(idx) & Qt::ItemIsEditable))
            return nullptr;
        grid->setFocus();
        grid->setCurrentIndex(idx);
        grid->edit(idx);
        // The delegate's editor is looked up as a QLineEdit child of the viewport; the result is
        // null if the cell opened some other widget.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        if (!editor)
            return nullptr;
        // Selecting all makes the typed text replace the old value; for an empty text, Backspace
        // deletes the selection.
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, text);
        return editor;
    }
    // The same, ended with Enter.
    bool TypeIntoCell(TableGrid *grid, int row, int column, const QString &text)
    {
        QLineEdit *editor = TypeIntoOpenCell(grid, row, column, text);
        if (!editor)
            return false;
        QTest::keyClick(editor, Qt::Key_Return);
        // The view takes the editor's text from the event loop.
        QPointer<QLineEdit> open(editor);
        // Waits up to 100 × 5 ms, about half a second, for the editor to close. The helper returns
        // false if it is still showing.
        for (int i = 0; i < 100 && open && open->isVisible(); ++i)
            QTest::qWait(5);
        return !open || !open->isVisible();
    }
    std::unique_ptr<TLark1> w;
};

void TestGrids::init()
{
    BeginCase();
    w = Start();
}

void TestGrids::cleanup()
{
    Stop(w);
    EndCase();
}

void TestGrids::optionsFollowTheBandsBox()
{
    // Options every grid has. The bands check box, CHKBANDS, adds AlternatingRowBackground on top
    // of them.
    const TableGrid::Options base = TableGrid::Editing | TableGrid::ColumnResize | TableGrid::ColumnMove | TableGrid::ColLines |
        TableGrid::RowLines | TableGrid::Tabs | TableGrid::Header | TableGrid::HeaderClick | TableGrid::AutoDisplacement;
    for (TableGrid *g : Grids()) {
        QCOMPARE(g->GridOptions(), base | TableGrid::AlternatingRowBackground);
        // Each option shows up in the view: Editing opens on double-click, ColumnResize makes
        // sections interactive, ColumnMove makes them movable, HeaderClick makes them clickable,
        // ColLines shows the grid lines, and Tabs enables tab navigation.
        QCOMPARE(g->editTriggers() & QAbstractItemView::DoubleClicked, QAbstractItemView::DoubleClicked);
        QCOMPARE(g->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
        QVERIFY(g->horizontalHeader()->sectionsMovable());
        QVERIFY(g->horizontalHeader()->sectionsClickable());
        QVERIFY(g->showGrid());
        QVERIFY(g->tabKeyNavigation());
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectItems);
    }
    // Unchecking the box drops the banding flag and the alternating colours from all three grids;
    // checking it again restores the flag.
    w->CHKBANDS->setChecked(false);
    for (TableGrid *g : Grids()) {
        QCOMPARE(g->GridOptions(), base);
        QVERIFY(!g->alternatingRowColors());
    }
    w->CHKBANDS->setChecked(true);
    for (TableGrid *g : Grids())
        QCOMPARE(g->GridOptions(), base | TableGrid::AlternatingRowBackground);
}

// Widths by field number, also after the user moved a column; 0 hides, a later width shows.
void TestGrids::setGridColumnsHidesAndShows()
{
    using C = layouts::ContactField;
    using N = layouts::NoteField;
    TableGrid *g = w->Contacts->StringGrid1;
    // Moving MiddleName to the first visual position checks that widths are applied by field
    // number, not by on-screen position.
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(C::MiddleName), 0);
    w->SetGridColumns();
    // These columns are shown and every other column is hidden. QVERIFY2 names the column number
    // that breaks this.
    const QList<int> shown{C::LastName,    C::FirstName, C::Address, C::Address2,  C::City,    C::StateProv,
                           C::ZipCode,     C::Phone1,    C::Phone2,  C::Email1,    C::Email2,  C::Comments,
                           C::LastUpdated, C::ADBookid,  C::ADType,  C::BirthDate, C::Country, C::DateCreated};
    for (int c = 0; c < g->model()->columnCount(); ++c)
        QVERIFY2(g->isColumnHidden(c) != shown.contains(c), qPrintable(QString::number(c)));
    QCOMPARE(g->ColumnWidth(C::LastName), 120);
    QCOMPARE(g->ColumnWidth(C::Phone1), 60);
    QCOMPARE(g->ColumnWidth(C::MiddleName), 0);
    // A non-zero width shows a hidden column and a zero width hides one. SetGridColumns then puts
    // its own widths back, hiding MiddleName and restoring LastName to 120.
    g->SetColumnWidth(C::MiddleName, 75);
    QVERIFY(!g->isColumnHidden(C::MiddleName));
    QCOMPARE(g->ColumnWidth(C::MiddleName), 75);
    g->SetColumnWidth(C::LastName, 0);
    QVERIFY(g->isColumnHidden(C::LastName));
    w->SetGridColumns();
    QVERIFY(g->isColumnHidden(C::MiddleName));
    QCOMPARE(g->ColumnWidth(C::LastName), 120);
    TableGrid *notes = w->Notes->StringGrid4;
    // The notes and letters grids get their widths from the same call.
    QCOMPARE(notes->ColumnWidth(N::URL3), 160);
    QCOMPARE(notes->ColumnWidth(N::Picture1), 0);
    QCOMPARE(w->Letters->StringGrid2->ColumnWidth(layouts::LetterField::LastUpdated), 120);
}

void TestGrids::editCell_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    // clang-format off
    QTest::addColumn<QString>("control");   // the page's field that shows it
    QTest::newRow("last name") << "LastName" << "Dunn" << true << "Edit1";
    QTest::newRow("city") << "City" << "Bergen" << true << "Edit5";
    QTest::newRow("salutation of the list") << "Salutation" << "Mrs." << true << "CMBSALT";
    QTest::newRow("salutation not in the list") << "Salutation" << "Dr." << false << "CMBSALT";
    QTest::newRow("contact type typed") << "ADType" << "Cousin" << true << "CMBTYPE";
    QTest::newRow("emptied") << "Phone1" << "" << true << "Edit8";
    // clang-format on
}

// A cell of another row: the table moves there first, then the page's field writes it,
// so the page shows what was typed and the table is editing that contact.
void TestGrids::editCell()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, control);
    AddContacts();
    TClientTable &t = w->ClientDataSet1;
    // Baker gets a phone number and the salutation "Ms.", so the emptied and refused rows have a
    // prior value to check against.
    t.Locate("LastName", "Baker");
    t.Edit();
    t.FieldByName("Phone1").SetAsString("555-0100");
    t.FieldByName("Salutation").SetAsString("Ms.");
    t.Post();
    // Row 0 is made current, so typing into row 1 makes the table move to Baker first.
    t.First();
    TableGrid *g = w->Contacts->StringGrid1;
    const int column = t.FieldIndex(field);
    QVERIFY(TypeIntoCell(g, 1, column, typed));
    // RecNo counts from 1, so 2 is Baker, the row that was typed into.
    QCOMPARE(t.RecNo(), 2);
    const QString expect = taken ? typed : QStringLiteral("Ms.");
    QCOMPARE(t.FieldByName(field).AsString(), expect);
    QCOMPARE(g->model()->data(g->model()->index(1, column)).toString(), expect);
    QWidget *shown = fixture::Find<QWidget>(w->Contacts, control);
    // The shown text is read from either a combo box or a line edit, depending on the control
    // named in the row.
    const QString shownText = qobject_cast<QComboBox *>(shown) ? static_cast<QComboBox *>(shown)->currentText()
                                                               : static_cast<QLineEdit *>(shown)->text();
    QCOMPARE(shownText, expect);
    // A refused value leaves the table browsing; an accepted one leaves it editing until saved.
    QCOMPARE(t.State(), taken ? DataSetState::Edit : DataSetState::Browse);
    if (taken) {
        // Saved as the page saves: the text reaches the file.
        QTest::mouseClick(w->TSaveBtn, Qt::LeftButton);
        FileCopy copy(folder->File("Addresses.cds"), layouts::Contacts());
        // The saved file is searched by ID rather than position, then the field is compared.
        copy->Locate("ID", t.FieldByName("ID").AsInteger());
        QCOMPARE(copy->FieldByName(field).AsString(), expect);
    }
}

// Leaving the edited row for another posts it with the page's record rules.
void TestGrids::editedRowIsPostedWithItsRules()
{
    AddContacts();
    TClientTable &t = w->ClientDataSet1;
    t.Locate("LastName", "Cole");
    t.Edit();
    // LastUpdated is cleared and posted so that a value reappearing later shows the before-post
    // rule ran on the grid's post.
    t.FieldByName("LastUpdated").Clear();
    t.Post();
    TableGrid *g = w->Contacts->StringGrid1;
    QVERIFY(TypeIntoCell(g, 2, t.FieldIndex("FirstName"), "Cleo"));
    // The edit stays pending while the cursor is on Cole's row.
    QCOMPARE(t.State(), DataSetState::Edit);
    // Typing into row 0 moves the table there, which posts Cole's row.
    QVERIFY(TypeIntoCell(g, 0, t.FieldIndex("FirstName"), "Ann"));
    QCOMPARE(t.RecNo(), 1);
    QVERIFY(t.Locate("LastName", "Cole"));
    QCOMPARE(t.FieldByName("FirstName").AsString(), QStringLiteral("Cleo"));
    QVERIFY(!t.FieldByName("LastUpdated").IsNull());   // the before-post rule ran
    // ADBookid is filled by the page's record rules, not by anything typed.
    QCOMPARE(t.FieldByName("ADBookid").AsString(), QStringLiteral("*DEFAULT"));

    // The notes and letters grids write through their pages the same way.
    TClientTable &notes = w->ClientDataSet3;
    // The notes table starts with a blank note being edited, so it is named and posted rather than
    // appended.
    notes.FieldByName("NoteName").SetAsString("Groceries");   // the blank note of the start
    notes.Post();
    w->TabControl1->setCurrentWidget(w->Notes);
    QVERIFY(TypeIntoCell(w->Notes->StringGrid4, 0, notes.FieldIndex("NoteName"), "Shopping"));
    // The note name typed in the grid shows in the page's field, Edit12.
    QCOMPARE(w->Notes->Edit12->text(), QStringLiteral("Shopping"));
    QCOMPARE(notes.FieldByName("NoteName").AsString(), QStringLiteral("Shopping"));
}

void TestGrids::columnsWithoutAFieldAreReadOnly_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("field");
    // clang-format off
    QTest::newRow("contact ID") << "StringGrid1" << "ID";
    QTest::newRow("comments (a memo)") << "StringGrid1" << "Comments";
    QTest::newRow("photo") << "StringGrid1" << "Picture";
    QTest::newRow("last update") << "StringGrid1" << "LastUpdated";
    QTest::newRow("address book") << "StringGrid1" << "ADBookid";
    QTest::newRow("note text (a memo)") << "StringGrid4" << "Note";
    QTest::newRow("letter body (a memo)") << "StringGrid2" << "LetterBody";
    // clang-format on
}

// A cell is edited only where the page has a one-line field for it: memo text would lose
// its lines in a one-line cell, and what the rules fill in is not typed.
void TestGrids::columnsWithoutAFieldAreReadOnly()
{
    QFETCH(QString, grid);
    QFETCH(QString, field);
    AddContacts();
    // A note with two-line memo text and a letter give the notes and letters grids a row 0 to
    // check.
    w->ClientDataSet3.FieldByName("NoteName").SetAsString("Groceries");
    w->ClientDataSet3.FieldByName("Note").SetAsString("first line\nsecond line");
    w->ClientDataSet3.Post();
    w->ClientDataSet10.Append();
    w->ClientDataSet10.FieldByName("LetterName").SetAsString("Thanks");
    w->ClientDataSet10.Post();
    auto *g = fixture::Find<TableGrid>(w.get(), grid);
    const int column = g->Table()->FieldIndex(field);
    // A column of at least 0 proves the field exists, so the read-only check below is not against
    // a missing column.
    QVERIFY(column >= 0);
    QVERIFY(!(g->model()->flags(g->model()->index(0, column)) & Qt::ItemIsEditable));
    // The model refuses the write too, not only the view's editor.
    QVERIFY(!g->model()->setData(g->model()->index(0, column), "x"));
}

void TestGrids::openCellEditorIsKept_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("then");   // what the user does with the editor still open
    // Rows are every page with every follow-up action, except switching to the Notes tab when
    // already on it. That gives 2 × 5 − 1 = 9 rows.
    for (const char *page : {"Contacts", "Notes"})
        for (const char *then : {"Save", "Next", "Notes", "signal", "window"})
            if (QByteArray(page) != then)
                QTest::addRow("%s, %s", page, then) << page << then;
}

// Text typed into a cell whose editor is still open reaches the record and the file, as
// text typed into the page's field does, whatever the user does next.
void TestGrids::openCellEditorIsKept()
{
    QFETCH(QString, page);
    QFETCH(QString, then);
    const bool contacts = page == "Contacts";
    TClientTable &t = contacts ? w->ClientDataSet1 : w->ClientDataSet3;
    const QString field = contacts ? QStringLiteral("LastName") : QStringLiteral("NoteName");
    const QString file = contacts ? QStringLiteral("Addresses.cds") : QStringLiteral("Notes.cds");
    const FieldDefList layout = contacts ? layouts::Contacts() : layouts::Notes();
    if (contacts) {
        for (const char *last : {"Anna", "Berg"}) {
            t.Append();
            t.FieldByName(field).SetAsString(QString::fromLatin1(last));
            t.Post();
        }
    } else {
        // The notes table's initial blank note becomes "Anna", and "Berg" is appended after it.
        t.FieldByName(field).SetAsString("Anna");   // the blank note of the start
        t.Post();
        t.Append();
        t.FieldByName(field).SetAsString("Berg");
        t.Post();
    }
    // The file holds "Anna" before the edit, so finding "Annabel" there at the end shows the open
    // editor's text was written.
    t.SaveToFile();
    t.First();
    w->TabControl1->setCurrentWidget(contacts ? static_cast<QWidget *>(w->Contacts) : w->Notes);
    TableGrid *grid = contacts ? w->Contacts->StringGrid1 : w->Notes->StringGrid4;
    // No Enter is pressed; the editor keeps focus, so "Annabel" is still held only in the editor.
    QLineEdit *editor = TypeIntoOpenCell(grid, 0, t.FieldIndex(field), "Annabel");
    QVERIFY(editor);
    QVERIFY(editor->hasFocus());
    // The ID finds the record again after the table moves or the window is closed.
    const int id = t.FieldByName("ID").AsInteger();

    if (then == "Save") {
        QTest::mouseClick(w->TSaveBtn, Qt::LeftButton);
    } else if (then == "Next") {
        // Moving to "Berg" must first commit the open editor's text to row 1, which is then saved.
        QTest::mouseClick(w->TNextBtn, Qt::LeftButton);
        QCOMPARE(t.RecNo(), 2);
        QCOMPARE(t.FieldByName(field).AsString(), QStringLiteral("Berg"));
        QTest::mouseClick(w->TSaveBtn, Qt::LeftButton);
    } else if (then == "Notes") {
        // Clicks the Notes tab at the centre of its tab rectangle, as a user would, rather than
        // switching pages in code.
        QTest::mouseClick(w->TabControl1->tabBar(), Qt::LeftButton, {},
                          w->TabControl1->tabBar()->tabRect(w->TabControl1->indexOf(w->Notes)).center());
        QCOMPARE(w->TabControl1->currentWidget(), static_cast<QWidget *>(w->Notes));
        QVERIFY(t.Locate("ID", id));
        QCOMPARE(t.FieldByName(field).AsString(), QStringLiteral("Annabel"));
        Stop(w);
    } else if (then == "signal") {
        // Closes as the program does on a signal. The close must leave nothing behind, and the
        // window is then destroyed, so only the file is checked below.
        w->CloseDown->CloseBySignal();
        QVERIFY(!w->isVisible());
        QVERIFY(!w->CloseDown->LeftSomething());
        w.reset();
    } else {
        Stop(w);
    }
    // None of the follow-up actions may show an error box.
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
    // While the window exists, the record and the page's field must both show the edited name.
    if (w) {
        QVERIFY(t.Locate("ID", id));
        QCOMPARE(t.FieldByName(field).AsString(), QStringLiteral("Annabel"));
        QCOMPARE((contacts ? static_cast<QLineEdit *>(w->Contacts->Edit1) : w->Notes->Edit12)->text(), QStringLiteral("Annabel"));
    }
    // In every case the file on disk must hold the edited name for that ID.
    FileCopy copy(folder->File(file), layout);
    QVERIFY(copy->Locate("ID", id));
    QCOMPARE(copy->FieldByName(field).AsString(), QStringLiteral("Annabel"));
}

LARKDEX_TEST_MAIN(TestGrids)
#include "tst_grids.moc"
