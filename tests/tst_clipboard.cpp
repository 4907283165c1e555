// Copy, Cut and Paste of the pages' text fields through the real menus, and the last
// entered field that "Paste" goes into.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "pages/ContactsPage.h"
#include "pages/FieldClipboard.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace mainfixture;

class TestClipboard : public fixture::DataFolderTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void enteringAFieldMakesItThePasteTarget();
    void pasteGoesIntoTheLastEnteredField();
    void copyAndCutTakeTheLastSelection();
    void nothingSelectedOrEnteredChangesNothing();
    void menusOfferTheCommands();
    void fieldsKeepTheirOwnShortcuts();
    void aSelectionOnAHiddenPageIsLeftAlone();
    void shortcutsWorkWhileTheMenuIsOpen_data();
    void shortcutsWorkWhileTheMenuIsOpen();

private:
    void ShowPage(QWidget *page);
    void Enter(QWidget *field);
    // Picks an item of the menu that the toolbar's "Menu" pops up, as a user does.
    void FromToolbarMenu(const QString &item);
    static QString Text(QWidget *field);
    // "Add" on the "Contacts" page, the last name typed and selected.
    QLineEdit *NewContactNamed(const QString &last);
    // Right-clicks the field: its own menu opens.
    void OpenFieldMenu(QLineEdit *field);
    // Right-clicks the field and clicks the item of its menu, as a user does.
    void FromFieldMenu(QLineEdit *field, QAction *item);
    std::unique_ptr<TLark1> w;
};

// Each case starts from a fresh window with the clipboard holding "clip", so a later comparison
// with "clip" shows that a command left the clipboard alone, and the Ctrl+V row of
// shortcutsWorkWhileTheMenuIsOpen pastes exactly that text.
void TestClipboard::init()
{
    BeginCase();
    w = Start();
    QApplication::clipboard()->setText("clip");
}

void TestClipboard::cleanup()
{
    // The window is stopped before EndCase closes the case, the reverse of the order init sets
    // them up in.
    Stop(w);
    EndCase();
}

// A field on a tab that is not current cannot be entered, so callers show the page first;
// QTRY_VERIFY keeps processing events until the page reports itself visible.
void TestClipboard::ShowPage(QWidget *page)
{
    w->TabControl1->setCurrentWidget(page);
    QTRY_VERIFY(page->isVisible());
}

// Focus is given with a mouse reason and the test waits until the field really has it, so whatever
// reacts to the field being entered has run before the next step.
void TestClipboard::Enter(QWidget *field)
{
    field->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(field->hasFocus());
}

// The toolbar button pops up the Contacts page's PopupMenu1, the same menu whose items
// menusOfferTheCommands lists. The item is matched by exact text, and if several match the last
// one wins; with no match the case fails naming the item. Clicking the centre of the item's
// geometry and waiting for the menu to close makes sure the click was taken as a choice.
void TestClipboard::FromToolbarMenu(const QString &item)
{
    QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TMenuBtn"), Qt::LeftButton);
    QMenu *menu = w->Contacts->PopupMenu1;
    QTRY_VERIFY(menu->isVisible());
    QAction *action = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == item)
            action = a;
    QVERIFY2(action, qPrintable(item));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

// "Add" is clicked with Contacts shown, then Edit1 is entered, so it becomes the last entered
// field; the typed name is selected so that Copy and Cut have something to take.
QLineEdit *TestClipboard::NewContactNamed(const QString &last)
{
    ShowPage(w->Contacts);
    QTest::mouseClick(w->TAddBtn, Qt::LeftButton);
    QLineEdit *edit = w->Contacts->Edit1;
    Enter(edit);
    QTest::keyClicks(edit, last);
    edit->selectAll();
    return edit;
}

