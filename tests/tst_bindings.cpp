/*
 * Qt tests for how FieldBinding moves values between widgets and a TClientTable, and how
 * Navigator's buttons follow the table's state. Each test builds a table with MakeTable in a fresh
 * temporary folder, binds the controls of a Form to its fields, and drives the widgets with
 * simulated keys, clicks and focus changes. The checks then read the table's state, field values
 * and FieldWritten signals, and the error list that fixture::Scripted() collects. The rules under
 * test are these: showing a record never writes, typed text is written on leaving, on Return or on
 * CommitFocused, and unchanged values leave the table browsing.
 */
#include "fixture/Fixture.h"

#include "platform/DateEdit.h"
#include "platform/FieldBinding.h"
#include "platform/Navigator.h"
#include "store/ClientTable.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// ID, Name text(10), Note memo, Flag Boolean, Kind text(10), Birth text(20), When date-time
FieldDefList PeopleLayout()
{
    FieldDefList defs;
    defs.append({QStringLiteral("ID"), FieldType::AutoInc, 0, false, true});
    // Name sits at index 1; navigatorPostErrorGoesToHandler makes defs[1] required, so reordering
    // these appends changes which field that test makes mandatory.
    defs.append({QStringLiteral("Name"), FieldType::Text, 10});
    defs.append({QStringLiteral("Note"), FieldType::Memo});
    defs.append({QStringLiteral("Flag"), FieldType::Boolean});
    defs.append({QStringLiteral("Kind"), FieldType::Text, 10});
    defs.append({QStringLiteral("Birth"), FieldType::Text, 20});
    // MakeTable never sets When, so it starts null in every record, which dateIntoDateTimeField
    // relies on.
    defs.append({QStringLiteral("When"), FieldType::DateTime});
    return defs;
}

// One row's values, in the order MakeTable writes them; there is no member for When.
struct Person {
    QString name, note;
    bool flag;
    QString kind, birth;
};

// A table over a real file: written, closed and opened again, browsing at its first record.
std::unique_ptr<TClientTable> MakeTable(const QString &folder, const QList<Person> &rows)
{
    // The table is built from the layout, created empty, filled one Append/Post pair per row,
    // saved, and then loaded back from the file.
    auto t = std::make_unique<TClientTable>(PeopleLayout());
    t->SetFileName(folder + QStringLiteral("/People.cds"));
    t->CreateDataSet();
    for (const Person &p : rows) {
        t->Append();
        t->FieldByName(QStringLiteral("Name")).SetAsString(p.name);
        t->FieldByName(QStringLiteral("Note")).SetAsString(p.note);
        t->FieldByName(QStringLiteral("Flag")).SetAsBoolean(p.flag);
        t->FieldByName(QStringLiteral("Kind")).SetAsString(p.kind);
        t->FieldByName(QStringLiteral("Birth")).SetAsString(p.birth);
        t->Post();
    }
    // Saving, closing and reopening means each test starts from a table read back from the file,
    // in browse state, rather than one fresh from the append cycle.
    t->SaveToFile();
    t->Close();
    t->Open();
    // Ordering by Name makes the record numbers alphabetical: with kPeople, 1 is Adams, 2 is Brown
    // and 3 is Clark. Tests that call SetRecNo(2) for Brown, and the move from "Typing" in
    // typedTextSurvivesOtherWrites, depend on this order.
    t->SetIndexFieldNames(QStringLiteral("Name"));
    t->First();
    return t;
}

// Adams fills every field. Brown leaves Note and Birth blank, and Clark leaves Kind and Birth
// blank. This gives each control both a filled record and a blank one to show.
const QList<Person> kPeople = {
    {"Adams", "line one\nline two", true, "Ms.", "3/15/1980"},
    {"Brown", "", false, "Mr.", ""},
    {"Clark", "memo", false, "", ""},
};

// A window with one control of each kind and a plain push button to take the focus.
struct Form {
    // The window is declared first, so it is built before the child controls are created and can
    // own them once the layout adds them.
    QWidget window;
    QLineEdit *line = new QLineEdit;
    QPlainTextEdit *memo = new QPlainTextEdit;
    QComboBox *combo = new QComboBox;   // fixed list, at once
    QComboBox *typed = new QComboBox;   // editable, on leaving
    QCheckBox *check = new QCheckBox(QStringLiteral("Flag"));
    DateEdit *date = new DateEdit;
    QLabel *label = new QLabel;
    QLineEdit *other = new QLineEdit;   // unbound, takes the focus

