// The address-book window over the real main window: its table, rules, icon, deletion
// guard and what its closing hands back to the main window.

#include "fixture/Fixture.h"
#include "MainWindowFixture.h"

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

class TestAddrBook : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newBookListedAfterClose();
    void nameTypedOnlyWhileInserting();
    void gridColumnsAndHelp();
    void deleteBook_data();
    void deleteBook();
    void iconFollowsTheCurrentBook();
    void bookSavedMeanwhileSurvivesTheClose();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void OpenWindow();
    void AddBook(const QString &name);
    void AddContactIn(const QString &book, const QString &last);
    QStringList SelectorItems() const;
    std::unique_ptr<fixture::TempDataFolder> folder;
    std::unique_ptr<TLark1> w;
    TAddrBook1 *books = nullptr;
};

void TestAddrBook::init()
{
    fixture::Scripted().Reset();
    folder = std::make_unique<fixture::TempDataFolder>();
    w = Start();
    w->CreateSecondaryWindows();
    books = w->AddrBook1;
}

void TestAddrBook::cleanup()
{
    books = nullptr;
    Stop(w);
    folder.reset();
    QVERIFY2(fixture::Scripted().UnusedAnswers().isEmpty(), qPrintable(fixture::Scripted().UnusedAnswers().join(", ")));
}

void TestAddrBook::OpenWindow()
{
    QTest::mouseClick(w->AdBookBtn, Qt::LeftButton);
    QVERIFY(books->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(books));
}

void TestAddrBook::AddBook(const QString &name)
{
    TClientTable &t = w->ClientDataSet0;
    t.Append();
    t.FieldByName("AddrBookName").SetAsString(name);
    t.Post();
    t.SaveToFile();
    w->LoadAddressBooks();
}

void TestAddrBook::AddContactIn(const QString &book, const QString &last)
{
    w->CMBADDRBOOK->setCurrentIndex(w->CMBADDRBOOK->findText(book, Qt::MatchExactly | Qt::MatchCaseSensitive));
    QCOMPARE(w->SCBOOKID, book);
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString(last);
    t.Post();
    w->CMBADDRBOOK->setCurrentIndex(w->CMBADDRBOOK->findText("*DEFAULT"));
}

QStringList TestAddrBook::SelectorItems() const
{
    QStringList out;
    for (int i = 0; i < w->CMBADDRBOOK->count(); ++i)
        out << w->CMBADDRBOOK->itemText(i);
    return out;
}

void TestAddrBook::newBookListedAfterClose()
{
    OpenWindow();
    QCOMPARE(books->ClientDataSet0.State(), DataSetState::Browse);
    QCOMPARE(books->ClientDataSet0.RecordCount(), 1);
    books->BindNavigator1->Click(Navigator::Insert);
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
    QCOMPARE(w->CMBADDRBOOK->currentIndex(), -1);
    QCOMPARE(w->SCBOOKID, QStringLiteral("*DEFAULT"));
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(Column(*file, "AddrBookName"), (QStringList{"*DEFAULT", "Work"}));
    QVERIFY(file->Locate("AddrBookName", QVariant("Work")));
    QCOMPARE(file->FieldByName("AddrBookDesc").AsString(), QStringLiteral("Work contacts"));
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::nameTypedOnlyWhileInserting()
{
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
    books->ClientDataSet0.FieldByName("AddrBookName").SetAsString("Club");
    books->BindNavigator1->Click(Navigator::Post);
    QVERIFY(books->Edit1->isReadOnly());
}

void TestAddrBook::gridColumnsAndHelp()
{
    OpenWindow();
    TableGrid *grid = books->StringGrid1;
    const QHash<int, QPair<QString, int>> shown = {{1, {"Book Name", 100}}, {2, {"Description", 150}},
                                                   {6, {"Date Updated", 100}}};
    for (int c = 0; c < books->ClientDataSet0.FieldCount(); ++c) {
        if (shown.contains(c)) {
            QCOMPARE(grid->ColumnWidth(c), shown[c].second);
            QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), shown[c].first);
        } else {
            QCOMPARE(grid->ColumnWidth(c), 0);
        }
    }
    QVERIFY(!w->FRMBOOK_FLG);
    QTest::mouseClick(books->HelpBtn, Qt::LeftButton);
    // The address-book topic, and the flag served only this request.
    QVERIFY(w->HelpWin1->isVisible());
    QCOMPARE(w->HelpWin1->Topic(), 2);
    QVERIFY(!w->FRMBOOK_FLG);
    w->HelpWin1->close();
}

