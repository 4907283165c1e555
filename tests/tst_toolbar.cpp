// Toolbar commands and page switching on the real main window, with the real question
// window answered by clicking its buttons.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/HelpWin.h"
#include "app/QuikStart.h"
#include "app/TextView.h"
#include "app/Toolbar.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "pages/ShareListModel.h"
#include "pages/SharePage.h"
#include "platform/MonthCalendar.h"
#include "printing/PrntPrmpt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainfixture;
using fixture::Find;

namespace {

// The question used when there is no record name to put in it; deleteAsks and deleteOnEmptyTables
// compare against it exactly, spaces included.
const QString kGeneric = QStringLiteral("Do You want to Delete the Current Record  ?");

// What the question window showed and how it was answered.
struct Asked {
    // Set once the modal handler runs, so a case can tell a question appeared at all.
    bool shown = false;
    QString title;
    QString text;
    // True when the No button, CornerButton2, held focus as the window opened.
    bool noHadFocus = false;
    // Guarded pointer: it turns null once the question window is destroyed, which deleteAsks
    // checks.
    QPointer<QWidget> window;
};

}   // namespace

// Each case starts a real main window on a fresh data folder and stops it afterwards; the helpers
// switch pages, click tool buttons, answer the delete question and seed the contacts table.
class TestToolbar : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buttonsAtTheirPlaces_data();
    void buttonsAtTheirPlaces();
    void pageChangeSetsTheToolbar_data();
    void pageChangeSetsTheToolbar();
    void addAndEditFocusAndWrite_data();
    void addAndEditFocusAndWrite();
    void priorAndNextMove();
    void deleteAsks_data();
    void deleteAsks();
    void addThenDeleteKeepsTheEarlierRecord_data();
    void addThenDeleteKeepsTheEarlierRecord();
    void deleteOnEmptyTables();
    void deletedContactLeavesTheLists();
    void menuPopsUpThePageMenu_data();
    void menuPopsUpThePageMenu();
    void printOpensItsTab_data();
    void printOpensItsTab();
    void helpCommandsShowTheHelpWindow_data();
    void helpCommandsShowTheHelpWindow();
    void closeUpWritesIntoItsOwnContact_data();
    void closeUpWritesIntoItsOwnContact();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void ShowPage(const QString &name);
    void ClickTool(const char *name);
    // Clicks "Delete" and answers the question window: "Yes", "No" or "close box".
    Asked DeleteAnswering(const QString &how);
    int AddContact(const QString &last, const QString &first, const QString &comments = QString());
    TClientTable &TableOfPage(const QString &page);
    // The main window under test, created in init and handed to Stop in cleanup.
    std::unique_ptr<TLark1> w;
};

void TestToolbar::init()
{
    BeginCase();
    w = Start(true);
}

void TestToolbar::cleanup()
{
    Stop(w);
    EndCase();
    // Any message left in the scripted log fails the case, so a case that expects an error must
    // clear the log itself, as the deleted close-up case does.
    QVERIFY2(fixture::Scripted().errors.isEmpty(), qPrintable(fixture::Scripted().errors.join(", ")));
}

// Pages are found by object name among the tab control's children.
void TestToolbar::ShowPage(const QString &name) { w->TabControl1->setCurrentWidget(Find<QWidget>(w->TabControl1, name)); }

