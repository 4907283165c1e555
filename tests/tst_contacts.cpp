// The "Contacts" page of the real main window: address-book selector, contact types,
// photo, comments close-up and the sort menu.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "app/PhotoFm.h"
#include "app/TextView.h"
#include "pages/ContactsPage.h"
#include "pages/PictureControl.h"
#include "platform/FindMemo.h"
#include "store/FilterText.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

namespace {

// One seed row for the sort tests; each pointer is written as-is into the contact field of the
// same meaning, and the strings must outlive the loop that reads them.
struct SeedContact {
    const char *last;
    const char *first;
    const char *city;
    const char *state;
    const char *zip;
    const char *type;
};

// IDs 1..4 in this order; every sort key orders them differently.
const SeedContact kSortFixture[] = {
    {"Dunn", "Cleo", "Bergen", "WA", "30000", "Son"},
    {"Adams", "Dora", "Cairo", "OR", "10000", "Aunt"},
    {"Baker", "Alma", "Dover", "TX", "40000", "Mother"},
    {"Cole", "Bert", "Aachen", "AK", "20000", "Doctor"},
};

// Exact warning expected when a type still in use is deleted; it is compared whole against the
// scripted warnings, so any change to the window's wording must be made here too.
const char kTypeRefusal[] = "You cannot Delete this Type because it is still used in Contacts Addresses. "
                            "Please change Type in Contacts before deleting Type.";

// A tiny GIF (1 x 1); Qt reads GIF but does not write it.
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                              0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

}   // namespace

// Each test slot runs against a freshly started main window: init starts it, cleanup stops it, so
// no slot sees another slot's records or picks.
class TestContacts : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sortOrders_data();
    void sortOrders();
    void sortButtonOnlyOnContactsPage();
    void bookSelection_data();
    void bookSelection();
    void bookSwitchDuringEditKeepsTheContactsBook();
    void typeTracksPickedAndShownType();
    void typeAdd_data();
    void typeAdd();
    void typeDelete_data();
    void typeDelete();
    void typeChangesReachTheFile();
    void restartKeepsTheNextContactsType_data();
    void restartKeepsTheNextContactsType();
    void photoLoad_data();
    void photoLoad();
    void photoAfterRestartAndNeighbourStaysNull();
    void photoDeleteClearsTheField();
    void largePhotoShownAtOnceAndKeptByAClose();
    void unreadablePictureIsSaid_data();
    void unreadablePictureIsSaid();
    void commentsCloseUp();

private:
    QString Path(const QString &name) const { return folder->File(name); }
    void StartWindow();
    void RestartWindow();
    void ShowPage(const char *name);
    void ClickSave();
    void AddBook(const QString &name);
    void SelectBook(const QString &name);
    int AddContact(const QString &last, const QString &first, const QString &type = QString());
    QString PictureFile(const QString &ext, QRgb colour = 0xFF3366CC);
    std::unique_ptr<TLark1> w;
};

void TestContacts::init()
{
    // The case is begun before the window starts and, in cleanup, ended only after the window has
    // stopped.
    BeginCase();
    StartWindow();
}

void TestContacts::cleanup()
{
    // Stop comes before EndCase, the reverse of init.
    Stop(w);
    EndCase();
}

// Used by init and RestartWindow and again inside largePhotoShownAtOnceAndKeptByAClose after it
// has reset the window by hand.
void TestContacts::StartWindow()
{
    w = Start();
    // Secondary windows are created up front because tests reach PhotoFm1, TextVew1 and AddrBook1
    // through the main window.
    w->CreateSecondaryWindows();
}

// Tests call this to check what survives a stop and a fresh start of the window.
void TestContacts::RestartWindow()
{
    Stop(w);
    StartWindow();
}

// Pages are looked up by object name, for example "TabAddress" or "TabNotes".
void TestContacts::ShowPage(const char *name) { w->TabControl1->setCurrentWidget(w->TabControl1->findChild<QWidget *>(name)); }

void TestContacts::ClickSave() { QTest::mouseClick(w->TSaveBtn, Qt::LeftButton); }

// Appends a row to the address-book table, then reloads the selector; without the reload the new
// name would not be listed and SelectBook would fail.
void TestContacts::AddBook(const QString &name)
{
    TClientTable &books = w->ClientDataSet0;
    books.Append();
    books.FieldByName("AddrBookName").SetAsString(name);
    books.Post();
    w->LoadAddressBooks();
}

void TestContacts::SelectBook(const QString &name)
{
    // Exact, case-sensitive match, so " Work " and "Work" are different books.
    const int i = w->CMBADDRBOOK->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY2(i >= 0, qPrintable(name));
    w->CMBADDRBOOK->setCurrentIndex(i);
}

