// The address-book window over the real main window: its table, rules, icon, deletion
// guard and what its closing hands back to the main window.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "app/HelpWin.h"
#include "pages/ContactsPage.h"
#include "pages/PictureControl.h"
#include "platform/Navigator.h"
#include "platform/TableGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace mainfixture;

// Each case gets a fresh main window on its own data folder: init starts it and cleanup stops it,
// so no case sees another case's books. The cases drive the address-book window through its
// navigator and buttons, then check three places: the window's own table, the main window's
// selector and shown book, and the saved AddrBook.cds read back through FileCopy.
class TestAddrBook : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newBookListedAfterClose();
    void nameTypedOnlyWhileInserting();
    void gridColumnsAndHelp();
    void deleteBook_data();
    void deleteBook();
    void deletingTheShownBook_data();
    void deletingTheShownBook();
    void goneBookAtStartFallsBack();
    void bookNeedsAFreeName_data();
    void bookNeedsAFreeName();
    void iconFollowsTheCurrentBook();
    void bookSavedMeanwhileSurvivesTheClose();
    void closingWithAnUnnamedNewBook();

private:
    // Full path of a file inside the current case's data folder, which comes from the
    // DataFolderTest base.
    QString Path(const QString &name) const { return folder->File(name); }
    void OpenWindow();
    void AddBook(const QString &name);
    void AddContactIn(const QString &book, const QString &last);
    QStringList SelectorItems() const;
    // The running main window; goneBookAtStartFallsBack and bookSavedMeanwhileSurvivesTheClose
    // replace it mid-case with Stop and Start.
    std::unique_ptr<TLark1> w;
    // Taken from w in init and not refreshed when w is replaced, so it is only used before any
    // restart.
    TAddrBook1 *books = nullptr;
};

void TestAddrBook::init()
{
    // BeginCase runs before Start, and the secondary windows are created before books is taken
    // from w->AddrBook1().
    BeginCase();
    w = Start();
    w->CreateSecondaryWindows();
    books = w->AddrBook1();
}

void TestAddrBook::cleanup()
{
    // Cleared before Stop so the member never outlives the window it was read from.
    books = nullptr;
    Stop(w);
    EndCase();
}

void TestAddrBook::OpenWindow()
{
    // Opens the window the way a user does, through the main window's button, then waits until it
    // is active, because later steps check hasFocus and send keystrokes that need an active
    // window.
    QTest::mouseClick(w->AdBookBtn, Qt::LeftButton);
    QVERIFY(books->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(books));
}

void TestAddrBook::AddBook(const QString &name)
{
    // Adds a book without the address-book window: appends to the main window's own book table,
    // saves it to file and reloads the selector, so the new name is already in CMBADDRBOOK and in
    // AddrBook.cds when a case opens the window.
    TClientTable &t = w->ClientDataSet0;
    t.Append();
    t.FieldByName("AddrBookName").SetAsString(name);
    t.Post();
    t.SaveToFile();
    w->LoadAddressBooks();
}

void TestAddrBook::AddContactIn(const QString &book, const QString &last)
{
    // Exact, case-sensitive matching keeps " Family " and "Family" apart; the SCBOOKID check
    // proves the switch landed before the contact is appended, since a new contact takes the shown
    // book (deletingTheShownBook checks ADBookid that way).
    w->CMBADDRBOOK->setCurrentIndex(w->CMBADDRBOOK->findText(book, Qt::MatchExactly | Qt::MatchCaseSensitive));
    QCOMPARE(w->SCBOOKID, book);
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString(last);
    t.Post();
    // Switches back so every case goes on with *DEFAULT shown.
    w->CMBADDRBOOK->setCurrentIndex(w->CMBADDRBOOK->findText("*DEFAULT"));
}

QStringList TestAddrBook::SelectorItems() const
{
    // Items of the main window's book selector in their display order.
    QStringList out;
    for (int i = 0; i < w->CMBADDRBOOK->count(); ++i)
        out << w->CMBADDRBOOK->itemText(i);
    return out;
}