void TestToolbar::ClickTool(const char *name)
{
    auto *b = Find<QToolButton>(w->ToolBar1, QString::fromLatin1(name));
    // A hidden button is reported by name instead of being clicked.
    QVERIFY2(b->isVisible(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

Asked TestToolbar::DeleteAnswering(const QString &how)
{
    Asked asked;
    // The handler is registered before the click because the question runs modally inside the
    // click and would otherwise block it.
    fixture::WhenModal([&asked, how](QWidget *m) {
        asked.shown = true;
        asked.window = m;
        asked.title = m->windowTitle();
        asked.text = Find<QLabel>(m, "Label1")->text();
        // Focus is read before answering, since clicking a button moves it.
        asked.noHadFocus = m->focusWidget() == Find<QPushButton>(m, "CornerButton2");
        if (how == "Yes")
            fixture::Click(m, "CornerButton1");
        else if (how == "No")
            fixture::Click(m, "CornerButton2");
        else
            m->close();
    });
    ClickTool("TDeleteBtn");
    // Deferred deletes are flushed so a window freed with deleteLater is really gone and
    // asked.window reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return asked;
}

int TestToolbar::AddContact(const QString &last, const QString &first, const QString &comments)
{
    // Writes to the contacts table whatever page is shown.
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    // Empty names are left unset, so a contact added without a first name has a null FirstName.
    if (!last.isEmpty())
        t.FieldByName("LastName").SetAsString(last);
    if (!first.isEmpty())
        t.FieldByName("FirstName").SetAsString(first);
    if (!comments.isEmpty())
        t.FieldByName("Comments").SetAsString(comments);
    t.Post();
    // Saved at once so the FileCopy snapshots in later checks see the record.
    t.SaveToFile();
    // The auto-assigned ID lets a case find the contact again after re-sorting.
    return t.FieldByName("ID").AsInteger();
}

// Maps a page's object name to its table; TabAddress and every other name, TabOptions included,
// fall back to the contacts table.
TClientTable &TestToolbar::TableOfPage(const QString &page)
{
    if (page == "TabNotes")
        return w->ClientDataSet3;
    if (page == "TabLetters")
        return w->ClientDataSet10;
    if (page == "TabSchedule")
        return w->ClientDataSet2;
    return w->ClientDataSet1;
}

// ---------------------------------------------------------------- layout

void TestToolbar::buttonsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("hint");
    // clang-format off
    QTest::newRow("Add") << "TAddBtn" << "Add" << 2 << 50 << "Add Address, Schedule or Note Record  by Tab.";
    QTest::newRow("Edit") << "TEditBtn" << "Edit" << 56 << 60 << "Go into Edit mode as required";
    QTest::newRow("Save") << "TSaveBtn" << "Save" << 120 << 60 << "Save changed or added information.";
    QTest::newRow("Delete") << "TDeleteBtn" << "Delete" << 184 << 60 << "Delete Address, Schedule or Note Record by Tab";
    QTest::newRow("Prior") << "TPreviousBtn" << "Prior" << 248 << 60 << "Go to previous record";
    QTest::newRow("Next") << "TNextBtn" << "Next" << 312 << 64 << "Go to next record";
    QTest::newRow("Print") << "TPrntBtn" << "Print" << 380 << 60 << "Print Addresses, Schedule Items or Notes";
    QTest::newRow("Sort") << "SortBtn" << "Sort" << 448 << 60 << "Popup Menu to Select Sort Order";
    QTest::newRow("Books") << "AdBookBtn" << "Books" << 516 << 73 << "Add and Maintain Address Books";
    QTest::newRow("Menu") << "TMenuBtn" << "Menu" << 619 << 60 << "Popup Menu for Copy/Paste";
    // clang-format on
    // Kept at the right edge: only the caption, size and hint are fixed.
    // clang-format off
    QTest::newRow("Help") << "HelpBtn" << "Help" << -1 << 52 << "Help with Larkdex";
    // clang-format on
}

void TestToolbar::buttonsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(QString, hint);
    auto *b = Find<QToolButton>(w->ToolBar1, name);
    QVERIFY(b->isVisible());
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    // An x of -1 skips the position check, which only Help uses.
    if (x >= 0)
        QCOMPARE(b->x(), x);
    QCOMPARE(b->width(), width);
    // Every tool button is expected to be 22 pixels high.
    QCOMPARE(b->height(), 22);
}

void TestToolbar::pageChangeSetsTheToolbar_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<bool>("recordButtons");
    QTest::addColumn<int>("deleteX");
    QTest::addColumn<bool>("planner");   // Calendar1 and Label11 shown
    // Every page but "Schedule" is reached from "Schedule", so its rearrangement is undone.
    QTest::newRow("Contacts") << QStringList{"TabNotes", "TabAddress"} << true << 184 << false;
    // On Schedule the record buttons hide, Delete moves to x 683, and Calendar1 and Label11
    // appear.
    QTest::newRow("Schedule") << QStringList{"TabSchedule"} << false << 683 << true;
    QTest::newRow("Notes") << QStringList{"TabSchedule", "TabNotes"} << true << 184 << false;
    QTest::newRow("Letters") << QStringList{"TabSchedule", "TabLetters"} << true << 184 << false;
    QTest::newRow("Options") << QStringList{"TabSchedule", "TabOptions"} << true << 184 << false;
    QTest::newRow("Schedule then Contacts") << QStringList{"TabSchedule", "TabAddress"} << true << 184 << false;
}

