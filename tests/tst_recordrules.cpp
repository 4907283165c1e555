// Record rules and "Save" on the pages of the real main window.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/PictureControl.h"
#include "pages/SchedulePage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainfixture;

class TestRecordRules : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typeThenSaveWithoutLeavingTheField_data();
    void typeThenSaveWithoutLeavingTheField();
    void newContactDefaults();
    void newNoteAndLetterDefaults();
    void newScheduleItemTakesTheColourFields();
    void requiredFieldMissingLeavesFileUnchanged_data();
    void requiredFieldMissingLeavesFileUnchanged();
    void contactPostedAgainKeepsOneTreeEntry();
    void pictureFollowsTheRecord();
    void notePlaceholderIsNeverStored();
    void showingARecordWritesNothing();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void ShowPage(const char *name);
    void ClickSave();
    QString PictureFile(QRgb colour);
    std::unique_ptr<TLark1> w;
};

// Each case starts from a fresh fixture and a newly started main window, so records, counters and
// scripted answers from one case never reach the next.
void TestRecordRules::init()
{
    BeginCase();
    w = Start();
}

// The window is stopped before the case ends, the reverse of the order used in init.
void TestRecordRules::cleanup()
{
    Stop(w);
    EndCase();
}

// Finds the tab control and the page by their object names, so the name must be a page's object
// name such as "TabNotes".
void TestRecordRules::ShowPage(const char *name)
{
    auto *tabs = w->findChild<QTabWidget *>("TabControl1");
    tabs->setCurrentWidget(tabs->findChild<QWidget *>(name));
}

// Clicks the toolbar's Save button with a real mouse event, so whatever the button's click handler
// does runs as it would for a user.
void TestRecordRules::ClickSave()
{
    auto *save = w->findChild<QToolButton *>("TSaveBtn");
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton);
}

// Writes a 40 by 30 image filled with one colour into the test folder and returns its path.
QString TestRecordRules::PictureFile(QRgb colour)
{
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(colour);
    // The colour is written as eight hex digits, so 0xFF0000FF gives "picff0000ff.png" and each
    // colour gets its own file.
    const QString path = folder->File(QStringLiteral("pic%1.png").arg(colour, 8, 16));
    img.save(path);
    return path;
}

// Each row names a page, the control to type into, the file Save writes, the field expected to
// hold the text, and whether a record is appended first.
void TestRecordRules::typeThenSaveWithoutLeavingTheField_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("append");
    // clang-format off
    QTest::newRow("contact last name") << "TabAddress" << "Edit1" << "Addresses.cds" << "LastName" << true;
    QTest::newRow("contact last name, empty table") << "TabAddress" << "Edit1" << "Addresses.cds" << "LastName" << false;
    QTest::newRow("contact comments") << "TabAddress" << "Memo1" << "Addresses.cds" << "Comments" << true;
    QTest::newRow("note name") << "TabNotes" << "Edit12" << "Notes.cds" << "NoteName" << false;
    QTest::newRow("note text") << "TabNotes" << "Memo3" << "Notes.cds" << "Note" << true;
    QTest::newRow("letter name") << "TabLetters" << "Edit42" << "Letters.cds" << "LetterName" << true;
    QTest::newRow("letter name, empty table") << "TabLetters" << "Edit42" << "Letters.cds" << "LetterName" << false;
    QTest::newRow("letter body") << "TabLetters" << "Memo2" << "Letters.cds" << "LetterBody" << true;
    // clang-format on
}