// Adds a contact to the book currently selected. ADType is only written when a type is given;
// otherwise the new row keeps whatever type Append gave it. Returns the ID the posted row
// received.
int TestContacts::AddContact(const QString &last, const QString &first, const QString &type)
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString(last);
    t.FieldByName("FirstName").SetAsString(first);
    if (!type.isEmpty())
        t.FieldByName("ADType").SetAsString(type);
    t.Post();
    return t.FieldByName("ID").AsInteger();
}

// Writes photo.<ext> in the data folder in one of three ways: fixed bytes for gif, an undecodable
// file for four formats, and a 40 x 30 image of one colour for the rest.
QString TestContacts::PictureFile(const QString &ext, QRgb colour)
{
    const QString path = folder->File(QStringLiteral("photo.") + ext);
    // GIF bytes are written directly because QImage cannot save that format.
    if (ext == "gif") {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char *>(kGif), sizeof kGif);
        return path;
    }
    // These four extensions get a file that no image reader here decodes, which is what photoLoad
    // expects for them.
    if (QStringList{"pct", "pcx", "emf", "wmf"}.contains(ext)) {
        // Formats nothing here decodes: a file of their name in a form of its own.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(512, '\0') + "PICT data of another system");
        return path;
    }
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    // The format name comes from the extension, so "jpg" saves as JPEG and "tif" as TIFF; a failed
    // save fails the case at once.
    if (!img.save(path, ext.toLatin1().constData()))
        fixture::Fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

// ---- sorting ----

void TestContacts::sortOrders_data()
{
    // item is the action's object name, caption its exact text, field the expected
    // IndexFieldNames, and lastNames the order the Family contacts must take afterwards.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("lastNames");
    // clang-format off
    QTest::newRow("last name") << "mnuSortLName" << "Sort By Last Name" << "LastName"
                               << QStringList{"Adams", "Baker", "Cole", "Dunn"};
    // First names Cleo, Dora, Alma, Bert sort as Alma (Baker), Bert (Cole), Cleo (Dunn), Dora
    // (Adams).
    QTest::newRow("first name") << "mnuSortFName" << "Sort by First Name" << "FirstName"
                                << QStringList{"Baker", "Cole", "Dunn", "Adams"};
    // Cities Aachen, Bergen, Cairo, Dover belong to Cole, Dunn, Adams and Baker.
    QTest::newRow("city") << "mnuSortCity" << "Sort by City" << "City" << QStringList{"Cole", "Dunn", "Adams", "Baker"};
    QTest::newRow("state") << "mnuSortState" << "Sort by State" << "StateProv"
                           << QStringList{"Cole", "Adams", "Baker", "Dunn"};
    // Zips 10000, 20000, 30000, 40000 belong to Adams, Cole, Dunn and Baker.
    QTest::newRow("zip") << "mnuSortZip" << "Sort by Zip" << "ZipCode" << QStringList{"Adams", "Cole", "Dunn", "Baker"};
    // Sorting by date sorts on ID, so the order is the order the seed rows were posted.
    QTest::newRow("date") << "mnuSortDate" << "Sort by Date" << "ID" << QStringList{"Dunn", "Adams", "Baker", "Cole"};
    // Types Aunt, Doctor, Mother, Son belong to Adams, Cole, Baker and Dunn.
    QTest::newRow("type") << "mnuType" << "Sort by Type" << "ADType" << QStringList{"Adams", "Cole", "Baker", "Dunn"};
    // clang-format on
}

void TestContacts::sortOrders()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, field);
    QFETCH(QStringList, lastNames);

    // A contact of the default book that would sort first by most keys.
    AddContact("Aaron", "Aaron");
    // The seed rows go into a separate book, so the expected lists hold four names; if a sort
    // dropped the book filter, Aaron would appear.
    AddBook("Family");
    SelectBook("Family");
    TClientTable &t = w->ClientDataSet1;
    for (const SeedContact &c : kSortFixture) {
        t.Append();
        t.FieldByName("LastName").SetAsString(c.last);
        t.FieldByName("FirstName").SetAsString(c.first);
        t.FieldByName("City").SetAsString(c.city);
        t.FieldByName("StateProv").SetAsString(c.state);
        t.FieldByName("ZipCode").SetAsString(c.zip);
        t.FieldByName("ADType").SetAsString(c.type);
        t.Post();
    }
    // The filter is taken before sorting so the test can check that the sort leaves it untouched.
    const QString filter = t.Filter();

    auto *action = w->Contacts->findChild<QAction *>(item);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // The action must be one of the sort button's menu entries, not just a child of the page.
    QVERIFY(w->Contacts->PopupMenu4->actions().contains(action));
    action->trigger();
    QCOMPARE(t.IndexFieldNames(), field);
    QCOMPARE(t.Filter(), filter);
    QCOMPARE(Column(t, "LastName"), lastNames);
    // No error may have been reported through the scripted dialogs while sorting.
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestContacts::sortButtonOnlyOnContactsPage()
{
    QMenu *menu = w->Contacts->PopupMenu4;
    // The order and exact captions matter; only the first caption has a capital "By".
    const QStringList captions = {"Sort By Last Name", "Sort by First Name", "Sort by City", "Sort by State",
                                  "Sort by Zip",       "Sort by Date",       "Sort by Type"};
    QStringList shown;
    for (QAction *a : menu->actions())
        shown << a->text();
    QCOMPARE(shown, captions);

    ShowPage("TabNotes");
    QTest::mouseClick(w->SortBtn, Qt::LeftButton);
    // On the notes page a click on the sort button must not open the menu.
    QVERIFY(!menu->isVisible());
    ShowPage("TabAddress");
    QTest::mouseClick(w->SortBtn, Qt::LeftButton);
    // QTRY_VERIFY polls through the event loop until the popup is shown.
    QTRY_VERIFY(menu->isVisible());
    // The menu opens at this fixed position.
    QCOMPARE(menu->pos(), QPoint(100, 100));
    menu->close();
}