void TestAddrBook::newBookListedAfterClose()
{
    // A new book typed in the window: after Post it carries both dates and Label4 shows text, but
    // the main window's selector changes only at close, where the file also receives the
    // description.
    OpenWindow();
    QCOMPARE(books->ClientDataSet0.State(), DataSetState::Browse);
    // One record to begin with, the *DEFAULT book.
    QCOMPARE(books->ClientDataSet0.RecordCount(), 1);
    books->BindNavigator1->Click(Navigator::Insert);
    // Focus reaches the name field through the event loop, so the check retries.
    QTRY_VERIFY(books->Edit1->hasFocus());
    QTest::keyClicks(books->Edit1, "Work");
    books->Edit2->setFocus();
    QTRY_VERIFY(books->Edit2->hasFocus());
    QTest::keyClicks(books->Edit2, "Work contacts");
    books->BindNavigator1->Click(Navigator::Post);
    QCOMPARE(books->ClientDataSet0.State(), DataSetState::Browse);
    QCOMPARE(books->ClientDataSet0.FieldByName("AddrBookName").AsString(), QStringLiteral("Work"));
    QVERIFY(books->ClientDataSet0.FieldByName("DateCreated").AsDateTime().isValid());
    QVERIFY(books->ClientDataSet0.FieldByName("DateUpdated").AsDateTime().isValid());
    QVERIFY(!books->Label4->text().isEmpty());

    // The selector learns of it only when the window closes.
    QCOMPARE(SelectorItems(), QStringList{"*DEFAULT"});
    QTest::mouseClick(books->CloseBtn, Qt::LeftButton);
    QVERIFY(!books->isVisible());
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Work"}));
    QCOMPARE(w->CMBADDRBOOK->currentText(), QStringLiteral("*DEFAULT"));   // the book shown
    QCOMPARE(w->SCBOOKID, QStringLiteral("*DEFAULT"));
    // Reads the saved file afresh with the book layout, apart from any open table.
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(Column(*file, "AddrBookName"), (QStringList{"*DEFAULT", "Work"}));
    QVERIFY(file->Locate("AddrBookName", QVariant("Work")));
    QCOMPARE(file->FieldByName("AddrBookDesc").AsString(), QStringLiteral("Work contacts"));
    // No error box was raised anywhere in the run.
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::nameTypedOnlyWhileInserting()
{
    // The book name can be typed only in Insert state: it is read-only while browsing, after
    // Cancel, in Edit state, and again once the new book is posted.
    OpenWindow();
    QVERIFY(books->Edit1->isReadOnly());
    books->BindNavigator1->Click(Navigator::Insert);
    QVERIFY(!books->Edit1->isReadOnly());
    books->BindNavigator1->Click(Navigator::Cancel);
    QVERIFY(books->Edit1->isReadOnly());
    books->BindNavigator1->Click(Navigator::Edit);
    QCOMPARE(books->ClientDataSet0.State(), DataSetState::Edit);
    QVERIFY(books->Edit1->isReadOnly());
    books->BindNavigator1->Click(Navigator::Cancel);
    books->BindNavigator1->Click(Navigator::Insert);
    // Set on the field rather than typed, since only the read-only state after Post is checked
    // here.
    books->ClientDataSet0.FieldByName("AddrBookName").SetAsString("Club");
    books->BindNavigator1->Click(Navigator::Post);
    QVERIFY(books->Edit1->isReadOnly());
}

void TestAddrBook::gridColumnsAndHelp()
{
    // Only three fields of the book table are visible in the grid, each with a fixed header and
    // width; every other column has width 0.
    OpenWindow();
    TableGrid *grid = books->StringGrid1;
    using B = layouts::AddrBookField;
    // B values are field positions in the book layout, matched against the loop index c.
    const QHash<int, QPair<QString, int>> shown = {
        {B::AddrBookName, {"Book Name", 100}}, {B::AddrBookDesc, {"Description", 150}}, {B::DateUpdated, {"Date Updated", 100}}};
    for (int c = 0; c < books->ClientDataSet0.FieldCount(); ++c) {
        if (shown.contains(c)) {
            QCOMPARE(grid->ColumnWidth(c), shown[c].second);
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), shown[c].first);
        } else {
            QCOMPARE(grid->ColumnWidth(c), 0);
        }
    }
    QVERIFY(!w->FRMBOOK_FLG);
    // The help button opens the main window's shared help window, which is closed again before
    // cleanup.
    QTest::mouseClick(books->HelpBtn, Qt::LeftButton);
    // The address-book topic, and the flag served only this request.
    QVERIFY(w->HelpWin1()->isVisible());
    QCOMPARE(w->HelpWin1()->Topic(), 2);
    QVERIFY(!w->FRMBOOK_FLG);
    w->HelpWin1()->close();
}