void TestAddrBook::deleteBook_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<bool>("withContacts");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("holds contacts, another book shown") << "Family" << true << true << false;
    QTest::newRow("holds contacts, blanks in the name") << " Family " << true << true << false;
    QTest::newRow("empty *DEFAULT, yes") << "*DEFAULT" << false << true << true;
    QTest::newRow("empty book, no") << "Family" << false << false << false;
    QTest::newRow("empty book, yes") << "Family" << false << true << true;
}

void TestAddrBook::deleteBook()
{
    QFETCH(QString, book);
    QFETCH(bool, withContacts);
    QFETCH(bool, answer);
    QFETCH(bool, deleted);

    if (book != "*DEFAULT")
        AddBook(book);
    // A book that differs only by its blanks holds no contact.
    if (book == " Family ")
        AddBook("Family");
    if (withContacts)
        AddContactIn(book, "Member");
    QCOMPARE(w->SCBOOKID, QStringLiteral("*DEFAULT"));
    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    const int before = t.RecordCount();
    QVERIFY(t.Locate("AddrBookName", QVariant(book)));
    if (!withContacts)
        fixture::Scripted().AnswerQuestion(answer);
    QTest::mouseClick(books->DeleteBtn, Qt::LeftButton);

    QCOMPARE(fixture::Scripted().warnings,
             withContacts ? QStringList{"Contacts Present in Address Book. Cannot Delete Address Book"} : QStringList{});
    QCOMPARE(fixture::Scripted().questions,
             withContacts ? QStringList{} : QStringList{QStringLiteral("Do You want to Delete - ") + book});
    QCOMPARE(t.RecordCount(), deleted ? before - 1 : before);
    books->close();
    QCOMPARE(SelectorItems().contains(book), !deleted);
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    QCOMPARE(file->Locate("AddrBookName", QVariant(book)), !deleted);

    if (book == "*DEFAULT" && deleted) {
        // No book left: the window opens without a record, the name read-only until Insert.
        QCOMPARE(file->RecordCount(), 0);
        OpenWindow();
        QCOMPARE(t.RecordCount(), 0);
        QCOMPARE(t.State(), DataSetState::Browse);
        QVERIFY(books->Edit1->isReadOnly());
        books->BindNavigator1->Click(Navigator::Insert);
        QVERIFY(!books->Edit1->isReadOnly());
        books->BindNavigator1->Click(Navigator::Cancel);
        books->close();
    }
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestAddrBook::iconFollowsTheCurrentBook()
{
    AddBook("Alpha");
    AddBook("Beta");
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QRgb(0xFF00AA00));
    const QString iconFile = folder->File("book.bmp");
    QVERIFY(icon.save(iconFile));

    OpenWindow();
    TClientTable &t = books->ClientDataSet0;
    QVERIFY(t.Locate("AddrBookName", QVariant("Alpha")));
    fixture::Scripted().AnswerOpenFile(iconFile);
    QTest::mouseClick(books->OpenBtn, Qt::LeftButton);
    QCOMPARE(fixture::Scripted().openAsks.size(), 1);
    QCOMPARE(fixture::Scripted().openAsks[0].filter,
             QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf"));
    QVERIFY(!t.FieldByName("AddrBookIcon").IsNull());
    QCOMPARE(t.State(), DataSetState::Edit);

    // Another book shows its own (no) icon and is posted without Alpha's.
    books->BindNavigator1->Click(Navigator::Next);
    QCOMPARE(t.FieldByName("AddrBookName").AsString(), QStringLiteral("Beta"));
    QCOMPARE(books->Image1->PictureSource(), TPictureControl::Source::Nothing);
    books->BindNavigator1->Click(Navigator::Edit);
    t.FieldByName("AddrBookDesc").SetAsString("Second book");
    books->BindNavigator1->Click(Navigator::Post);
    QVERIFY(t.FieldByName("AddrBookIcon").IsNull());

    books->BindNavigator1->Click(Navigator::Prior);
    QCOMPARE(books->Image1->PictureSource(), TPictureControl::Source::Record);
    QCOMPARE(books->Image1->Picture().pixel(3, 3), QRgb(0xFF00AA00));
    books->close();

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
    QCOMPARE(t.RecordCount(), 3);

    books->close();
    FileCopy file(Path("AddrBook.cds"), layouts::AddrBooks());
    file->SetIndexFieldNames("AddrBookName");
    QCOMPARE(Column(*file, "AddrBookName"), (QStringList{"*DEFAULT", "Merged", "Mine"}));
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Merged", "Mine"}));

    // And at the next start.
    Stop(w);
    w = Start();
    QCOMPARE(SelectorItems(), (QStringList{"*DEFAULT", "Merged", "Mine"}));
}

LARKDEX_TEST_MAIN(TestAddrBook)
#include "tst_addrbook.moc"