// ---- address-book selector ----

void TestContacts::bookSelection_data()
{
    // chosen says whether selecting the name switches the book; filter is the exact filter
    // expected afterwards.
    QTest::addColumn<QString>("book");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("filter");
    // clang-format off
    QTest::newRow("quote") << "O'Brien's" << true << "[ADBookid] = 'O''Brien''s'";
    QTest::newRow("blanks kept") << " Work " << true << "[ADBookid] = ' Work '";
    // A name of blanks only is not taken; the book and filter stay on *DEFAULT.
    QTest::newRow("only blanks") << "   " << false << "[ADBookid] = '*DEFAULT'";
    // clang-format on
}

void TestContacts::bookSelection()
{
    QFETCH(QString, book);
    QFETCH(bool, chosen);
    QFETCH(QString, filter);

    AddContact("Default", "One");
    AddBook(book);
    // After AddBook refills the selector, it still shows the book that was shown before, not the
    // new one.
    QCOMPARE(w->CMBADDRBOOK->currentText(), QStringLiteral("*DEFAULT"));   // refilled, it shows the book shown
    SelectBook(book);
    TClientTable &t = w->ClientDataSet1;
    QCOMPARE(w->SCBOOKID, chosen ? book : QStringLiteral("*DEFAULT"));
    QCOMPARE(t.Filter(), filter);
    if (!chosen) {
        // The default book stays shown, holding the one contact added above.
        QCOMPARE(t.RecordCount(), 1);
        return;
    }
    // The new book starts empty; the contact added next is stamped with its name.
    QCOMPARE(t.RecordCount(), 0);
    AddContact("Kelly", "Pat");
    QCOMPARE(t.FieldByName("ADBookid").AsString(), book);
    QCOMPARE(Column(t, "LastName"), QStringList{"Kelly"});
    // Switching away and back shows each book's own contacts only.
    SelectBook("*DEFAULT");
    QCOMPARE(Column(t, "LastName"), QStringList{"Default"});
    SelectBook(book);
    QCOMPARE(Column(t, "LastName"), QStringList{"Kelly"});
}