void TestToolbar::pageChangeSetsTheToolbar()
{
    QFETCH(QStringList, pages);
    QFETCH(bool, recordButtons);
    QFETCH(int, deleteX);
    QFETCH(bool, planner);
    // Captions changed by someone else come back with the next page change.
    w->TDeleteBtn->setText("x");
    w->TPreviousBtn->setText("x");
    for (const QString &p : pages)
        ShowPage(p);
    for (const char *name : {"TAddBtn", "TEditBtn", "TSaveBtn", "TPreviousBtn", "TNextBtn"})
        QVERIFY2(Find<QToolButton>(w->ToolBar1, name)->isVisible() == recordButtons, name);
    for (const char *name : {"TDeleteBtn", "TPrntBtn", "TMenuBtn", "HelpBtn"})
        QVERIFY2(Find<QToolButton>(w->ToolBar1, name)->isVisible(), name);
    QCOMPARE(w->TDeleteBtn->x(), deleteX);
    const QStringList captions{w->TAddBtn->text(),    w->TEditBtn->text(),     w->TSaveBtn->text(),
                               w->TDeleteBtn->text(), w->TPreviousBtn->text(), w->TNextBtn->text()};
    QCOMPARE(captions, (QStringList{"Add", "Edit", "Save", "Delete", "Prior", "Next"}));
    QCOMPARE(!w->Schedule->Calendar1()->isHidden(), planner);
    QCOMPARE(w->Label11->isVisible(), planner);
}

// ---------------------------------------------------------------- record commands

void TestToolbar::addAndEditFocusAndWrite_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("field");
    // clang-format off
    QTest::newRow("Add contact") << "TabAddress" << "TAddBtn" << "Edit1" << "LastName";
    QTest::newRow("Add note") << "TabNotes" << "TAddBtn" << "Edit12" << "NoteName";
    QTest::newRow("Add letter") << "TabLetters" << "TAddBtn" << "Edit42" << "LetterName";
    QTest::newRow("Edit contact") << "TabAddress" << "TEditBtn" << "Edit2" << "FirstName";
    QTest::newRow("Edit note") << "TabNotes" << "TEditBtn" << "Edit13" << "NoteDescription";
    QTest::newRow("Edit letter") << "TabLetters" << "TEditBtn" << "Edit14" << "LetterDesc";
    // clang-format on
}

// The command puts the table into inserting or editing and focuses its field; what is
// typed there is written by the next toolbar command without leaving the field.
void TestToolbar::addAndEditFocusAndWrite()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    QFETCH(QString, focused);
    QFETCH(QString, field);
    // Notes, letters and schedule have their own tables; contacts and any other page use
    // ClientDataSet1.
    TClientTable &t = TableOfPage(page);
    const bool add = button == "TAddBtn";
    // One record is seeded so Edit has something to edit: a named contact, or a blank note or
    // letter.
    if (page == "TabAddress")
        AddContact("Baker", "Ann");
    else {
        t.Append();
        t.Post();
        t.SaveToFile();
    }
    const int before = t.RecordCount();
    ShowPage(page);
    ClickTool(button.toLatin1());
    QCOMPARE(t.State(), add ? DataSetState::Insert : DataSetState::Edit);
    auto *edit = Find<QLineEdit>(w.get(), focused);
    // Focus may arrive after the click returns, so it is polled.
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, "Typed");
    // Prior is the next toolbar command; it must post the typed text while the edit still has
    // focus.
    ClickTool("TPreviousBtn");
    QCOMPARE(t.State() == DataSetState::Insert || t.State() == DataSetState::Edit, false);
    // Add grows the table by one; Edit keeps the count.
    QCOMPARE(t.RecordCount(), before + (add ? 1 : 0));
    QVERIFY(t.Locate(field, QVariant("Typed")));
}