// Text is typed into a control and Save is clicked while that control still has focus, and the
// saved file must then hold exactly one record with that text in the row's field.
void TestRecordRules::typeThenSaveWithoutLeavingTheField()
{
    QFETCH(QString, page);
    QFETCH(QString, control);
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(bool, append);

    ShowPage(page.toLatin1());
    // The page picks the table: TabAddress uses ClientDataSet1, TabNotes uses ClientDataSet3, and
    // any other page, here only TabLetters, uses ClientDataSet10.
    TClientTable &table = page == "TabAddress" ? w->ClientDataSet1 : page == "TabNotes" ? w->ClientDataSet3 : w->ClientDataSet10;
    // Rows with append set to false type straight into a page whose table has no record, and Save
    // must still store one.
    if (append)
        table.Append();   // what the toolbar's "Add" does
    QWidget *c = w->findChild<QWidget *>(control);
    QVERIFY(c);
    // Focus arrives through events, so the check retries until the control really has it.
    c->setFocus();
    QTRY_VERIFY(c->hasFocus());
    // Line edits may already hold a default such as a new note's or letter's name; selecting all
    // makes the typed text replace it.
    if (auto *e = qobject_cast<QLineEdit *>(c))
        e->selectAll();
    QTest::keyClicks(c, "Typed Text");
    ClickSave();

    // The file is read back with the table's own field definitions, which checks what reached disk
    // and not only the open table.
    FileCopy copy(Path(file), table.FieldDefs);
    QVERIFY(copy.Exists());
    QCOMPARE(copy->RecordCount(), 1);
    copy->First();
    QCOMPARE(copy->FieldByName(field).AsString(), QStringLiteral("Typed Text"));
}

// Appending a contact fills defaults that the table and the salutation combo both show, and
// posting it fills further fields, raises the window's counter and adds a tree entry.
void TestRecordRules::newContactDefaults()
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    QCOMPARE(t.FieldByName("Salutation").AsString(), QStringLiteral("Mr."));
    QCOMPARE(w->Contacts->CMBSALT->currentText(), QStringLiteral("Mr."));
    QCOMPARE(t.FieldByName("ADType").AsString(), QStringLiteral("Friend"));
    QVERIFY(!t.Modified());   // what the rule writes is no change
    t.FieldByName("LastName").SetAsString("Baker");
    t.FieldByName("FirstName").SetAsString("Ann");
    // The counter is read before Post so the check below shows that one post raises it by exactly
    // one.
    const int counter = w->WKCOUNTER;
    t.Post();
    QCOMPARE(t.FieldByName("ADBookid").AsString(), QStringLiteral("*DEFAULT"));
    QVERIFY(!t.FieldByName("LastUpdated").AsString().isEmpty());
    QVERIFY(t.FieldByName("Picture").IsNull());
    QVERIFY(t.FieldByName("DateCreated").IsNull());
    QCOMPARE(w->WKCOUNTER, counter + 1);
    QVERIFY(w->ADDRESSUPD_FLG);
    TShareListModel *tree = w->Share->ContactEntries;
    QCOMPARE(tree->Count(), 1);
    // The entry text is built from the last name, first name and, as the later test shows, the
    // phone; with no phone it ends as shown here.
    QCOMPARE(tree->Text(0), QStringLiteral("   Baker - Ann -  "));
    // The entry's tag holds the record's ID, which links it back to the contact.
    QCOMPARE(tree->Tag(0), t.FieldByName("ID").AsInteger());
}

void TestRecordRules::newNoteAndLetterDefaults()
{
    TClientTable &notes = w->ClientDataSet3;
    notes.Append();
    QCOMPARE(notes.FieldByName("NoteName").AsString(), QStringLiteral("New Note"));
    QVERIFY(!notes.FieldByName("LastUpdated").AsString().isEmpty());

    // Three contact posts number the next letter 4.
    TClientTable &c = w->ClientDataSet1;
    // A fresh window's counter reaches 4 after three posts, and the next letter takes that number.
    for (const char *name : {"A", "B", "C"}) {
        c.Append();
        c.FieldByName("LastName").SetAsString(name);
        c.Post();
    }
    QCOMPARE(w->WKCOUNTER, 4);
    TClientTable &letters = w->ClientDataSet10;
    // The greeting combo is moved off index 0 first, so the check after Append shows that Append
    // resets it and the other letter combos to 0.
    w->Letters->CMBGRTCLN->setCurrentIndex(2);
    letters.Append();
    QCOMPARE(letters.FieldByName("LetterName").AsString(), QStringLiteral("New Letter4"));
    QCOMPARE(letters.FieldByName("LetterDesc").AsString(), QStringLiteral("New Letter 4 Description"));
    QVERIFY(!letters.FieldByName("DateCreated").AsString().isEmpty());
    QCOMPARE(w->Letters->CMBGRTCLN->currentIndex(), 0);
    QCOMPARE(w->Letters->CMBSALTNFMT->currentIndex(), 0);
    QCOMPARE(w->Letters->CMBSALPNC->currentIndex(), 0);
    QCOMPARE(w->Letters->CMBCLOSE->currentIndex(), 0);
    letters.Post();
    QVERIFY(letters.FieldByName("LastUpdated").AsDateTime().isValid());
}