void TestAddrBook::deleteBook_data()
{
    // Columns: the book to delete, whether it gets a contact, the answer to the delete question,
    // and whether the book must be gone afterwards. A book holding contacts is refused with a
    // warning and no question; an empty one is deleted only on yes, *DEFAULT included when another
    // book is left.
    QTest::addColumn<QString>("book");
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("deleted");
    // clang-format off
    QTest::newRow("holds contacts, another book shown") << "Family" << true << true << false;
    QTest::newRow("holds contacts, blanks in the name") << " Family " << true << true << false;
    QTest::newRow("empty *DEFAULT, another book left") << "*DEFAULT" << false << true << true;
    QTest::newRow("empty book, no") << "Family" << false << false << false;
    QTest::newRow("empty book, yes") << "Family" << false << true << true;
    // clang-format on
}

void TestAddrBook::deleteBook()
{
    QFETCH(QString, book);
    QFETCH(bool, withContacts);
    QFETCH(bool, answer);
    QFETCH(bool, deleted);

    // *DEFAULT exists at start, so its row adds Work instead, leaving another book after the
    // deletion.
    AddBook(book == "*DEFAULT" ? QStringLiteral("Work") : book);
    // A book that differs only by its blanks holds no contact.
    if (book == " Family ")
        AddBook("Family");
    // The contact goes into the exact name, blanks included, so the " Family " row is refused
    // while the plain Family beside it stays empty.
    if (withContacts)
        AddContactIn(book, "Member");
    // Adding contacts left *DEFAULT shown, so in every row but the *DEFAULT one the deleted book
    // is not the one the main window shows.
    QCOMPARE(w->SCBOOKID, QStringLiteral("*DEFAULT"));
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    const int before = t.RecordCount();
    QVERIFY(t.Locate("AddrBookName", QVariant(book)));
    // A question is answered only where one is expected; with contacts the warning comes instead
    // and no question is asked.
    if (!withContacts)
        fixture::Scripted().AnswerQuestion(answer);
    QTest::mouseClick(books->DeleteBtn, Qt::LeftButton);

    QCOMPARE(fixture::Scripted().warnings,
             withContacts ? QStringList{"Contacts Present in Address Book. Cannot Delete Address Book"} : QStringList{});
    // The question ends with the name as stored, e.g. "Do You want to Delete - Family".
    QCOMPARE(fixture::Scripted().questions,
             withContacts ? QStringList{} : QStringList{QStringLiteral("Do You want to Delete - ") + book});
    // The table loses one record only when the book is deleted.
    QCOMPARE(t.RecordCount(), deleted ? before - 1 : before);
    books->close();
    // Selector and file are checked after close, when the window hands its books back.
    QCOMPARE(SelectorItems().contains(book), !deleted);
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(file->Locate("AddrBookName", QVariant(book)), !deleted);

    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::deletingTheShownBook_data()
{
    // others are added before the window opens, shown is chosen in the main window, and then is
    // the book the main window must show right after the deletion.
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("then");
    // clang-format off
    QTest::newRow("a book chosen") << QStringList{"Family"} << "Family" << "*DEFAULT";
    QTest::newRow("*DEFAULT, another book left") << QStringList{"Work", "Club"} << "*DEFAULT" << "Club";
    // Deleting the only book leaves a *DEFAULT again, made anew with another ID.
    QTest::newRow("*DEFAULT, the only book") << QStringList{} << "*DEFAULT" << "*DEFAULT";
    // clang-format on
}

void TestAddrBook::deletingTheShownBook()
{
    QFETCH(QStringList, others);
    QFETCH(QString, shown);
    QFETCH(QString, then);
    for (const QString &b : others)
        AddBook(b);
    w->CMBADDRBOOK->setCurrentIndex(w->CMBADDRBOOK->findText(shown));
    QCOMPARE(w->SCBOOKID, shown);
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    QVERIFY(t.Locate("AddrBookName", QVariant(shown)));
    // Kept to tell a recreated *DEFAULT from the deleted one.
    const int id = t.FieldByName("ID").AsInteger();
    // Yes to the delete question; the shown book holds no contacts here.
    fixture::Scripted().AnswerQuestion(true);
    QTest::mouseClick(books->DeleteBtn, Qt::LeftButton);

    // At once, with the window still open: the page shows a book that exists.
    QCOMPARE(w->SCBOOKID, then);
    // The contacts filter already names the new book, e.g. [ADBookid] = 'Club' for the second row,
    // so the page lists only that book's contacts.
    QCOMPARE(w->ClientDataSet1.Filter(), QStringLiteral("[ADBookid] = '%1'").arg(then));
    QVERIFY(w->ClientDataSet0.Locate("AddrBookName", QVariant(then)));
    if (then == shown)
        QVERIFY(w->ClientDataSet0.FieldByName("ID").AsInteger() != id);   // made anew
    QCOMPARE(w->CMBADDRBOOK->currentText(), then);
    // A new contact goes into that book.
    TClientTable &contacts = w->ClientDataSet1;
    contacts.Append();
    contacts.FieldByName("LastName").SetAsString("Newcomer");
    contacts.Post();
    QCOMPARE(contacts.FieldByName("ADBookid").AsString(), then);
    books->close();
    // Closing the window keeps the book chosen at the deletion.
    QCOMPARE(w->CMBADDRBOOK->currentText(), then);
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QVERIFY(file->Locate("AddrBookName", QVariant(then)));
    // Worked per row: Family deleted leaves *DEFAULT, 1 = 1 + 0; *DEFAULT deleted leaves Work and
    // Club, 2 = 2 + 0; the only *DEFAULT comes back, 1 = 0 + 1.
    QCOMPARE(file->RecordCount(), others.size() + (then == shown ? 1 : 0));
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::goneBookAtStartFallsBack()
{
    // Work gets a contact so the fallback at the next start can be seen to bring its contacts.
    AddBook("Work");
    AddContactIn("Work", "Worker");
    OpenWindow();
    // *DEFAULT is empty and Work is left, so deleting it needs only the yes answer.
    QVERIFY(books->ClientDataSet0.Locate("AddrBookName", QVariant("*DEFAULT")));
    fixture::Scripted().AnswerQuestion(true);
    QTest::mouseClick(books->DeleteBtn, Qt::LeftButton);
    books->close();
    // books still points into the stopped window and is not used again in this case.
    Stop(w);

    // The next start has no "*DEFAULT": it shows the book that is left, with its contacts.
    w = Start();
    QCOMPARE(w->SCBOOKID, QStringLiteral("Work"));
    QCOMPARE(w->CMBADDRBOOK->currentText(), QStringLiteral("Work"));
    QCOMPARE(Column(w->ClientDataSet1, "LastName"), QStringList{"Worker"});
    QCOMPARE(SelectorItems(), QStringList{"Work"});
}

void TestAddrBook::bookNeedsAFreeName_data()
{
    // Names refused on Post: empty and all-blank names give the same message, a name already taken
    // gives a message quoting it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("no name") << "" << "The address book needs a name. Type one under \"Address Book Name:\".";
    QTest::newRow("only blanks") << "   " << "The address book needs a name. Type one under \"Address Book Name:\".";
    // clang-format on
    // clang-format off
    QTest::newRow("another book's name")
        << "Family" << "An address book named \"Family\" exists already. Please give this one another name.";
    // clang-format on
}

void TestAddrBook::bookNeedsAFreeName()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // Family exists first so the third row's name is taken.
    AddBook("Family");
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    books->BindNavigator1->Click(Navigator::Insert);
    QTRY_VERIFY(books->Edit1->hasFocus());
    QTest::keyClicks(books->Edit1, name);
    books->Edit2->setFocus();
    QTest::keyClicks(books->Edit2, "Described");
    books->BindNavigator1->Click(Navigator::Post);
    QCOMPARE(fixture::Scripted().errors, QStringList{error});
    // A refused Post leaves the record in Insert with the name field editable, so the name can be
    // corrected without retyping the description.
    QCOMPARE(t.State(), DataSetState::Insert);
    QVERIFY(!books->Edit1->isReadOnly());
    // Cleared so the second Post is checked on its own.
    fixture::Scripted().errors.clear();
    // Named anew, it is stored.
    books->Edit1->setFocus();
    // selectAll makes the typed name replace whatever the row typed.
    books->Edit1->selectAll();
    QTest::keyClicks(books->Edit1, "Friends");
    books->BindNavigator1->Click(Navigator::Post);
    QCOMPARE(t.State(), DataSetState::Browse);
    QVERIFY(fixture::Scripted().errors.isEmpty());
    books->close();
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Family", "Friends"}));
}

void TestAddrBook::iconFollowsTheCurrentBook()
{
    // Two extra books, so Next from Alpha lands on Beta.
    AddBook("Alpha");
    AddBook("Beta");
    // A small solid-colour bitmap saved into the data folder as the file the scripted open dialog
    // returns; pixel (3,3) later identifies it.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QRgb(0xFF00AA00));
    const QString iconFile = folder->File("book.bmp");
    QVERIFY(icon.save(iconFile));

    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    QVERIFY(t.Locate("AddrBookName", QVariant("Alpha")));
    fixture::Scripted().AnswerOpenFile(iconFile);
    QTest::mouseClick(books->OpenBtn, Qt::LeftButton);
    // One open dialog, limited to the picture types in the filter string shown.
    QCOMPARE(fixture::Scripted().openAsks.size(), 1);
    QCOMPARE(fixture::Scripted().openAsks[0].filter,
             QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf"));
    QVERIFY(!t.FieldByName("AddrBookIcon").IsNull());
    // Loading a picture puts the current book into Edit state.
    QCOMPARE(t.State(), DataSetState::Edit);

    // Another book shows its own (no) icon and is posted without Alpha's.
    books->BindNavigator1->Click(Navigator::Next);
    QCOMPARE(t.FieldByName("AddrBookName").AsString(), QStringLiteral("Beta"));
    // Beta shows no picture, so the loaded one belongs to Alpha alone.
    QCOMPARE(books->Image1->PictureSource(), TPictureControl::Source::Nothing);
    books->BindNavigator1->Click(Navigator::Edit);
    t.FieldByName("AddrBookDesc").SetAsString("Second book");
    books->BindNavigator1->Click(Navigator::Post);
    // Posting Beta stores no icon for it.
    QVERIFY(t.FieldByName("AddrBookIcon").IsNull());

    books->BindNavigator1->Click(Navigator::Prior);
    // Back on Alpha the picture comes from the record and has the saved pixel.
    QCOMPARE(books->Image1->PictureSource(), TPictureControl::Source::Record);
    QCOMPARE(books->Image1->Picture().pixel(3, 3), QRgb(0xFF00AA00));
    books->close();

    // On disk Alpha keeps its icon, Beta has none but its new description, and *DEFAULT never got
    // one.
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QVERIFY(file->Locate("AddrBookName", QVariant("Alpha")));
    QCOMPARE(file->FieldByName("AddrBookIcon").AsImage().pixel(3, 3), QRgb(0xFF00AA00));
    QVERIFY(file->Locate("AddrBookName", QVariant("Beta")));
    QVERIFY(file->FieldByName("AddrBookIcon").IsNull());
    QCOMPARE(file->FieldByName("AddrBookDesc").AsString(), QStringLiteral("Second book"));
    QVERIFY(file->Locate("AddrBookName", QVariant("*DEFAULT")));
    QVERIFY(file->FieldByName("AddrBookIcon").IsNull());
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::bookSavedMeanwhileSurvivesTheClose()
{
    // One book is posted in the window and another merged into the main window's table while the
    // window is open; closing must keep both.
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    books->BindNavigator1->Click(Navigator::Insert);
    t.FieldByName("AddrBookName").SetAsString("Mine");
    books->BindNavigator1->Click(Navigator::Post);

    // A merge into the main window's book table while the window is open.
    TClientTable &main = w->ClientDataSet0;
    main.Append();
    main.FieldByName("AddrBookName").SetAsString("Merged");
    main.Post();
    main.SaveToFile();
    // Three records (*DEFAULT, Mine, Merged) show the window's table sees the merge at once.
    QCOMPARE(t.RecordCount(), 3);

    books->close();
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    // Sorted by name so the comparison does not depend on record order in the file.
    file->SetIndexFieldNames("AddrBookName");
    QCOMPARE(Column(*file, "AddrBookName"), (QStringList{"*DEFAULT", "Merged", "Mine"}));
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Merged", "Mine"}));

    // And at the next start.
    Stop(w);
    // A restart reads the books from file, so all three must have been saved.
    w = Start();
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Merged", "Mine"}));
}

// A new book without a name is said once when the window closes: the user goes back with
// the text kept, or closes and the book is dropped.
void TestAddrBook::closingWithAnUnnamedNewBook()
{
    // The new book is left unnamed: only the description is typed.
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    books->BindNavigator1->Click(Navigator::Insert);
    books->Edit2->setFocus();
    QTRY_VERIFY(books->Edit2->hasFocus());
    QTest::keyClicks(books->Edit2, "Family and friends");
    const QString said = QStringLiteral("The address book needs a name. Type one under \"Address Book Name:\".\n\n"
                                        "Go back to finish it, or close the window and drop the new address book.");
    fixture::Scripted().AnswerQuestion(true);   // "Go Back"
    // Closing is held up once because the book has no name; the single question offers going back
    // or dropping the book.
    QTest::mouseClick(books->CloseBtn, Qt::LeftButton);
    QCOMPARE(fixture::Scripted().questions, QStringList{said});
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QVERIFY(books->isVisible());
    QCOMPARE(t.State(), DataSetState::Insert);
    // Going back keeps the record in Insert with its description and moves focus to the name
    // field.
    QCOMPARE(books->Edit2->text(), QStringLiteral("Family and friends"));
    QVERIFY(!books->Edit1->isReadOnly());
    QTRY_VERIFY(books->Edit1->hasFocus());

    // Cleared so the second close can be shown to ask exactly once more.
    fixture::Scripted().questions.clear();
    fixture::Scripted().AnswerQuestion(false);   // "Close Anyway"
    // Closing the window directly, not through its button, asks the same question.
    books->close();
    QCOMPARE(fixture::Scripted().questions, QStringList{said});
    QVERIFY(fixture::Scripted().errors.isEmpty());
    QVERIFY(!books->isVisible());
    // The dropped book reaches neither the selector nor the file.
    QCOMPARE(SelectorItems(), QStringList{"*DEFAULT"});
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(Column(*file, "AddrBookName"), QStringList{"*DEFAULT"});

    // Named, the next one is stored by the close without a word.
    OpenWindow();
    fixture::Scripted().questions.clear();
    books->BindNavigator1->Click(Navigator::Insert);
    QTRY_VERIFY(books->Edit1->hasFocus());
    QTest::keyClicks(books->Edit1, "Family");
    // A named new book is posted by the close itself, with no question.
    books->close();
    QVERIFY(fixture::Scripted().questions.isEmpty());
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Family"}));
}

LARKDEX_TEST_MAIN(TestAddrBook)
#include "tst_addrbook.moc"