void TestToolbar::priorAndNextMove()
{
    // Sorted by LastName, the contacts run Ada, Bea, Cy.
    for (const char *name : {"Ada", "Bea", "Cy"})
        AddContact(name, "X");
    TClientTable &t = w->ClientDataSet1;
    t.SetIndexFieldNames("LastName");
    t.First();
    ClickTool("TNextBtn");
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Bea"));
    // The bound last-name edit follows the table move.
    QCOMPARE(w->Contacts->Edit1->text(), QStringLiteral("Bea"));
    ClickTool("TNextBtn");
    ClickTool("TNextBtn");   // at the end it stays
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Cy"));
    ClickTool("TPreviousBtn");
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Bea"));
    // On "Options" the buttons do nothing.
    ShowPage("TabOptions");
    // ClickTool still finds Next visible on Options; only its effect on the contacts table is
    // absent.
    ClickTool("TNextBtn");
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Bea"));
}

// ---------------------------------------------------------------- delete

void TestToolbar::deleteAsks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");   // name of the record to delete; "-" for none
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("deleted");
    // Named questions end with the name and a space before the question mark: first then last name
    // for contacts, NoteName for notes.
    const QString named = QStringLiteral("Do You want to Delete the Current Record ");
    // Three answers times six page rows give 18 cases; only Yes deletes, and only on pages with a
    // current record.
    for (const char *answer : {"No", "close box", "Yes"}) {
        const bool yes = QLatin1String(answer) == QLatin1String("Yes");
        // clang-format off
        QTest::addRow("contact, %s", answer) << "TabAddress" << "Baker" << answer << named + "Ann Baker ?" << yes;
        // clang-format on
        // clang-format off
        QTest::addRow("contact without first name, %s", answer)
            << "TabAddress" << "Nofirst" << answer << kGeneric << yes;
        QTest::addRow("note, %s", answer) << "TabNotes" << "Groceries" << answer << named + "Groceries ?" << yes;
        // Letters get the generic question even though the letter has a name.
        QTest::addRow("letter, %s", answer) << "TabLetters" << "Thanks" << answer << kGeneric << yes;
        QTest::addRow("options, %s", answer) << "TabOptions" << "-" << answer << kGeneric << false;
        // clang-format on
        // No planner item is selected: nothing to delete.
        // clang-format off
        QTest::addRow("schedule without selection, %s", answer)
            << "TabSchedule" << "-" << answer << kGeneric << false;
        // clang-format on
    }
}