    Form()
    {
        // Adding each widget to a layout on the window reparents it to the window, and the window
        // then deletes the raw pointers created above.
        auto *lay = new QVBoxLayout(&window);
        // The casts give the initializer list a single element type; without them the mixed widget
        // pointers cannot form one list.
        for (QWidget *w : {static_cast<QWidget *>(line), static_cast<QWidget *>(memo), static_cast<QWidget *>(combo),
                           static_cast<QWidget *>(typed), static_cast<QWidget *>(check), static_cast<QWidget *>(date),
                           static_cast<QWidget *>(label), static_cast<QWidget *>(other)})
            lay->addWidget(w);
        combo->addItems({QStringLiteral("Mr."), QStringLiteral("Mrs."), QStringLiteral("Ms.")});
        typed->setEditable(true);
        // NoInsert keeps typed text such as "Dr." out of the item list while still leaving it as
        // the current text.
        typed->setInsertPolicy(QComboBox::NoInsert);
        typed->addItems({QStringLiteral("Mr."), QStringLiteral("Mrs."), QStringLiteral("Ms.")});
        // With this set, Tab moves the focus out of the memo instead of typing a tab character
        // into the note.
        memo->setTabChangesFocus(true);
    }

    // Two controls share Name (line and label) and two share Kind (combo and typed), so tests can
    // check that a write through one shows at once in the other. The date edit goes on the text
    // field Birth here; dateIntoDateTimeField binds it to When instead.
    void BindAll(TClientTable *t)
    {
        FieldBinding::Bind(line, t, QStringLiteral("Name"));
        FieldBinding::Bind(memo, t, QStringLiteral("Note"));
        FieldBinding::Bind(combo, t, QStringLiteral("Kind"), WriteMoment::AtOnce);
        FieldBinding::Bind(typed, t, QStringLiteral("Kind"), WriteMoment::OnLeaving);
        FieldBinding::Bind(check, t, QStringLiteral("Flag"));
        FieldBinding::Bind(date, t, QStringLiteral("Birth"));
        FieldBinding::Bind(label, t, QStringLiteral("Name"));
    }

    // Tests that rely on focus changes need an active window, so a false result fails the test
    // early through QVERIFY.
    bool Show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }

    // Any kind not named below, such as "label", falls back to the label.
    QWidget *Control(const QString &kind) const
    {
        if (kind == QLatin1String("line"))
            return line;
        if (kind == QLatin1String("memo"))
            return memo;
        if (kind == QLatin1String("combo"))
            return combo;
        if (kind == QLatin1String("typed"))
            return typed;
        if (kind == QLatin1String("check"))
            return check;
        if (kind == QLatin1String("date"))
            return date;
        return label;
    }

    // Each control's display is reduced to one string so the table-driven tests can compare it. A
    // ticked check box gives "1" and an unticked one gives an empty string.
    QString Shown(const QString &kind) const
    {
        if (kind == QLatin1String("line"))
            return line->text();
        if (kind == QLatin1String("memo"))
            return memo->toPlainText();
        if (kind == QLatin1String("combo"))
            return combo->currentText();
        if (kind == QLatin1String("typed"))
            return typed->currentText();
        if (kind == QLatin1String("check"))
            return check->isChecked() ? QStringLiteral("1") : QString();
        if (kind == QLatin1String("date"))
            return date->Text();
        return label->text();
    }
};

// Types into the control that has the focus, replacing its text.
void TypeInto(QWidget *w, const QString &text)
{
    // The focus is set first and the real focus widget read back, because it can be a child of the
    // control; the date edit, for example, hands focus to its inner line edit.
    w->setFocus(Qt::TabFocusReason);
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    // Ctrl+A then Delete removes the existing text, so an empty text argument leaves the control
    // cleared, which is how emptyTextStoresNull and dateTypedNoDateGoesBack clear a field.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
}

}   // namespace