void TestRecordRules::newScheduleItemTakesTheColourFields()
{
    // The scripted colour answer is what Edit36Click receives when it asks for a colour; the new
    // schedule item copies it into TitleBkClr, and its other colour fields must hold the values
    // below.
    fixture::Scripted().AnswerColor(QColor::fromRgba(0xFFFF0000));
    w->Edit36Click();
    TClientTable &t = w->ClientDataSet2;
    t.Append();
    QCOMPARE(t.FieldByName("TitleBkClr").AsLargeInt(), qint64(0xFFFF0000));
    QCOMPARE(t.FieldByName("TitleFntClr").AsLargeInt(), qint64(4294967295));
    QCOMPARE(t.FieldByName("SchdBkClr").AsLargeInt(), qint64(4278190080));
    QCOMPARE(t.FieldByName("SchdFntClr").AsLargeInt(), qint64(4294967295));
}

void TestRecordRules::requiredFieldMissingLeavesFileUnchanged_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("nameControl");
    // clang-format off
    QTest::newRow("notes") << "TabNotes" << "Edit12";
    QTest::newRow("letters") << "TabLetters" << "Edit42";
    // clang-format on
}

// A record without its required name must fail to save, report exactly one error, leave the file
// byte for byte as it was, and stay in Insert so it can still be corrected.
void TestRecordRules::requiredFieldMissingLeavesFileUnchanged()
{
    QFETCH(QString, page);
    QFETCH(QString, nameControl);
    ShowPage(page.toLatin1());
    const bool notes = page == "TabNotes";
    TClientTable &t = notes ? w->ClientDataSet3 : w->ClientDataSet10;
    const QString file = Path(notes ? "Notes.cds" : "Letters.cds");
    t.Append();
    // The first new record keeps its default name, so this Save succeeds and gives the file bytes
    // to compare against later.
    ClickSave();   // the named new record is stored
    const QByteArray before = FileBytes(file);
    QVERIFY(!before.isEmpty());

    t.Append();
    auto *name = w->findChild<QLineEdit *>(nameControl);
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    name->selectAll();
    // Selecting all and pressing Delete clears the name through the control, the way a user would,
    // before Save is tried.
    QTest::keyClick(name, Qt::Key_Delete);
    ClickSave();
    QCOMPARE(fixture::Scripted().errors.size(), 1);
    QCOMPARE(FileBytes(file), before);
    QCOMPARE(t.State(), DataSetState::Insert);
}

// Editing and posting a contact again must update its tree entry in place, not add a second one.
void TestRecordRules::contactPostedAgainKeepsOneTreeEntry()
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString("Young");
    t.FieldByName("FirstName").SetAsString("Pat");
    t.FieldByName("Phone1").SetAsString("555-0101");
    t.Post();
    t.Edit();
    t.FieldByName("FirstName").SetAsString("Patricia");
    t.Post();
    TShareListModel *tree = w->Share->ContactEntries;
    QCOMPARE(tree->Count(), 1);
    QCOMPARE(tree->Text(0), QStringLiteral("   Young - Patricia - 555-0101"));
}