void TestToolbar::deleteAsks()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, deleted);

    // Two records in each table; the named one is current on its page.
    AddContact("Keep", "Kim");
    // Nofirst has no first name, which makes the contact question fall back to the generic text.
    if (name == "Nofirst")
        AddContact(name, QString());
    else
        AddContact("Baker", "Ann");
    TClientTable &notes = w->ClientDataSet3;
    TClientTable &letters = w->ClientDataSet10;
    for (const char *n : {"Keep", "Groceries"}) {
        notes.Append();
        notes.FieldByName("NoteName").SetAsString(n);
        notes.Post();
        letters.Append();
        // Notes hold Keep and Groceries while letters hold Keep and Thanks.
        letters.FieldByName("LetterName").SetAsString(n == QLatin1String("Keep") ? "Keep" : "Thanks");
        letters.Post();
    }
    notes.SaveToFile();
    letters.SaveToFile();
    TClientTable &schedule = w->ClientDataSet2;
    // Edit, not Append: the schedule record current at start is given a date and a description,
    // then saved.
    schedule.Edit();
    schedule.FieldByName("Date").SetAsString("1/2/2026");
    schedule.FieldByName("DispDate").SetAsString("1/2/2026");
    schedule.FieldByName("EventDescription").SetAsString("Dentist");
    schedule.Post();
    schedule.SaveToFile();

    // Each data file with its table and the field whose column is compared before and after the
    // delete.
    const struct {
        QString file;
        TClientTable *table;
        QString field;
    } files[] = {{"Addresses.cds", &w->ClientDataSet1, "LastName"},
                 {"Notes.cds", &notes, "NoteName"},
                 {"Letters.cds", &letters, "LetterName"},
                 {"Schedules.cds", &schedule, "EventDescription"}};
    // Makes the named record current; Options and Schedule have none to locate.
    if (page != "TabOptions" && page != "TabSchedule") {
        TableOfPage(page).Locate(page == "TabAddress"     ? "LastName"
                                     : page == "TabNotes" ? "NoteName"
                                                          : "LetterName",
                                 QVariant(page == "TabLetters" ? "Thanks" : name));
    }
    // The snapshots come from copies of the saved files, so the comparison is against what is on
    // disk.
    QMap<QString, QStringList> before;
    for (const auto &f : files)
        before[f.file] = Column(*FileCopy(Path(f.file), f.table->FieldDefs), f.field);

    ShowPage(page);
    const Asked asked = DeleteAnswering(answer);
    QVERIFY(asked.shown);
    QCOMPARE(asked.title, QStringLiteral("Message Window"));
    QCOMPARE(asked.text, question);
    QVERIFY(asked.noHadFocus);
    QVERIFY2(asked.window.isNull(), "the question window is freed when it closes");
    // No answer, including the close box, may leave the cancel flag set.
    QVERIFY(!w->CANCEL_FLG);

    for (const auto &f : files) {
        QStringList expected = before[f.file];
        // Only the page's own table may change; Options maps to the contacts table in TableOfPage
        // and is excluded, and Schedule deletes nothing here.
        const bool own = (f.table == &TableOfPage(page)) && page != "TabOptions";
        if (own && deleted)
            expected.removeOne(page == "TabLetters" ? QStringLiteral("Thanks") : name);
        FileCopy copy(Path(f.file), f.table->FieldDefs);
        QCOMPARE(Column(*copy, f.field), expected);
    }
    // The contacts change flag is set exactly when a contact was deleted.
    if (page == "TabAddress")
        QCOMPARE(w->ADDRCHANGE_FLG, deleted);

    // The next question comes in a new window of its own.
    const Asked again = DeleteAnswering("No");
    QVERIFY(again.shown);
    QVERIFY(!w->CANCEL_FLG);
}

void TestToolbar::addThenDeleteKeepsTheEarlierRecord_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("nameEdit");
    QTest::addColumn<QString>("file");
    // clang-format off
    QTest::newRow("contacts") << "TabAddress" << "LastName" << "Edit1" << "Addresses.cds";
    QTest::newRow("notes") << "TabNotes" << "NoteName" << "Edit12" << "Notes.cds";
    QTest::newRow("letters") << "TabLetters" << "LetterName" << "Edit42" << "Letters.cds";
    // clang-format on
}

void TestToolbar::addThenDeleteKeepsTheEarlierRecord()
{
    QFETCH(QString, page);
    QFETCH(QString, nameField);
    QFETCH(QString, nameEdit);
    QFETCH(QString, file);
    // Two saved records with Earlier current; Add then starts a third, unsaved one.
    TClientTable &t = TableOfPage(page);
    for (const char *n : {"First", "Earlier"}) {
        t.Append();
        t.FieldByName(nameField).SetAsString(n);
        t.Post();
    }
    t.SaveToFile();
    QVERIFY(t.Locate(nameField, QVariant("Earlier")));
    ShowPage(page);
    ClickTool("TAddBtn");
    auto *edit = Find<QLineEdit>(w.get(), nameEdit);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, "Brand New");

    // Deleting during the insert must drop only the new record, not the one that was current
    // before Add.
    const Asked asked = DeleteAnswering("Yes");
    QVERIFY(asked.shown);
    QCOMPARE(t.State() == DataSetState::Insert, false);
    QCOMPARE(t.RecordCount(), 2);
    FileCopy copy(Path(file), t.FieldDefs);
    QStringList names = Column(*copy, nameField);
    // Sorted because only the set of names is checked, not their order in the file.
    names.sort();
    QCOMPARE(names, (QStringList{"Earlier", "First"}));
}