// Switches the book while an edit typed into a focused field is still pending. The typed city must
// land on the contact it was typed into, which stays in the default book.
void TestContacts::bookSwitchDuringEditKeepsTheContactsBook()
{
    AddBook("Family");
    AddContact("Stay", "Home");
    TClientTable &t = w->ClientDataSet1;
    // Typed into the city field, still focused, when another book is chosen.
    QLineEdit *city = w->Contacts->Edit5;
    city->setFocus();
    // Focus arrives through the event loop, so the test waits for it before typing.
    QTRY_VERIFY(city->hasFocus());
    QTest::keyClicks(city, "Oslo");
    SelectBook("Family");
    QCOMPARE(w->SCBOOKID, QStringLiteral("Family"));
    QCOMPARE(t.RecordCount(), 0);
    SelectBook("*DEFAULT");
    QCOMPARE(t.RecordCount(), 1);
    t.First();
    QCOMPARE(t.FieldByName("LastName").AsString(), QStringLiteral("Stay"));
    QCOMPARE(t.FieldByName("City").AsString(), QStringLiteral("Oslo"));
    // The pending edit was posted to the contact's own book, not moved into Family.
    QCOMPARE(t.FieldByName("ADBookid").AsString(), QStringLiteral("*DEFAULT"));
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

// ---- contact types ----

void TestContacts::typeTracksPickedAndShownType()
{
    // HLDTYPE follows both the type of the contact shown and the user's pick, and a new row takes
    // it as its type.
    QComboBox *types = w->Contacts->CMBTYPE;
    AddContact("Shown", "Son", "Son");
    QCOMPARE(w->HLDTYPE, QStringLiteral("Son"));   // the type shown last
    types->setCurrentIndex(types->findText("Doctor"));
    QCOMPARE(w->HLDTYPE, QStringLiteral("Doctor"));
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    QCOMPARE(t.FieldByName("ADType").AsString(), QStringLiteral("Doctor"));
    // Cancel drops the appended row, so the test leaves no extra contact behind.
    t.Cancel();
}

void TestContacts::typeAdd_data()
{
    // text goes into the add field; byDoubleClick chooses double click over Return; listed is the
    // name expected at the end of the list.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byDoubleClick");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("listed");
    // clang-format off
    QTest::newRow("new by Enter") << "Friend" << false << true << "Friend";
    QTest::newRow("new by double click") << "Neighbour" << true << true << "Neighbour";
    // "Father" already exists with the same letters and case, so nothing is added; "father" below
    // differs in case and is added.
    QTest::newRow("same letters and case") << "Father" << false << false << "";
    QTest::newRow("other case") << "father" << false << true << "father";
    QTest::newRow("blanks kept") << " Father" << true << true << " Father";
    // The 26-character text is stored cut to 25 characters, dropping the "!".
    QTest::newRow("longer than stored") << "Acquaintances From Abroad!" << false << true
                                        << "Acquaintances From Abroad";
    QTest::newRow("empty") << "" << false << false << "";
    // clang-format on
}

void TestContacts::typeAdd()
{
    QFETCH(QString, text);
    QFETCH(bool, byDoubleClick);
    QFETCH(bool, added);
    QFETCH(QString, listed);

    QComboBox *types = w->Contacts->CMBTYPE;
    QLineEdit *edit = w->Contacts->Edit52;
    // The list is copied before the add so its size can be compared afterwards.
    const QStringList before = [&] {
        QStringList l;
        for (int i = 0; i < types->count(); ++i)
            l << types->itemText(i);
        return l;
    }();
    const int rows = w->ClientDataSet11.RecordCount();
    edit->setText(text);
    if (byDoubleClick)
        QTest::mouseDClick(edit, Qt::LeftButton);
    else
        QTest::keyClick(edit, Qt::Key_Return);
    // The add field keeps its text after the add.
    QCOMPARE(edit->text(), text);   // kept for another add
    if (!added) {
        QCOMPARE(types->count(), before.size());
        QCOMPARE(w->ClientDataSet11.RecordCount(), rows);
        return;
    }
    // Appended at the end of the list; the table holds the stored name.
    QCOMPARE(types->count(), before.size() + 1);
    // A new type goes to the end of the list, not into name order.
    QCOMPARE(types->itemText(types->count() - 1), listed);
    QCOMPARE(w->ClientDataSet11.RecordCount(), rows + 1);
    QVERIFY(w->ClientDataSet11.Locate("TypeName", QVariant(listed)));
    // A second add of the same text changes nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(types->count(), before.size() + 1);
    QCOMPARE(w->ClientDataSet11.RecordCount(), rows + 1);
}

void TestContacts::typeDelete_data()
{
    QTest::addColumn<QString>("type");     // the type to delete (added first when not seeded)
    QTest::addColumn<QString>("usedIn");   // book of a contact of that type; empty: unused
    QTest::addColumn<bool>("select");      // an entry is selected
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("deleted");
    // clang-format off
    QTest::newRow("unused, yes") << "Lawyer" << "" << true << true << true;
    QTest::newRow("unused, no") << "Lawyer" << "" << true << false << false;
    // Cousin is used only by a contact of Family, yet deletion is still refused, so the use check
    // looks beyond the book shown.
    QTest::newRow("used in this book") << "Uncle" << "*DEFAULT" << true << true << false;
    QTest::newRow("used only in another book") << "Cousin" << "Family" << true << true << false;
    // clang-format on
    // clang-format off
    QTest::newRow("longer than the contact's type field")
        << "Acquaintances Abroad!" << "Family" << true << true << false;
    // With no entry selected and only edit text present, Delete asks nothing and removes nothing.
    QTest::newRow("nothing selected") << "Lawyer" << "" << false << true << false;
    // clang-format on
}

void TestContacts::typeDelete()
{
    QFETCH(QString, type);
    QFETCH(QString, usedIn);
    QFETCH(bool, select);
    QFETCH(bool, answer);
    QFETCH(bool, deleted);

    QComboBox *types = w->Contacts->CMBTYPE;
    // A type missing from the list is added through the add field's Return handling, the same path
    // typeAdd uses.
    if (types->findText(type) < 0) {
        w->Contacts->Edit52->setText(type);
        w->Contacts->Edit52KeyDown(Qt::Key_Return);
    }
    AddBook("Family");
    if (!usedIn.isEmpty()) {
        SelectBook(usedIn);
        AddContact("User", "Of", type);
        // The contact's type field holds at most 20 characters.
        QCOMPARE(w->ClientDataSet1.FieldByName("ADType").AsString(), type.left(20));
    }
    SelectBook("*DEFAULT");
    // The current contact has type Son, which the box must show again after a deletion or a
    // refusal.
    AddContact("Current", "Contact", "Son");
    const int rows = w->ClientDataSet11.RecordCount();

    const bool asks = select;
    if (select) {
        types->setCurrentIndex(types->findText(type));
        // The scripted answer is queued before the key press that raises the question.
        fixture::Scripted().AnswerQuestion(answer);
    } else {
        // The blocker keeps the box's signals from reaching any slot, so only its index and text
        // change.
        const QSignalBlocker block(types);
        types->setCurrentIndex(-1);
        types->setEditText(type);
    }
    QTest::keyClick(types, Qt::Key_Delete);

    QCOMPARE(fixture::Scripted().questions,
             asks ? QStringList{QStringLiteral("Do You want to Delete - ") + type} : QStringList{});
    // Refused means asked, answered yes, and the type is in use. For "used in this book", all
    // three hold, so one warning comes and Uncle stays.
    const bool refused = asks && answer && !usedIn.isEmpty();
    QCOMPARE(fixture::Scripted().warnings, refused ? QStringList{kTypeRefusal} : QStringList{});
    QCOMPARE(types->findText(type) >= 0, !deleted);
    QCOMPARE(w->ClientDataSet11.Locate("TypeName", QVariant(type)), !deleted);
    QCOMPARE(w->ClientDataSet11.RecordCount(), deleted ? rows - 1 : rows);
    // The current contact shows its own type again after a deletion or a refusal.
    QCOMPARE(types->currentText(), select ? (deleted || refused ? QStringLiteral("Son") : type) : type);
    QVERIFY(fixture::Scripted().errors.isEmpty());
    if (refused) {
        // Leaving the box and saving keeps the contact's type.
        types->setFocus();
        w->Contacts->Edit5->setFocus();
        ClickSave();
        QCOMPARE(w->ClientDataSet1.FieldByName("LastName").AsString(), QStringLiteral("Current"));
        QCOMPARE(w->ClientDataSet1.FieldByName("ADType").AsString(), QStringLiteral("Son"));
        QCOMPARE(w->HLDTYPE, QStringLiteral("Son"));
    }
}

void TestContacts::restartKeepsTheNextContactsType_data()
{
    // clang-format off
    QTest::addColumn<QString>("picked");   // before the restart; empty: no type picked
    QTest::newRow("nothing picked") << "";
    QTest::newRow("a type picked") << "Cousin";
    // clang-format on
}

// Filling the type list at start is no pick: "Add" after a restart gives the new contact
// "Friend", or the type the user picks then, never the list's first entry.
void TestContacts::restartKeepsTheNextContactsType()
{
    // The first contact is made through the Add button and saved, with or without a picked type.
    QFETCH(QString, picked);
    QComboBox *types = w->Contacts->CMBTYPE;
    QTest::mouseClick(w->TAddBtn, Qt::LeftButton);
    QTest::keyClicks(w->Contacts->Edit1, "Olsen");
    if (!picked.isEmpty()) {
        types->setFocus();
        types->setCurrentIndex(types->findText(picked));
    }
    w->Contacts->Edit5->setFocus();
    ClickSave();
    // With no pick the new contact gets Friend; the restart loop below expects Friend again each
    // time.
    const QString first = picked.isEmpty() ? QStringLiteral("Friend") : picked;
    QCOMPARE(w->ClientDataSet1.FieldByName("ADType").AsString(), first);
    // stored collects, in save order, the type each saved contact must have in the file.
    QStringList stored{first};
    // Clicks Add, checks that the new row and the box both hold expected, types a last name,
    // optionally picks a type, saves, and records the type that should be stored.
    auto add = [&](const QString &last, const QString &expected, const QString &pick) {
        QTest::mouseClick(w->TAddBtn, Qt::LeftButton);
        QCOMPARE(w->ClientDataSet1.FieldByName("ADType").AsString(), expected);
        QCOMPARE(types->currentText(), expected);
        QTest::keyClicks(w->Contacts->Edit1, last);
        if (!pick.isEmpty()) {
            types->setFocus();
            types->setCurrentIndex(types->findText(pick));
            w->Contacts->Edit5->setFocus();
        }
        ClickSave();
        stored << (pick.isEmpty() ? expected : pick);
    };
    // Two runs show the pick of Lawyer in one run does not survive the restart into the next:
    // HLDTYPE is Friend again.
    for (int run = 0; run < 2; ++run) {
        RestartWindow();
        types = w->Contacts->CMBTYPE;
        // Aunt heads the filled list yet must not become the next contact's type.
        QCOMPARE(types->itemText(0), QStringLiteral("Aunt"));
        QCOMPARE(w->HLDTYPE, QStringLiteral("Friend"));
        QCOMPARE(w->ClientDataSet1.FieldByName("LastName").AsString(), QStringLiteral("Olsen"));
        QCOMPARE(types->currentText(), first);   // the contact shown keeps its type
        // The first add of a run gets Friend and picks Lawyer; the second then inherits Lawyer
        // without a pick.
        add(QStringLiteral("Pedersen %1a").arg(run), QStringLiteral("Friend"), QStringLiteral("Lawyer"));
        add(QStringLiteral("Pedersen %1b").arg(run), QStringLiteral("Lawyer"), QString());
        // The list refilled by code (a type received from another computer) is no pick either.
        w->Contacts->AddTypeRecord(QStringLiteral("Zebra keeper %1").arg(run));
        w->LoadTypes();
        QCOMPARE(w->HLDTYPE, QStringLiteral("Lawyer"));
        QCOMPARE(types->currentText(), QStringLiteral("Lawyer"));
    }
    // The window is stopped so its data is on disk before the file is read through the contacts
    // layout.
    Stop(w);
    FileCopy file(Path("Addresses.cds"), layouts::Contacts());
    QCOMPARE(Column(*file, "ADType"), stored);
}

void TestContacts::typeChangesReachTheFile()
{
    // Adds Friend through the add field and deletes Lawyer with a confirmed question, then
    // restarts and reads Type.cds.
    AddContact("Any", "One", "Son");
    w->Contacts->Edit52->setText("Friend");
    w->Contacts->Edit52KeyDown(Qt::Key_Return);
    QComboBox *types = w->Contacts->CMBTYPE;
    types->setCurrentIndex(types->findText("Lawyer"));
    // Confirms the delete question that CMBTYPEKeyDown will ask.
    fixture::Scripted().AnswerQuestion(true);
    w->Contacts->CMBTYPEKeyDown(Qt::Key_Delete);
    RestartWindow();
    FileCopy file(Path("Type.cds"), layouts::ContactTypes());
    QVERIFY(file.Exists());
    QVERIFY(file->Locate("TypeName", QVariant("Friend")));
    QVERIFY(!file->Locate("TypeName", QVariant("Lawyer")));
    QCOMPARE(file->RecordCount(), 12);
    // The list after a restart is in name order.
    types = w->Contacts->CMBTYPE;
    // After the restart the list is in name order, so Father sits directly before Friend.
    QCOMPARE(types->itemText(types->findText("Friend") - 1), QStringLiteral("Father"));
}

// ---- photo ----

void TestContacts::photoLoad_data()
{
    // decodes is true for formats QImage reads and false for the four without a reader; the open
    // dialog's filter lists all nine.
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("decodes");
    for (const char *ext : {"jpg", "bmp", "ico", "gif", "tif"})
        QTest::newRow(ext) << QString::fromLatin1(ext) << true;
    for (const char *ext : {"pct", "pcx", "emf", "wmf"})
        QTest::newRow(ext) << QString::fromLatin1(ext) << false;
}

void TestContacts::photoLoad()
{
    QFETCH(QString, ext);
    QFETCH(bool, decodes);

    AddContact("Photo", "Owner");
    TClientTable &t = w->ClientDataSet1;
    const QString file = PictureFile(ext);
    const QSize size = QImage(file).size();
    // Checks that the fixture file really does or does not decode, before the window is asked to
    // load it.
    QCOMPARE(!QImage(file).isNull(), decodes);
    // The file name is queued as the answer to the open dialog before the button is clicked.
    fixture::Scripted().AnswerOpenFile(file);
    QTest::mouseClick(w->Contacts->OpenBtn, Qt::LeftButton);

    QCOMPARE(fixture::Scripted().openAsks.size(), 1);
    QCOMPARE(fixture::Scripted().openAsks[0].filter,
             QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf"));
    // The record is in Edit state after the load, whether or not the picture decoded.
    QCOMPARE(t.State(), DataSetState::Edit);
    if (!decodes) {
        // One error is reported, the field stays null and the record is left unmodified.
        QCOMPARE(fixture::Scripted().errors.size(), 1);
        QVERIFY(t.FieldByName("Picture").IsNull());
        QVERIFY(!t.Modified());
        return;
    }
    QVERIFY(fixture::Scripted().errors.isEmpty());
    // Shown at once; the post that stores it comes once it is encoded.
    QVERIFY(w->Contacts->ImageControl1->isVisible());
    TField pic = t.FieldByName("Picture");
    // The field is filled later, so the test polls until it is set while the record stays in Edit.
    QTRY_VERIFY(!pic.IsNull());
    QCOMPARE(t.State(), DataSetState::Edit);
    // Any decodable source is stored as PNG.
    QVERIFY(pic.AsBytes().startsWith("\x89PNG"));
    QCOMPARE(pic.AsImage().size(), size);   // stored at its own size
    QVERIFY(w->Contacts->ImageControl1->isVisible());
}

void TestContacts::photoAfterRestartAndNeighbourStaysNull()
{
    AddContact("Same", "A");
    // A distinct colour lets the pixel check later identify this picture.
    fixture::Scripted().AnswerOpenFile(PictureFile("bmp", 0xFF112233));
    w->Contacts->ImageControl1DblClick();
    ClickSave();
    AddContact("Same", "B");
    ClickSave();
    RestartWindow();

    TClientTable &t = w->ClientDataSet1;
    TPictureControl *photo = w->Contacts->ImageControl1;
    t.First();
    QCOMPARE(t.FieldByName("FirstName").AsString(), QStringLiteral("A"));
    QVERIFY(photo->isVisible());
    // After the restart the stored 40 x 30 picture is shown at its own size with its own colour.
    QCOMPARE(photo->Picture().size(), QSize(40, 30));
    QCOMPARE(photo->Picture().pixel(5, 5), QRgb(0xFF112233));

    // The viewer gets the picture at its own size.
    QTest::mouseClick(w->Contacts->ViewPhotoBtn, Qt::LeftButton);
    QVERIFY(w->PhotoFm1()->isVisible());
    QCOMPARE(w->PhotoFm1()->Image1->Picture().size(), QSize(40, 30));
    w->PhotoFm1()->close();

    // The neighbour of the same last name shows and keeps no photo, post after post.
    for (int round = 0; round < 3; ++round) {
        t.Next();
        QCOMPARE(t.FieldByName("FirstName").AsString(), QStringLiteral("B"));
        QVERIFY(!photo->isVisible());
        // The control holds nothing for B, not a leftover of A.
        QCOMPARE(photo->PictureSource(), TPictureControl::Source::Nothing);
        t.Edit();
        t.FieldByName("City").SetAsString(QStringLiteral("City %1").arg(round));
        ClickSave();
        QVERIFY(t.Locate("FirstName", QVariant("B")));
        QVERIFY(t.FieldByName("Picture").IsNull());
        t.First();
        QVERIFY(photo->isVisible());
    }
    RestartWindow();
    // The file written at the restart has no picture for B and A's picture with its colour.
    FileCopy copy(Path("Addresses.cds"), layouts::Contacts());
    QVERIFY(copy->Locate("FirstName", QVariant("B")));
    QVERIFY(copy->FieldByName("Picture").IsNull());
    QVERIFY(copy->Locate("FirstName", QVariant("A")));
    QCOMPARE(copy->FieldByName("Picture").AsImage().pixel(5, 5), QRgb(0xFF112233));
}

void TestContacts::largePhotoShownAtOnceAndKeptByAClose()
{
    // A picture larger than the control: shown from a reduced decode, stored whole, and
    // kept by a close that comes before its encoding has finished.
    AddContact("Large", "Photo");
    // 2400 x 1600 at quality 95 is larger than the control, so the shown copy comes from a reduced
    // decode.
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(QColor(20, 120, 200));
    const QString file = folder->File("big.jpg");
    QVERIFY(big.save(file, "JPG", 95));
    fixture::Scripted().AnswerOpenFile(file);
    w->Contacts->ImageControl1DblClick();
    TPictureControl *photo = w->Contacts->ImageControl1;
    QVERIFY(photo->isVisible());
    QVERIFY(!photo->pixmap().isNull());
    // Right after the load the control shows the picture decoded from the file, not from the
    // record.
    QCOMPARE(photo->PictureSource(), TPictureControl::Source::File);
    // The window is closed and destroyed at once, before encoding may have finished; the file must
    // still hold the whole picture.
    w->close();
    QVERIFY(!w->isVisible());
    w.reset();
    FileCopy copy(Path("Addresses.cds"), layouts::Contacts());
    QVERIFY(copy->Locate("LastName", QVariant("Large")));
    QCOMPARE(copy->FieldByName("Picture").AsImage().size(), QSize(2400, 1600));

    // Shown again after a start: the whole picture only when the viewer asks for it.
    StartWindow();
    QVERIFY(w->ClientDataSet1.Locate("LastName", QVariant("Large")));
    photo = w->Contacts->ImageControl1;
    QTRY_VERIFY(photo->isVisible());
    // After the start the control shows the picture from the record, and only the viewer gets its
    // full size.
    QCOMPARE(photo->PictureSource(), TPictureControl::Source::Record);
    QTest::mouseClick(w->Contacts->ViewPhotoBtn, Qt::LeftButton);
    QCOMPARE(w->PhotoFm1()->Image1->Picture().size(), QSize(2400, 1600));
    w->PhotoFm1()->close();
}

void TestContacts::photoDeleteClearsTheField()
{
    AddContact("Drop", "Photo");
    fixture::Scripted().AnswerOpenFile(PictureFile("bmp"));
    w->Contacts->ImageControl1DblClick();
    ClickSave();
    TClientTable &t = w->ClientDataSet1;
    QVERIFY(!t.FieldByName("Picture").IsNull());

    // The menu's delete hides the photo at once; the save then leaves the field null, and the
    // restart confirms it.
    w->Contacts->mnuDelete->trigger();
    QVERIFY(!w->Contacts->ImageControl1->isVisible());
    ClickSave();
    QVERIFY(t.FieldByName("Picture").IsNull());
    RestartWindow();
    w->ClientDataSet1.First();
    QVERIFY(w->ClientDataSet1.FieldByName("Picture").IsNull());
    QVERIFY(!w->Contacts->ImageControl1->isVisible());
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

void TestContacts::unreadablePictureIsSaid_data()
{
    // where picks the contact photo or the address-book icon; file is the file name the error must
    // contain.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("file");
    // clang-format off
    QTest::newRow("contact photo") << "Contacts" << "Addresses.cds";
    QTest::newRow("address-book icon") << "Address Books" << "AddrBook.cds";
    // clang-format on
}

// A stored picture that cannot be read is said once, naming the file and the record, never
// shown as a silently empty picture; the page goes on.
void TestContacts::unreadablePictureIsSaid()
{
    QFETCH(QString, where);
    QFETCH(QString, file);
    const bool contacts = where == "Contacts";
    // Contacts use ClientDataSet1 with the Picture field; address books use ClientDataSet0 with
    // the AddrBookIcon field.
    TClientTable &t = contacts ? w->ClientDataSet1 : w->ClientDataSet0;
    if (contacts) {
        AddContact("Good", "A");
        AddContact("Broken", "B");
    } else {
        AddBook("Broken");
    }
    QVERIFY(t.Locate(contacts ? "LastName" : "AddrBookName", QVariant("Broken")));
    const int id = t.FieldByName("ID").AsInteger();
    t.Edit();
    // Bytes that are no image are stored in the picture field and saved to disk before the
    // restart.
    t.FieldByName(contacts ? "Picture" : "AddrBookIcon").SetAsBytes("no picture, a note about one");
    t.Post();
    t.SaveToFile();
    RestartWindow();
    // Errors from before the restart are cleared, so only the restarted window's reports are
    // counted.
    fixture::Scripted().errors.clear();

    TPictureControl *control = nullptr;
    TClientTable *shown = nullptr;
    const char *nameField = contacts ? "LastName" : "AddrBookName";
    if (contacts) {
        control = w->Contacts->ImageControl1;
        shown = &w->ClientDataSet1;
    } else {
        // The icon is shown in the address-book window, which has its own table; the record is
        // found there.
        QTest::mouseClick(w->AdBookBtn, Qt::LeftButton);
        QVERIFY(w->AddrBook1()->isVisible());
        control = w->AddrBook1()->Image1;
        shown = &w->AddrBook1()->ClientDataSet0;
    }
    QVERIFY(shown->Locate(nameField, QVariant("Broken")));
    QTRY_COMPARE(fixture::Scripted().errors.size(), 1);
    const QString said = fixture::Scripted().errors.first();
    // The one message must name the file, the record ID and the phrase "cannot be read".
    QVERIFY2(said.contains(file) && said.contains(QStringLiteral("record %1").arg(id)) && said.contains("cannot be read"),
             qPrintable(said));
    QCOMPARE(control->PictureSource(), TPictureControl::Source::Nothing);
    if (contacts) {
        QVERIFY(!control->isVisible());
        // Typing into the record shows it again, without saying it again.
        w->Contacts->Edit2->setFocus();
        QTest::keyClicks(w->Contacts->Edit2, "x");
        QTest::qWait(20);
        QCOMPARE(fixture::Scripted().errors.size(), 1);
    }
    // Shown again after another record: said again.
    QVERIFY(shown->Locate(nameField, QVariant(contacts ? "Good" : "*DEFAULT")));
    QVERIFY(shown->Locate(nameField, QVariant("Broken")));
    QTRY_COMPARE(fixture::Scripted().errors.size(), 2);
    if (!contacts)
        w->AddrBook1()->close();
}

// Double-clicking the comments opens the close-up window with the full text and the ID of the
// contact it belongs to.
void TestContacts::commentsCloseUp()
{
    TClientTable &t = w->ClientDataSet1;
    t.Append();
    t.FieldByName("LastName").SetAsString("Memo");
    t.FieldByName("Comments").SetAsString("line one\nline two");
    t.Post();
    QPlainTextEdit *memo = w->Contacts->Memo1;
    // The click lands at (5, 5) inside the memo's viewport, where mouse events are delivered.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(w->TextVew1()->isVisible());
    QCOMPARE(w->TextVew1()->FindMemo1->toPlainText(), QStringLiteral("line one\nline two"));
    // ContactId is an optional; it must hold the ID of the posted contact.
    QCOMPARE(w->TextVew1()->ContactId(), std::optional<int>(t.FieldByName("ID").AsInteger()));
    w->TextVew1()->close();
}

LARKDEX_TEST_MAIN(TestContacts)
#include "tst_contacts.moc"