// A picture belongs only to the record it was loaded for, both in the table and in the saved file,
// even when another record has the same last name.
void TestRecordRules::pictureFollowsTheRecord()
{
    TClientTable &t = w->ClientDataSet1;
    TPictureControl *photo = w->Contacts->ImageControl1;
    t.Append();
    t.FieldByName("LastName").SetAsString("Same");
    t.FieldByName("FirstName").SetAsString("A");
    photo->LoadFromFile(PictureFile(0xFF0000FF));
    ClickSave();
    QVERIFY(!t.FieldByName("Picture").IsNull());
    QCOMPARE(t.FieldByName("Picture").AsImage().pixel(0, 0), QRgb(0xFF0000FF));

    // Save again on the browsing record with its picture shown: no error, file written.
    QCOMPARE(t.State(), DataSetState::Browse);
    ClickSave();
    QCOMPARE(fixture::Scripted().errors.size(), 0);

    // A neighbour with the same last name gets no picture, through several posts.
    t.Append();
    // Right after Append the control shows nothing, so the earlier contact's picture cannot be
    // saved with the new one.
    QCOMPARE(photo->PictureSource(), TPictureControl::Source::Nothing);
    t.FieldByName("LastName").SetAsString("Same");
    t.FieldByName("FirstName").SetAsString("B");
    ClickSave();
    QVERIFY(t.FieldByName("Picture").IsNull());
    // Moving between records must show the stored picture for A and hide the control for B.
    QVERIFY(t.Locate("FirstName", QVariant("A")));
    QVERIFY(photo->isVisible());
    QCOMPARE(photo->Picture().pixel(0, 0), QRgb(0xFF0000FF));
    QVERIFY(t.Locate("FirstName", QVariant("B")));
    QVERIFY(!photo->isVisible());
    // A later edit and Save of B must still leave its picture empty.
    t.Edit();
    t.FieldByName("City").SetAsString("Oslo");
    ClickSave();
    QVERIFY(t.FieldByName("Picture").IsNull());

    // The saved file is checked as well, read with the contacts layout, so both records keep their
    // pictures on disk.
    FileCopy copy(Path("Addresses.cds"), layouts::Contacts());
    QVERIFY(copy->Locate("FirstName", QVariant("B")));
    QVERIFY(copy->FieldByName("Picture").IsNull());
    QVERIFY(copy->Locate("FirstName", QVariant("A")));
    QVERIFY(!copy->FieldByName("Picture").IsNull());
}

// A note saved without a loaded picture must leave Picture1 empty, and a loaded picture must be
// stored only with the note it was loaded for.
void TestRecordRules::notePlaceholderIsNeverStored()
{
    ShowPage("TabNotes");
    TClientTable &t = w->ClientDataSet3;
    t.Append();
    ClickSave();
    QVERIFY(t.FieldByName("Picture1").IsNull());
    // A picture loaded for the next note is stored with it, and only there.
    t.Append();
    t.FieldByName("NoteName").SetAsString("With picture");
    w->Notes->Image1->LoadFromFile(PictureFile(0xFF00FF00));
    ClickSave();
    t.Append();
    t.FieldByName("NoteName").SetAsString("Without");
    ClickSave();
    // "Save" leaves the saved note current, which shows no picture.
    QCOMPARE(t.FieldByName("NoteName").AsString(), QStringLiteral("Without"));
    QVERIFY(!w->Notes->Image1->isVisible());
    QVERIFY(t.Locate("NoteName", QVariant("With picture")));
    QVERIFY(!t.FieldByName("Picture1").IsNull());
    QVERIFY(w->Notes->Image1->isVisible());
    QCOMPARE(w->Notes->Image1->Picture().pixel(0, 0), QRgb(0xFF00FF00));
    QVERIFY(t.Locate("NoteName", QVariant("Without")));
    QVERIFY(t.FieldByName("Picture1").IsNull());
    QVERIFY(!w->Notes->Image1->isVisible());
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

// Moving focus through a saved contact's controls without typing must not put the table into Edit
// or write any value.
void TestRecordRules::showingARecordWritesNothing()
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString("Quiet");
    t.FieldByName("FirstName").SetAsString("Q");
    ClickSave();
    t.First();
    QCOMPARE(t.State(), DataSetState::Browse);
    // Entering and leaving fields without typing changes nothing.
    for (const char *name : {"Edit2", "Edit4", "DateEdit1", "Memo1", "CMBTYPE"}) {
        QWidget *c = w->findChild<QWidget *>(name);
        QVERIFY2(c, name);
        c->setFocus();
        QTRY_VERIFY(c->hasFocus());
    }
    // Moving back to Edit1 makes the last control in the list lose focus as well, before the state
    // is checked.
    w->Contacts->Edit1->setFocus();
    QTRY_VERIFY(w->Contacts->Edit1->hasFocus());
    QCOMPARE(t.State(), DataSetState::Browse);
    QVERIFY(t.FieldByName("BirthDate").IsNull());
    QVERIFY(t.FieldByName("Comments").IsNull());
}

LARKDEX_TEST_MAIN(TestRecordRules)
#include "tst_recordrules.moc"