// Nothing to delete on an empty contacts table: no question, no error. The blank note of
// an empty notes table is only discarded.
void TestToolbar::deleteOnEmptyTables()
{
    bool asked = false;
    // 200 ms after the click a timer closes any modal window and notes it; the 300 ms wait lets
    // the timer fire first.
    QTimer::singleShot(200, w.get(), [&asked] {
        if (QWidget *m = QApplication::activeModalWidget()) {
            asked = true;
            m->close();
        }
    });
    ClickTool("TDeleteBtn");
    QTest::qWait(300);
    QVERIFY(!asked);
    QCOMPARE(w->ClientDataSet1.RecordCount(), 0);

    ShowPage("TabNotes");
    // Shown on an empty notes table, the page is expected to be inserting a blank note already.
    QCOMPARE(w->ClientDataSet3.State(), DataSetState::Insert);
    const Asked blank = DeleteAnswering("Yes");
    QCOMPARE(blank.text, kGeneric);   // the blank note of the start holds no name
    QCOMPARE(w->ClientDataSet3.RecordCount(), 0);
    QCOMPARE(w->ClientDataSet3.State(), DataSetState::Browse);
    // The notes file is still written although it ends with no records.
    FileCopy copy(Path("Notes.cds"), layouts::Notes());
    QVERIFY(copy.Exists());
    QCOMPARE(copy->RecordCount(), 0);
}

void TestToolbar::deletedContactLeavesTheLists()
{
    // Added and saved from the toolbar, as a user does.
    for (const auto &[last, first] : {std::pair{"Keep", "Kim"}, std::pair{"Gone", "Gil"}}) {
        ClickTool("TAddBtn");
        QTRY_VERIFY(w->Contacts->Edit1->hasFocus());
        QTest::keyClicks(w->Contacts->Edit1, last);
        // Focus is moved by hand to the first-name edit before typing into it.
        w->Contacts->Edit2->setFocus();
        QTRY_VERIFY(w->Contacts->Edit2->hasFocus());
        QTest::keyClicks(w->Contacts->Edit2, first);
        ClickTool("TSaveBtn");
    }
    // Saving contacts from the toolbar sets the change flag that the lists' rebuild clears.
    QVERIFY(w->ADDRCHANGE_FLG);
    QCOMPARE(Column(*FileCopy(Path("Addresses.cds"), layouts::Contacts()), "FirstName"), (QStringList{"Kim", "Gil"}));
    ShowPage("TabOptions");   // lists rebuilt
    // Showing Options rebuilt the shared contact list and cleared the flag.
    QCOMPARE(w->Share->ContactEntries->Count(), 2);
    QVERIFY(!w->ADDRCHANGE_FLG);
    ShowPage("TabAddress");
    QVERIFY(w->ClientDataSet1.Locate("LastName", QVariant("Gone")));
    // Deleting Gone sets the flag again, and the lists are expected to drop it at once, before any
    // rebuild.
    DeleteAnswering("Yes");
    QVERIFY(w->ADDRCHANGE_FLG);
    // No entry is left pointing at the deleted record.
    QCOMPARE(w->Share->ContactEntries->Count(), 1);
    QCOMPARE(w->CMBADDR()->count(), 1);
    // A later rebuild on Options keeps the same single entry, Keep.
    ShowPage("TabOptions");
    QVERIFY(!w->ADDRCHANGE_FLG);
    QCOMPARE(w->Share->ContactEntries->Count(), 1);
    QCOMPARE(w->CMBADDR()->count(), 1);
    QCOMPARE(w->CMBADDR()->itemText(0), QStringLiteral("Keep"));
}