// Each slot is one test run by QtTest; init and cleanup wrap every one of them with a fresh data
// folder and an empty error record.
class TestBindings : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Resetting the scripted fixture before each test lets the error-count checks start from
        // zero.
        dir = std::make_unique<fixture::TempDataFolder>();
        fixture::Scripted().Reset();
    }
    // Tables made in a test are destroyed when the test function returns, so the folder is removed
    // only after they are gone.
    void cleanup() { dir.reset(); }

    void showingNeverWrites_data()
    {
        QTest::addColumn<QString>("kind");
        // clang-format off
        QTest::addColumn<QStringList>("expected");   // shown at Adams, Brown, Clark
        QTest::newRow("line") << "line" << QStringList{"Adams", "Brown", "Clark"};
        QTest::newRow("memo") << "memo" << QStringList{"line one\nline two", "", "memo"};
        QTest::newRow("combo at once") << "combo" << QStringList{"Ms.", "Mr.", ""};
        QTest::newRow("combo editable") << "typed" << QStringList{"Ms.", "Mr.", ""};
        QTest::newRow("check box") << "check" << QStringList{"1", "", ""};
        QTest::newRow("date") << "date" << QStringList{"3/15/1980", "", ""};
        QTest::newRow("label") << "label" << QStringList{"Adams", "Brown", "Clark"};
        // clang-format on
    }
    // The records move while the control has the focus, and the focus leaving then commits
    // nothing, because the control only ever showed stored values.
    void showingNeverWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QSignalSpy written(t.get(), &TClientTable::FieldWritten);

        // The control has the focus while the records move under it.
        f.Control(kind)->setFocus();
        for (int i = 0; i < 3; ++i) {
            // Record numbers are 1-based, so i = 0 shows Adams, following the order MakeTable's
            // Name index gives.
            t->SetRecNo(i + 1);
            QCOMPARE(f.Shown(kind), expected.at(i));
            QCOMPARE(t->State(), DataSetState::Browse);
        }
        // Moving back to Adams before the focus leaves means the leave-time compare runs against
        // the record the control now shows.
        t->First();
        f.other->setFocus();
        // processEvents delivers the pending focus-out event so the binding's leave handling runs
        // before the checks.
        QApplication::processEvents();
        FieldBinding::CommitFocused(&f.window);
        QCOMPARE(t->State(), DataSetState::Browse);
        QVERIFY(!t->Modified());
        QCOMPARE(written.count(), 0);
        QVERIFY(fixture::Scripted().errors.isEmpty());
    }

    // While a record is loaded into a control, the control's own change signals stay silent; the
    // binding reports the load through Shown instead.
    void showingBlocksControlSignals()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QSignalSpy lineChanged(f.line, &QLineEdit::textChanged);
        QSignalSpy checkToggled(f.check, &QCheckBox::toggled);
        QSignalSpy comboChanged(f.combo, &QComboBox::currentIndexChanged);
        QSignalSpy shown(FieldBinding::Of(f.line), &FieldBinding::Shown);
        // Brown to Clark changes every bound value: the name, the tick box state after Adams and
        // the combo index. Any leaked signal would therefore show up, and two moves give at least
        // two Shown signals.
        t->Next();
        t->Last();
        QCOMPARE(lineChanged.count(), 0);
        QCOMPARE(checkToggled.count(), 0);
        QCOMPARE(comboChanged.count(), 0);
        QVERIFY(shown.count() >= 2);   // the page's record-change hook
    }

    // A move to a record with the same shown text still tells the page.
    void shownOnMoveWithSameText()
    {
        // Both rows have the name "Same", so the line edit's text does not change when Next moves
        // to the second one.
        auto t = MakeTable(dir->Path(), {{"Same", "a", false, "", ""}, {"Same", "b", false, "", ""}});
        QLineEdit e;
        FieldBinding *b = FieldBinding::Bind(&e, t.get(), QStringLiteral("Name"));
        QSignalSpy shown(b, &FieldBinding::Shown);
        t->Next();
        QCOMPARE(e.text(), QStringLiteral("Same"));
        QVERIFY(shown.count() >= 1);
    }

    void typingThenLeavingWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // clang-format off
        QTest::newRow("line") << "line" << "Name" << "Zed" << "Zed";
        // Name is text(10), so the 13 typed letters are cut to the first 10 when stored.
        QTest::newRow("line cut to size") << "line" << "Name" << "Abcdefghijklm" << "Abcdefghij";
        QTest::newRow("memo") << "memo" << "Note" << "new text" << "new text";
        QTest::newRow("combo editable") << "typed" << "Kind" << "Dr." << "Dr.";
        QTest::newRow("date") << "date" << "Birth" << "7/4/1976" << "7/4/1976";
        // The date is stored without leading zeros: "07/04/1976" is kept as "7/4/1976".
        QTest::newRow("date normalised") << "date" << "Birth" << "07/04/1976" << "7/4/1976";
        // clang-format on
    }
    // The text is typed into one control on Brown, and the focus then moves to the unbound editor.
    // The table must reach Edit state holding the stored form of the text, and the control must
    // show that same form. The change is posted only by the explicit Post.
    void typingThenLeavingWrites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        auto t = MakeTable(dir->Path(), kPeople);
        t->SetRecNo(2);   // Brown
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());

        TypeInto(f.Control(kind), typed);
        QCOMPARE(t->State(), DataSetState::Browse);   // nothing written while typing
        f.other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();

        // Leaving writes the field and puts the table into Edit, but it does not post; the Post
        // below does that.
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(field).AsString(), stored);
        QCOMPARE(f.Shown(kind), stored);   // the control shows what the field took
        t->Post();
        QCOMPARE(t->FieldByName(field).AsString(), stored);
        QVERIFY(fixture::Scripted().errors.isEmpty());
    }

    // Return commits the line edit's text while the focus stays in it, and the label bound to Name
    // shows the new value straight away.
    void enterWritesLineEdit()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.line, QStringLiteral("Young"));
        QTest::keyClick(f.line, Qt::Key_Return);
        QCOMPARE(f.line, QApplication::focusWidget());
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Young"));
        QCOMPARE(f.label->text(), QStringLiteral("Young"));   // every control on the field follows
    }

    void commitFocusedWritesWithoutFocusChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // clang-format off
        QTest::newRow("line") << "line" << "Name" << "Typed";
        QTest::newRow("memo") << "memo" << "Note" << "typed memo";
        QTest::newRow("combo editable") << "typed" << "Kind" << "Prof.";
        QTest::newRow("date") << "date" << "Birth" << "1/2/2003";
        // clang-format on
    }
    // CommitFocused writes the pending text of whichever control has the focus in the given window
    // and leaves the focus where it is. For the date row, that focus widget is the date edit's
    // inner line edit.
    void commitFocusedWritesWithoutFocusChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.Control(kind), typed);
        QWidget *focus = QApplication::focusWidget();
        FieldBinding::CommitFocused(&f.window);
        QCOMPARE(QApplication::focusWidget(), focus);
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(field).AsString(), typed);
    }

    // The typed text stays pending, because CommitFocused acts only on a window that holds the
    // focused control; another window or nullptr writes nothing.
    void commitFocusedIgnoresOtherWindows()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.line, QStringLiteral("Typed"));
        QWidget elsewhere;
        FieldBinding::CommitFocused(&elsewhere);
        FieldBinding::CommitFocused(nullptr);
        QCOMPARE(t->State(), DataSetState::Browse);
    }

    void unchangedValueKeepsBrowsing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("recNo");
        // clang-format off
        QTest::addColumn<QString>("typed");   // typed and then typed back, or nothing
        QTest::newRow("line untouched") << "line" << 1 << QString();
        QTest::newRow("line typed back") << "line" << 1 << "Adams";
        QTest::newRow("line over null") << "line" << 2 << QString();
        QTest::newRow("memo untouched") << "memo" << 1 << QString();
        QTest::newRow("memo typed back") << "memo" << 3 << "memo";
        QTest::newRow("memo empty over null") << "memo" << 2 << QString();
        QTest::newRow("combo editable typed back") << "typed" << 1 << "Ms.";
        QTest::newRow("date untouched") << "date" << 1 << QString();
        // "03/15/1980" names the same day as Adams's stored "3/15/1980", so it counts as unchanged
        // even though the text differs.
        QTest::newRow("date same date") << "date" << 1 << "03/15/1980";
        QTest::newRow("date empty") << "date" << 2 << QString();
        // clang-format on
    }
    // A null typed value only gives the control the focus, while any other value is typed in. In
    // both cases CommitFocused and then leaving must keep the table browsing with no FieldWritten
    // signal.
    void unchangedValueKeepsBrowsing()
    {
        QFETCH(QString, kind);
        QFETCH(int, recNo);
        QFETCH(QString, typed);
        auto t = MakeTable(dir->Path(), kPeople);
        t->SetRecNo(recNo);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QSignalSpy written(t.get(), &TClientTable::FieldWritten);
        // QString() is null while the typed rows carry non-null strings, so isNull separates
        // "nothing typed" from "typed back".
        if (typed.isNull())
            f.Control(kind)->setFocus(Qt::TabFocusReason);
        else
            TypeInto(f.Control(kind), typed);
        FieldBinding::CommitFocused(&f.window);
        f.other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(t->State(), DataSetState::Browse);
        QCOMPARE(written.count(), 0);
    }

    // Another field written under a control that is being typed in leaves its text alone.
    void typedTextSurvivesOtherWrites()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.line, QStringLiteral("Typing"));
        // The note is written by code while the line edit still holds unwritten text. The memo
        // shows the new note, but the line edit keeps what was typed.
        t->Edit();
        t->FieldByName(QStringLiteral("Note")).SetAsString(QStringLiteral("by code"));
        QCOMPARE(f.memo->toPlainText(), QStringLiteral("by code"));
        QCOMPARE(f.line->text(), QStringLiteral("Typing"));
        f.other->setFocus(Qt::TabFocusReason);
        // Leaving then writes the typed name into the record that is already in edit.
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Typing"));

        // A move shows the other record whatever was typed ("Typing" now sorts last).
        TypeInto(f.line, QStringLiteral("Lost"));
        // Moving the record reloads the line edit from the new current record and drops the
        // pending "Lost".
        t->First();
        QCOMPARE(f.line->text(), t->FieldByName(QStringLiteral("Name")).AsString());
        // Locate fails because "Lost" was never written to any record.
        QVERIFY(!t->Locate(QStringLiteral("Name"), QStringLiteral("Lost")));
    }

    // Clearing Adams's name and leaving writes a null, not an empty string, into Name.
    void emptyTextStoresNull()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.line, QString());
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->State(), DataSetState::Edit);
        QVERIFY(t->FieldByName(QStringLiteral("Name")).IsNull());
    }

    // Ticking Brown's box writes Flag at once, without waiting for the focus to leave, and the
    // value survives a post and a move away and back.
    void checkBoxWritesAtOnce()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        t->SetRecNo(2);   // Brown, not ticked
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QVERIFY(!f.check->isChecked());
        // The click lands 6 pixels in from the left edge at mid-height, which is inside the check
        // box.
        QTest::mouseClick(f.check, Qt::LeftButton, {}, QPoint(6, f.check->height() / 2));
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(QStringLiteral("Flag")).AsBoolean(), true);
        t->Post();
        // Moving to First and back to record 2 makes the box show Brown's value as reloaded from
        // the table, not the leftover widget state.
        t->First();
        t->SetRecNo(2);
        QVERIFY(f.check->isChecked());
    }

    // The fixed-list combo writes as soon as its selection changes, and the editable combo on the
    // same field follows.
    void comboWritesAtOnce()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        t->SetRecNo(2);   // Brown, "Mr."
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QCOMPARE(f.combo->currentText(), QStringLiteral("Mr."));
        f.combo->setFocus(Qt::TabFocusReason);
        // In the list order Mr., Mrs., Ms., Down moves from "Mr." to "Mrs.".
        QTest::keyClick(f.combo, Qt::Key_Down);
        QCOMPARE(f.combo->currentText(), QStringLiteral("Mrs."));
        QCOMPARE(QApplication::focusWidget(), f.combo);
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(QStringLiteral("Kind")).AsString(), QStringLiteral("Mrs."));
        QCOMPARE(f.typed->currentText(), QStringLiteral("Mrs."));
    }

    // A value missing from a fixed list shows blank; leaving must not erase it.
    void comboValueNotInListIsKept()
    {
        // The only record's Kind is "Dr.", which the fixed list lacks, so the combo shows no
        // selection (-1). Entering and leaving must keep the table browsing and keep "Dr." stored.
        auto t = MakeTable(dir->Path(), {{"Dee", "", false, "Dr.", ""}});
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QCOMPARE(f.combo->currentIndex(), -1);
        f.combo->setFocus(Qt::TabFocusReason);
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->State(), DataSetState::Browse);
        QCOMPARE(t->FieldByName(QStringLiteral("Kind")).AsString(), QStringLiteral("Dr."));
    }

    // Refilling a combo's list by code is no user change.
    void comboRefillDoesNotWrite()
    {
        // Both combos are cleared and refilled by code while the editable one has the focus. Each
        // new list starts with "Ms.", Adams's stored Kind, and leaving afterwards must write
        // nothing.
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        f.typed->setFocus(Qt::TabFocusReason);
        f.typed->clear();
        f.typed->addItems({QStringLiteral("Ms."), QStringLiteral("Sir")});
        f.combo->clear();
        f.combo->addItems({QStringLiteral("Ms.")});
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->State(), DataSetState::Browse);
        QCOMPARE(f.typed->currentText(), QStringLiteral("Ms."));
        QCOMPARE(f.combo->currentText(), QStringLiteral("Ms."));
    }

    void dateOverEmptyStaysEmptyUntilPicked()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        t->SetRecNo(2);   // no birth date
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        QVERIFY(f.date->IsEmpty());
        QVERIFY(!f.date->Date().isValid());

        // Entering and leaving, and opening the calendar without a pick, write nothing.
        f.date->setFocus(Qt::TabFocusReason);
        // The calendar popup is opened and then hidden through its window without any date being
        // clicked.
        f.date->ShowCalendar();
        QVERIFY(f.date->Calendar()->isVisible());
        f.date->Calendar()->window()->hide();
        f.other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY(f.date->IsEmpty());
        QCOMPARE(t->State(), DataSetState::Browse);

        // A picked date is written on leaving.
        f.date->ShowCalendar();
        // Emitting clicked stands in for a user's pick. The popup closes, the text takes the date,
        // and the focus goes back to the inner line edit, but the field is written only when
        // CommitFocused runs.
        emit f.date->Calendar()->clicked(QDate(1999, 12, 31));
        QVERIFY(!f.date->Calendar()->isVisible());
        QCOMPARE(f.date->Text(), QStringLiteral("12/31/1999"));
        QCOMPARE(f.window.focusWidget(), f.date->LineEdit());
        FieldBinding::CommitFocused(&f.window);
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(QStringLiteral("Birth")).AsString(), QStringLiteral("12/31/1999"));
    }

    // Text that is not a date is dropped on leaving and the control goes back to the stored
    // "3/15/1980" with nothing written. A cleared date on leaving writes a null into Birth.
    void dateTypedNoDateGoesBack()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        TypeInto(f.date, QStringLiteral("no date"));
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.date->Text(), QStringLiteral("3/15/1980"));
        QCOMPARE(t->State(), DataSetState::Browse);
        // Clearing the date stores null.
        TypeInto(f.date, QString());
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->State(), DataSetState::Edit);
        QVERIFY(t->FieldByName(QStringLiteral("Birth")).IsNull());
    }

    // The date edit is bound to the date-time field When only after the window is shown, and When
    // is null for Adams, so the control starts empty.
    void dateIntoDateTimeField()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        QVERIFY(f.Show());
        FieldBinding::Bind(f.date, t.get(), QStringLiteral("When"));
        QVERIFY(f.date->IsEmpty());
        // 2024 is a leap year, so 2/29/2024 is a valid date, and only its date part is compared.
        TypeInto(f.date, QStringLiteral("2/29/2024"));
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->State(), DataSetState::Edit);
        QCOMPARE(t->FieldByName(QStringLiteral("When")).AsDateTime().date(), QDate(2024, 2, 29));
        t->Post();
        // Brown's When is null, so moving there empties the control, and Prior brings back the
        // posted date.
        t->Next();
        QVERIFY(f.date->IsEmpty());
        t->Prior();
        QCOMPARE(f.date->Date(), QDate(2024, 2, 29));
    }

    // An open empty table shows empty controls that take input: leaving a field
    // unchanged writes nothing, typing starts the first record.
    void emptyTableTakesInput()
    {
        // The table is open but holds no records, so every bound control is expected to be enabled
        // and to show nothing.
        auto t = MakeTable(dir->Path(), {});
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        for (const char *kind : {"line", "memo", "combo", "typed", "check", "date"}) {
            QWidget *w = f.Control(QLatin1String(kind));
            QVERIFY2(w->isEnabled(), kind);
            QVERIFY2(f.Shown(QLatin1String(kind)).isEmpty(), kind);
            // WriteIfChanged on an untouched control compares an empty display with an empty field
            // and writes nothing.
            FieldBinding::Of(w)->WriteIfChanged();
        }
        QCOMPARE(t->State(), DataSetState::Browse);
        TypeInto(f.line, QStringLiteral("First"));
        f.other->setFocus(Qt::TabFocusReason);
        // With no record to edit, the first typed value starts an insert, and posting it gives the
        // table one record.
        QCOMPARE(t->State(), DataSetState::Insert);
        t->Post();
        QCOMPARE(t->RecordCount(), 1);
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("First"));
    }

    // A closed table leaves every bound control disabled and blank, and WriteIfChanged on them
    // does nothing.
    void closedTable()
    {
        auto t = MakeTable(dir->Path(), {});
        t->Close();
        Form f;
        f.BindAll(t.get());
        QVERIFY(f.Show());
        for (const char *kind : {"line", "memo", "combo", "typed", "check", "date"}) {
            QWidget *w = f.Control(QLatin1String(kind));
            QVERIFY2(!w->isEnabled(), kind);
            QVERIFY2(f.Shown(QLatin1String(kind)).isEmpty(), kind);
            FieldBinding::Of(w)->WriteIfChanged();
        }
        QCOMPARE(t->State(), DataSetState::Inactive);

        // A record makes the controls usable again.
        t->Open();
        // Once the table is open again, the Append gives the controls a record, and they become
        // enabled again.
        t->Append();
        QVERIFY(f.line->isEnabled());
        QVERIFY(f.check->isEnabled());
        TypeInto(f.line, QStringLiteral("New"));
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(t->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("New"));
        t->Post();
        QCOMPARE(t->RecordCount(), 1);

        // Closing empties and disables them again.
        t->Close();
        QVERIFY(f.line->text().isEmpty());
        QVERIFY(!f.line->isEnabled());
    }

    // A control the page disabled stays disabled when the table comes back.
    void pageDisabledControlStaysDisabled()
    {
        // The control is disabled before binding, and closing and reopening the table must not
        // turn it back on.
        auto t = MakeTable(dir->Path(), kPeople);
        QLineEdit e;
        e.setEnabled(false);
        FieldBinding::Bind(&e, t.get(), QStringLiteral("Name"));
        t->Close();
        t->Open();
        QVERIFY(!e.isEnabled());
    }

    // A write the table refuses reaches the error box once and leaves the table browsing.
    void refusedWriteShowsErrorBox()
    {
        // ID is an auto-increment field, so typing "77" into it and leaving is refused. The error
        // is reported once, the table stays browsing with its old ID, and the control keeps
        // showing "77".
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        QVERIFY(f.Show());
        FieldBinding::Bind(f.line, t.get(), QStringLiteral("ID"));   // filled by the table
        const QString id = f.line->text();
        TypeInto(f.line, QStringLiteral("77"));
        f.other->setFocus(Qt::TabFocusReason);
        QCOMPARE(fixture::Scripted().errors.size(), 1);
        QCOMPARE(t->State(), DataSetState::Browse);
        QCOMPARE(t->FieldByName(QStringLiteral("ID")).AsString(), id);
        QCOMPARE(f.line->text(), QStringLiteral("77"));
        // Return and CommitFocused with the same refused text must not add a second error.
        f.line->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.line, Qt::Key_Return);
        FieldBinding::CommitFocused(&f.window);
        QCOMPARE(fixture::Scripted().errors.size(), 1);
        // Moving shows the record again.
        t->Next();
        // Moving away and back reloads the line edit with the stored ID.
        t->First();
        QCOMPARE(f.line->text(), id);
    }

    // Binding a control a second time deletes its old binding, which the QPointer confirms by
    // going null. Of then returns the new binding, and the control shows Adams's Kind, "Ms.".
    void rebindReplacesBinding()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        QLineEdit e;
        FieldBinding *first = FieldBinding::Bind(&e, t.get(), QStringLiteral("Name"));
        QPointer<FieldBinding> gone(first);
        FieldBinding *second = FieldBinding::Bind(&e, t.get(), QStringLiteral("Kind"));
        QVERIFY(gone.isNull());
        QCOMPARE(FieldBinding::Of(&e), second);
        QCOMPARE(e.text(), QStringLiteral("Ms."));
    }

    // The binding outlives its table. Reload and WriteIfChanged after the table is gone must leave
    // the control empty and reach nothing.
    void tableDestroyedFirst()
    {
        QLineEdit e;
        {
            auto t = MakeTable(dir->Path(), kPeople);
            FieldBinding::Bind(&e, t.get(), QStringLiteral("Name"));
            QCOMPARE(e.text(), QStringLiteral("Adams"));
        }
        FieldBinding::Of(&e)->Reload();
        FieldBinding::Of(&e)->WriteIfChanged();
        QVERIFY(e.text().isEmpty());
    }

    void navigatorButtons_data()
    {
        QTest::addColumn<QString>("step");
        // clang-format off
        QTest::addColumn<QString>("enabled");   // F P N L I E S C: 1 on, 0 off
        // On the first record, First and Prior are off; Next, Last, Insert and Edit are on; Post
        // and Cancel are off.
        QTest::newRow("first") << "first" << "00111100";
        QTest::newRow("middle") << "middle" << "11111100";
        QTest::newRow("last") << "last" << "11001100";
        // While editing, the moves, Insert and Edit are off, and only Post and Cancel are on.
        QTest::newRow("editing") << "edit" << "00110011";
        QTest::newRow("inserting") << "insert" << "11110011";
        QTest::newRow("closed") << "close" << "00000000";
        // clang-format on
    }
    // Each row applies one step to a table browsing at Adams and reads the enabled state of every
    // button as a string of 0s and 1s.
    void navigatorButtons()
    {
        QFETCH(QString, step);
        QFETCH(QString, enabled);
        auto t = MakeTable(dir->Path(), kPeople);
        Navigator nav;
        nav.SetTable(t.get());
        if (step == QLatin1String("middle"))
            t->Next();
        if (step == QLatin1String("last"))
            t->Last();
        if (step == QLatin1String("edit"))
            t->Edit();
        if (step == QLatin1String("insert"))
            t->Append();
        if (step == QLatin1String("close"))
            t->Close();
        QString got;
        // The loop walks the Button values 0 to ButtonCount - 1, so the string's letters follow
        // the enum's order.
        for (int b = 0; b < Navigator::ButtonCount; ++b)
            got += nav.ButtonAt(Navigator::Button(b))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, enabled);
    }

    // Type a name, then press the navigator's post: the typed text is posted.
    void navigatorInsertTypePost()
    {
        auto t = MakeTable(dir->Path(), kPeople);
        Form f;
        auto *nav = new Navigator;
        // The layout reparents the navigator to the window, which owns the raw pointer from here
        // on.
        f.window.layout()->addWidget(nav);
        f.BindAll(t.get());
        nav->SetTable(t.get());
        QVERIFY(f.Show());
        // Insert starts a blank record, so the bound line edit empties.
        QTest::mouseClick(nav->ButtonAt(Navigator::Insert), Qt::LeftButton);
        QCOMPARE(t->State(), DataSetState::Insert);
        QVERIFY(f.line->text().isEmpty());
        TypeInto(f.line, QStringLiteral("Baker"));
        // The name is still only typed, not written, when Post is clicked, so the post has to take
        // the typed text into the record.
        QTest::mouseClick(nav->ButtonAt(Navigator::Post), Qt::LeftButton);
        QCOMPARE(t->State(), DataSetState::Browse);
        // The three kPeople rows plus Baker make four records, and Baker sorts between Adams and
        // Brown, so Next from Adams lands on Baker.
        QCOMPARE(t->RecordCount(), 4);
        QVERIFY(t->Locate(QStringLiteral("Name"), QStringLiteral("Baker")));
        QCOMPARE(f.line->text(), QStringLiteral("Baker"));
        QTest::mouseClick(nav->ButtonAt(Navigator::First), Qt::LeftButton);
        QCOMPARE(f.line->text(), QStringLiteral("Adams"));
        QTest::mouseClick(nav->ButtonAt(Navigator::Next), Qt::LeftButton);
        QCOMPARE(f.line->text(), QStringLiteral("Baker"));
        QVERIFY(fixture::Scripted().errors.isEmpty());
    }

    // Name becomes required on a new, empty table, so posting the blank inserted record fails. The
    // error reaches the scripted handler once, and the table stays in Insert state. Click drives
    // the buttons without the navigator ever being shown.
    void navigatorPostErrorGoesToHandler()
    {
        FieldDefList defs = PeopleLayout();
        defs[1].required = true;
        auto t = std::make_unique<TClientTable>(defs);
        t->SetFileName(dir->Path() + QStringLiteral("/Req.cds"));
        t->CreateDataSet();
        Navigator nav;
        nav.SetTable(t.get());
        nav.Click(Navigator::Insert);
        nav.Click(Navigator::Post);
        QCOMPARE(fixture::Scripted().errors.size(), 1);
        QCOMPARE(t->State(), DataSetState::Insert);
    }

private:
    // This is a fresh temporary folder for each test, created in init and removed in cleanup.
    std::unique_ptr<fixture::TempDataFolder> dir;
};

LARKDEX_TEST_MAIN(TestBindings)
#include "tst_bindings.moc"