// The press, an explicit context-menu event at the same point and the release follow the order of
// a real right-click; the point (5, 5) lies inside the field and is mapped to global coordinates
// for the event.
void TestClipboard::OpenFieldMenu(QLineEdit *field)
{
    QTest::mousePress(field, Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &ev);
    QTest::mouseRelease(field, Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(w->FieldClipboard->PopupMenu5->isVisible());
}

// Opens the field's own menu and clicks the given action at the centre of its geometry, then waits
// for the menu to close.
void TestClipboard::FromFieldMenu(QLineEdit *field, QAction *item)
{
    OpenFieldMenu(field);
    QMenu *menu = w->FieldClipboard->PopupMenu5;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
}

// Any field that is not a QLineEdit is read as a QPlainTextEdit.
QString TestClipboard::Text(QWidget *field)
{
    if (auto *e = qobject_cast<QLineEdit *>(field))
        return e->text();
    return static_cast<QPlainTextEdit *>(field)->toPlainText();
}

// Every field in Fields() is entered in turn after showing whichever of the three pages contains
// it; a field on none of them is entered on the page already shown.
void TestClipboard::enteringAFieldMakesItThePasteTarget()
{
    const QList<QWidget *> &fields = w->FieldClipboard->Fields();
    QStringList names;
    for (QWidget *f : fields)
        names << f->objectName();
    // The order and the count of 26 are both checked: any field added, dropped or moved in the
    // list fails here.
    QCOMPARE(names, (QStringList{"Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",  "Edit8",  "Edit9",
                                 "Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit42", "Edit43", "Edit44", "Edit45",
                                 "Edit46", "Edit47", "Edit48", "Edit33", "Edit51", "Memo1",  "Memo2",  "Memo3"}));
    for (QWidget *f : fields) {
        for (QWidget *page :
             {static_cast<QWidget *>(w->Contacts), static_cast<QWidget *>(w->Notes), static_cast<QWidget *>(w->Letters)})
            if (page->isAncestorOf(f))
                ShowPage(page);
        Enter(f);
        QCOMPARE(w->FLDFOCUSED, f->objectName());
    }
    // Other controls leave it as it was.
    Enter(w->Notes->Edit12);
    // Edit19 is not in the list, so entering it and then leaving for the options page keeps
    // "Edit12" as the last entered field.
    Enter(w->Notes->Edit19);
    ShowPage(w->TabOptions);
    QCOMPARE(w->FLDFOCUSED, QStringLiteral("Edit12"));
}

// "Hello " leaves the cursor at the end of the body, so pasting "world" there gives "Hello world";
// the letter's record is checked as well as the widget.
void TestClipboard::pasteGoesIntoTheLastEnteredField()
{
    ShowPage(w->Letters);
    TClientTable &letter = w->ClientDataSet10;
    QToolButton *add = fixture::Find<QToolButton>(w.get(), "TAddBtn");
    QTest::mouseClick(add, Qt::LeftButton);
    QPlainTextEdit *body = w->Letters->Memo2;
    Enter(body);
    QTest::keyClicks(body, "Hello ");
    // Another control (not one of the fields) takes the focus; "Paste" still goes into the body.
    Enter(w->Letters->CMBGRTCLN);
    QApplication::clipboard()->setText("world");
    FromToolbarMenu("Paste");
    QCOMPARE(body->toPlainText(), QStringLiteral("Hello world"));
    QCOMPARE(letter.FieldByName("LetterBody").AsString(), QStringLiteral("Hello world"));
    // A field of a page that is not shown takes nothing.
    ShowPage(w->TabOptions);
    QCOMPARE(w->FLDFOCUSED, QStringLiteral("Memo2"));
    FromToolbarMenu("Paste");
    QCOMPARE(body->toPlainText(), QStringLiteral("Hello world"));
    QCOMPARE(letter.FieldByName("LetterBody").AsString(), QStringLiteral("Hello world"));
}

void TestClipboard::copyAndCutTakeTheLastSelection()
{
    // Edit1 gets a selection ("Smith", characters 0 to 5) without being entered, so it is not the
    // last entered field when Copy and Cut run.
    QLineEdit *last = w->Contacts->Edit1;
    QPlainTextEdit *note = w->Notes->Memo3;
    last->setText("Smithers");
    last->setSelection(0, 5);
    ShowPage(w->Notes);
    w->ClientDataSet3.FieldByName("NoteName").SetAsString("Shopping");
    Enter(note);
    QTest::keyClicks(note, "buy milk and eggs");
    // Positions 4 to 8 of "buy milk and eggs" select "milk"; cutting it leaves the two spaces
    // around it, giving "buy  and eggs".
    QTextCursor c = note->textCursor();
    c.setPosition(4);
    c.setPosition(8, QTextCursor::KeepAnchor);
    note->setTextCursor(c);
    FromToolbarMenu("Copy");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("milk"));
    FromToolbarMenu("Cut");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("milk"));
    QCOMPARE(note->toPlainText(), QStringLiteral("buy  and eggs"));
    // Only the selection that went to the clipboard is cut.
    QCOMPARE(last->text(), QStringLiteral("Smithers"));
    QCOMPARE(last->selectedText(), QStringLiteral("Smith"));
    // The stored Note is checked only after focus has moved on to Edit13.
    w->Notes->Edit13->setFocus();
    QTRY_VERIFY(w->Notes->Edit13->hasFocus());
    QCOMPARE(w->ClientDataSet3.FieldByName("Note").AsString(), QStringLiteral("buy  and eggs"));
}