// ---------------------------------------------------------------- windows and menus

void TestToolbar::menuPopsUpThePageMenu_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("menu");
    // clang-format off
    QTest::newRow("Contacts") << "TabAddress" << "PopupMenu1";
    QTest::newRow("Schedule") << "TabSchedule" << "PopupMenu3";
    QTest::newRow("Notes") << "TabNotes" << "PopupMenu1";
    QTest::newRow("Options") << "TabOptions" << "PopupMenu1";
    // clang-format on
}

void TestToolbar::menuPopsUpThePageMenu()
{
    QFETCH(QString, page);
    QFETCH(QString, menu);
    ShowPage(page);
    auto *expected = Find<QMenu>(w.get(), menu);
    int named = 0;
    for (QMenu *m : w->findChildren<QMenu *>())
        named += m->objectName() == menu;
    QCOMPARE(named, 1);   // the page's own menu, never a second one of that name
    QVERIFY(expected->actions().size() > 1);
    ClickTool("TMenuBtn");
    QTRY_VERIFY(expected->isVisible());
    QCOMPARE(expected->pos(), QPoint(100, 100));
    // Every other menu stays hidden, so the button opens only the page's own menu.
    for (QMenu *m : w->findChildren<QMenu *>())
        QVERIFY2(m == expected || !m->isVisible(), qPrintable(m->objectName()));
    // Hidden so it does not stay open into the next case.
    expected->hide();
}

void TestToolbar::printOpensItsTab_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("tab");
    // clang-format off
    QTest::newRow("Contacts") << "TabAddress" << "TabItem1";
    QTest::newRow("Schedule") << "TabSchedule" << "TabItem2";
    QTest::newRow("Notes") << "TabNotes" << "TabItem3";
    QTest::newRow("Letters") << "TabLetters" << "TabItem4";
    QTest::newRow("Options") << "TabOptions" << "TabItem5";
    // clang-format on
}

void TestToolbar::printOpensItsTab()
{
    QFETCH(QString, page);
    QFETCH(QString, tab);
    TPrntPrmpt1 *p = w->PrntPrmpt1();
    QTabWidget *tabs = p->TabControl1;
    // Each tab's title is checked first, so the row pairs a page with the right print section.
    QCOMPARE(tabs->tabText(tabs->indexOf(Find<QWidget>(p, tab))),
             (QMap<QString, QString>{{"TabItem1", "Addresses"},
                                     {"TabItem2", "Schedules"},
                                     {"TabItem3", "Notes"},
                                     {"TabItem4", "Letters"},
                                     {"TabItem5", "Labels"}})
                 .value(tab));
    // Start from another tab, so the selection happens and shows whether the window was up.
    tabs->setCurrentWidget(tab == "TabItem3" ? p->TabItem1 : p->TabItem3);
    bool shownAtSelect = false;
    // Records whether the window was already shown when the tab changed; the lambda captures
    // locals by reference, so it is disconnected before they go out of scope.
    auto c = connect(tabs, &QTabWidget::currentChanged, this, [&] { shownAtSelect = p->isVisible(); });
    ShowPage(page);
    ClickTool("TPrntBtn");
    disconnect(c);
    QVERIFY(p->isVisible());
    // The print prompt opens modeless, so the click returns with it still up.
    QVERIFY(!p->isModal());
    QCOMPARE(tabs->currentWidget()->objectName(), tab);
    QVERIFY(shownAtSelect);
    // Hidden so the next case starts with the prompt closed.
    p->hide();
}

void TestToolbar::helpCommandsShowTheHelpWindow_data()
{
    QTest::addColumn<QString>("command");
    // clang-format off
    QTest::newRow("Help button") << "HelpBtn";
    QTest::newRow("photo menu Help") << "mnuHelp";
    QTest::newRow("Help menu") << "mnuHelp2";
    // clang-format on
}

void TestToolbar::helpCommandsShowTheHelpWindow()
{
    QFETCH(QString, command);
    // The help window starts hidden, so each route is seen to open it.
    QVERIFY(!w->HelpWin1()->isVisible());
    if (command == "HelpBtn") {
        ClickTool("HelpBtn");
    } else {
        // The two menu routes are actions found by name and triggered directly, each captioned
        // Help.
        auto *a = Find<QAction>(w.get(), command);
        QCOMPARE(a->text(), QStringLiteral("Help"));
        a->trigger();
    }
    QVERIFY(w->HelpWin1()->isVisible());
    // PopupMenu2 is expected to hold exactly one action once help has been shown.
    QCOMPARE(Find<QMenu>(w.get(), "PopupMenu2")->actions().size(), 1);
    w->HelpWin1()->hide();
}

// ---------------------------------------------------------------- comments close-up

void TestToolbar::closeUpWritesIntoItsOwnContact_data()
{
    QTest::addColumn<QString>("how");
    // clang-format off
    QTest::newRow("moved to B, then closed") << "moved";
    QTest::newRow("stayed on A, closed, saved") << "stayed";
    QTest::newRow("A deleted, then closed") << "deleted";
    QTest::newRow("main window closed with it open") << "main closed";
    // clang-format on
}

void TestToolbar::closeUpWritesIntoItsOwnContact()
{
    QFETCH(QString, how);
    // Sorted by LastName, Alder (A) comes first; its ID is what ties the viewer to it.
    const int a = AddContact("Alder", "Ann", "Old A");
    AddContact("Birch", "Bob", "Old B");
    TClientTable &t = w->ClientDataSet1;
    t.SetIndexFieldNames("LastName");
    QVERIFY(t.Locate("ID", QVariant(a)));

    TTextVew1 *v = w->TextVew1();
    // The viewer opens for contact a with its current comments; its edit mode is then entered and
    // the text replaced with New A.
    v->OpenFor(a, t.FieldByName("Comments").AsString());
    QVERIFY(v->isVisible());
    v->EditBtn->click();
    v->FindMemo1->selectAll();
    QTest::keyClicks(v->FindMemo1, "New A");

    if (how == "moved") {
        // Next moves the main cursor to Birch while the viewer still holds A's text.
        ClickTool("TNextBtn");
        QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Birch"));
        v->close();
        // Closing must not write into Birch, the record now current, either in the table or in the
        // memo.
        QCOMPARE(t.FieldByName("Comments").AsString(), QStringLiteral("Old B"));
        QCOMPARE(w->Contacts->Memo1->toPlainText(), QStringLiteral("Old B"));
        ClickTool("TSaveBtn");
    } else if (how == "stayed") {
        v->close();
        // Still on A, closing puts the table into editing with New A in the memo; Save then posts
        // it.
        QCOMPARE(t.State(), DataSetState::Edit);
        QCOMPARE(w->Contacts->Memo1->toPlainText(), QStringLiteral("New A"));
        ClickTool("TSaveBtn");
    } else if (how == "deleted") {
        // A is deleted while its viewer is still open.
        DeleteAnswering("Yes");
        // The text has no contact to go to: said, and the window stays so it can be copied.
        v->close();
        QCOMPARE(fixture::Scripted().errors,
                 QStringList{"The comments cannot be written back: the contact they were opened for has been deleted."});
        QVERIFY(v->isVisible());
        // Cleared so that cleanup's empty-log check passes.
        fixture::Scripted().errors.clear();
        ClickTool("TSaveBtn");
    }
    // For main closed, stopping the main window with the viewer open must still write New A; every
    // case then reads the result from the saved file.
    Stop(w);

    FileCopy copy(Path("Addresses.cds"), layouts::Contacts());
    QMap<QString, QString> comments;
    for (copy->First(); !copy->Eof(); copy->Next())
        comments[copy->FieldByName("LastName").AsString()] = copy->FieldByName("Comments").AsString();
    QMap<QString, QString> expected{{"Alder", "New A"}, {"Birch", "Old B"}};
    // With A deleted, only Birch remains in the file.
    if (how == "deleted")
        expected.remove("Alder");
    QCOMPARE(comments, expected);
}

LARKDEX_TEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