// Clearing the last entered field leaves the toolbar commands with no target: Copy keeps "clip" on
// the clipboard, Cut and Paste change no field, and Edit5's "Paris" stays.
void TestClipboard::nothingSelectedOrEnteredChangesNothing()
{
    ShowPage(w->Contacts);
    w->Contacts->Edit5->setText("Paris");
    w->FLDFOCUSED.clear();
    FromToolbarMenu("Copy");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
    FromToolbarMenu("Cut");
    FromToolbarMenu("Paste");
    for (QWidget *f : w->FieldClipboard->Fields())
        QVERIFY2(!Text(f).contains("clip"), qPrintable(f->objectName()));
    QCOMPARE(w->Contacts->Edit5->text(), QStringLiteral("Paris"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
}

// Both Edit1 and Edit2 open the same PopupMenu5, which must list the three commands with their
// shortcuts; choosing Copy puts the field's selected "Jones" on the clipboard.
void TestClipboard::menusOfferTheCommands()
{
    ShowPage(w->Contacts);
    for (QLineEdit *e : {w->Contacts->Edit1, w->Contacts->Edit2}) {
        Enter(e);
        e->setText("Jones");
        e->selectAll();
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(e, &ev);
        QMenu *menu = w->FieldClipboard->PopupMenu5;
        QTRY_VERIFY(menu->isVisible());
        QStringList items;
        QStringList keys;
        for (QAction *a : menu->actions()) {
            items << a->text();
            keys << a->shortcut().toString();
        }
        QCOMPARE(items, (QStringList{"Copy", "Cut", "Paste"}));
        QCOMPARE(keys, (QStringList{"Ctrl+C", "Ctrl+X", "Ctrl+V"}));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w->FieldClipboard->mnuCopy).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Jones"));
        // Resetting the clipboard makes the second round's check show a copy made in that round.
        QApplication::clipboard()->setText("clip");
    }
    // The photo menu keeps its own items first.
    QStringList photo;
    // Separators are skipped, but the line of dashes is an ordinary text item, so seven entries
    // are expected.
    for (QAction *a : w->Contacts->PopupMenu1->actions())
        if (!a->isSeparator())
            photo << a->text();
    QCOMPARE(photo,
             (QStringList{"Open Picture for Name and Address", "Delete Picture from Name and Address",
                          "-------------------------------------------------", "Help", "Copy", "Cut", "Paste"}));
}

// With the field entered, its own Ctrl+C, Ctrl+V and Ctrl+X work: End drops the selection so the
// paste appends, "Lyon" becoming "LyonLyon", and cutting everything leaves it empty.
void TestClipboard::fieldsKeepTheirOwnShortcuts()
{
    ShowPage(w->Contacts);
    QLineEdit *city = w->Contacts->Edit5;
    Enter(city);
    QTest::keyClicks(city, "Lyon");
    city->selectAll();
    QTest::keyClick(city, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Lyon"));
    QTest::keyClick(city, Qt::Key_End);
    QTest::keyClick(city, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(city->text(), QStringLiteral("LyonLyon"));
    city->selectAll();
    QTest::keyClick(city, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(city->text(), QString());
}

// A note's text selected on the "Notes" page stays when the user cuts or copies on the
// "Contacts" page: the commands act on the field the user sees.
void TestClipboard::aSelectionOnAHiddenPageIsLeftAlone()
{
    ShowPage(w->Notes);
    w->ClientDataSet3.FieldByName("NoteName").SetAsString("Memo");
    QPlainTextEdit *note = w->Notes->Memo3;
    Enter(note);
    QTest::keyClicks(note, "memo three text");
    note->selectAll();
    // Adding a contact switches to the Contacts page, leaving the note's full selection on the now
    // hidden Notes page.
    QLineEdit *last = NewContactNamed("Hansen");
    FromFieldMenu(last, w->FieldClipboard->mnuCopy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hansen"));
    QCOMPARE(last->text(), QStringLiteral("Hansen"));
    last->selectAll();
    FromFieldMenu(last, w->FieldClipboard->mnuCut);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Hansen"));
    QCOMPARE(last->text(), QString());
    QCOMPARE(note->toPlainText(), QStringLiteral("memo three text"));
    QCOMPARE(note->textCursor().selectedText(), QStringLiteral("memo three text"));
    QCOMPARE(w->ClientDataSet3.FieldByName("Note").AsString(), QStringLiteral("memo three text"));

    // The right-clicked field takes the command, also when another field was entered last.
    QLineEdit *first = w->Contacts->Edit2;
    first->setText("Ida");
    first->selectAll();
    // Edit2 holds the selection while Edit5 is entered; the menu opens from Edit2, and opening it
    // leaves Edit5 as the last entered field.
    Enter(w->Contacts->Edit5);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), first->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(first, &ev);
    QMenu *menu = w->FieldClipboard->PopupMenu5;
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(w->FLDFOCUSED, QStringLiteral("Edit5"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w->FieldClipboard->mnuCopy).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Ida"));

    // The toolbar's menu with the field entered last on a page not shown: nothing happens.
    ShowPage(w->Notes);
    Enter(note);
    note->selectAll();
    ShowPage(w->Letters);
    Enter(w->Letters->CMBGRTCLN);
    QApplication::clipboard()->setText("clip");
    FromToolbarMenu("Cut");
    FromToolbarMenu("Copy");
    FromToolbarMenu("Paste");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clip"));
    QCOMPARE(note->toPlainText(), QStringLiteral("memo three text"));
}

// Each row names the key pressed with Ctrl, the clipboard text expected afterwards and Edit1's
// text afterwards; Ctrl+V replaces the selected "Jones" with the "clip" set by init.
void TestClipboard::shortcutsWorkWhileTheMenuIsOpen_data()
{
    QTest::addColumn<int>("key");
    // clang-format off
    QTest::addColumn<QString>("clipboard");   // afterwards
    QTest::addColumn<QString>("field");       // the last name afterwards
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << "Jones" << "Jones";
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << "Jones" << "";
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << "clip" << "clip";
    // clang-format on
}

// The keys the menu shows next to its items do what the items do, with the menu open.
void TestClipboard::shortcutsWorkWhileTheMenuIsOpen()
{
    // The key goes to the open menu itself, not to the field; the menu must close and the command
    // must act on the field it was opened for.
    QFETCH(int, key);
    QFETCH(QString, clipboard);
    QFETCH(QString, field);
    QLineEdit *last = NewContactNamed("Jones");
    OpenFieldMenu(last);
    QMenu *menu = w->FieldClipboard->PopupMenu5;
    QTest::keyClick(menu, Qt::Key(key), Qt::ControlModifier);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    QCOMPARE(last->text(), field);
    // From the toolbar's menu the field entered last takes it.
    last->setText("Moss");
    last->selectAll();
    QTest::mouseClick(fixture::Find<QToolButton>(w.get(), "TMenuBtn"), Qt::LeftButton);
    QTRY_VERIFY(w->Contacts->PopupMenu1->isVisible());
    QTest::keyClick(w->Contacts->PopupMenu1, Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY(!w->Contacts->PopupMenu1->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Moss"));
}

LARKDEX_TEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
