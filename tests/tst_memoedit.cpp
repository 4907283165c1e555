// The memo that holds very long lines in pieces: what it gives back is always the text as
// typed, whatever the user does at the pieces' seams; and the pages' memos over a record
// with a megabyte on one line.

#include "fixture/Fixture.h"
#include "fixture/MainWindowFixture.h"

#include "app/AddrBook.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTabWidget>
#include <QTextBlock>

using namespace mainfixture;

namespace {

// Builds words w0, w1, ... each followed by a blank, and cuts the result to exactly length
// characters: for length 10 the loop stops after "w0 w1 w2 w3 " (12 characters) and returns "w0 w1
// w2 w", so a blank recurs every few characters.
QString LongLine(int length)
{
    QString s;
    // The extra 32 leave room for the last word appended past length, so the string never has to
    // grow again.
    s.reserve(length + 32);
    for (int i = 0; s.size() < length; ++i)
        s += QStringLiteral("w%1 ").arg(i);
    s.truncate(length);
    return s;
}

}   // namespace

// Only some cases start the program, and each of those creates its own data folder.
class TestMemoEdit : public QObject {
    Q_OBJECT
private slots:
    // Resets the scripted fixture before each case, since the program cases check its errors list
    // at their end.
    void init() { fixture::Scripted().Reset(); }
    void textComesBackAsSet_data();
    void textComesBackAsSet();
    void editsAtTheSeams_data();
    void editsAtTheSeams();
    void copyLeavesTheSeamsOut();
    void megabyteOnOneLineInARecord_data();
    void megabyteOnOneLineInARecord();
    void twentyMegabytesWithoutABlank();
};

void TestMemoEdit::textComesBackAsSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pieces");
    // clang-format off
    QTest::newRow("short lines") << "one\ntwo\n\nthree\n" << false;
    QTest::newRow("empty") << "" << false;
    // clang-format on
    QTest::newRow("one long line") << LongLine(100000) << true;
    // clang-format off
    QTest::newRow("long line between short ones") << "first\n" + LongLine(40000) + "\nlast\n" << true;
    // clang-format on
    QTest::newRow("long line without blanks") << QString(50000, QLatin1Char('x')) << true;
    // One character over kLongLine splits the line into pieces.
    QTest::newRow("just over the limit") << LongLine(TMemoEdit::kLongLine + 1) << true;
    // A line of exactly kLongLine characters stays whole.
    QTest::newRow("at the limit") << LongLine(TMemoEdit::kLongLine) << false;
}

void TestMemoEdit::textComesBackAsSet()
{
    QFETCH(QString, text);
    QFETCH(bool, pieces);
    TMemoEdit memo;
    memo.SetText(text);
    // Both Text and the fixture's MemoText must return the text unchanged, whether or not it was
    // split.
    QCOMPARE(memo.Text(), text);
    QCOMPARE(MemoText(&memo), text);
    QCOMPARE(!memo.SoftBreaks().empty(), pieces);
    if (pieces) {
        // No paragraph of the editor is long, and undo is off while pieces exist.
        for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() <= TMemoEdit::kPiece + 1);
        QVERIFY(!memo.document()->isUndoRedoEnabled());
    } else {
        // Without pieces, the editor's own plain text is the text itself.
        QCOMPARE(memo.toPlainText(), text);
    }
    // Set again with a short text: a plain memo again.
    memo.SetText(QStringLiteral("short"));
    // Setting a short text drops the pieces and turns undo back on.
    QVERIFY(memo.SoftBreaks().empty());
    QVERIFY(memo.document()->isUndoRedoEnabled());
    QCOMPARE(memo.Text(), QStringLiteral("short"));
}

void TestMemoEdit::editsAtTheSeams_data()
{
    QTest::addColumn<QString>("edit");
    for (const char *e : {"type inside a piece", "enter inside a piece", "backspace after a seam", "delete before a seam",
                          "select across a seam and type", "type at the seam"})
        QTest::newRow(e) << QString::fromLatin1(e);
}

void TestMemoEdit::editsAtTheSeams()
{
    QFETCH(QString, edit);
    // A short first line and then one long line, so the first seam's separator lies before the
    // seam under test.
    const QString text = QStringLiteral("head\n") + LongLine(50000) + QStringLiteral("\ntail");
    TMemoEdit memo;
    memo.resize(400, 300);
    // Shown and exposed so that the key clicks go through the editor's real key handling.
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.SetText(text);
    memo.setFocus();
    const int seam = memo.SoftBreaks().at(1);   // the separator's place in the editor
    // Where the seam falls in the text: every earlier seam adds one character in the editor.
    const int atText = seam - 1;
    QString expected = text;
    QTextCursor c = memo.textCursor();
    if (edit == "type inside a piece") {
        // One separator lies before the cursor, so editor position seam - 100 is text position
        // atText - 100.
        c.setPosition(seam - 100);
        memo.setTextCursor(c);
        QTest::keyClicks(&memo, "abc");
        expected.insert(atText - 100, QStringLiteral("abc"));
    } else if (edit == "enter inside a piece") {
        // Past the tested seam two separators precede the cursor, so editor position seam + 50 is
        // text position atText + 49.
        c.setPosition(seam + 50);
        memo.setTextCursor(c);
        QTest::keyClick(&memo, Qt::Key_Return);
        expected.insert(atText + 49, QLatin1Char('\n'));
    } else if (edit == "backspace after a seam") {
        // The cursor sits just after the separator; backspace removes the real character before
        // the seam, text position atText - 1, and not only the separator.
        c.setPosition(seam + 1);
        memo.setTextCursor(c);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        expected.remove(atText - 1, 1);
    } else if (edit == "delete before a seam") {
        // Delete at the separator removes the first character after the seam, text position
        // atText.
        c.setPosition(seam);
        memo.setTextCursor(c);
        QTest::keyClick(&memo, Qt::Key_Delete);
        expected.remove(atText, 1);
    } else if (edit == "select across a seam and type") {
        // The selection covers 21 editor positions, one of them the separator, so 20 text
        // characters starting at atText - 10 are replaced by Z.
        c.setPosition(seam - 10);
        c.setPosition(seam + 11, QTextCursor::KeepAnchor);
        memo.setTextCursor(c);
        QTest::keyClicks(&memo, "Z");
        expected.replace(atText - 10, 20, QStringLiteral("Z"));
    } else {
        // Typing just after the separator inserts before the next piece's first character, at text
        // position atText.
        c.setPosition(seam + 1);
        memo.setTextCursor(c);
        QTest::keyClicks(&memo, "Q");
        expected.insert(atText, QLatin1Char('Q'));
    }
    // The sizes are compared first so that a lost or extra character shows up as a count before
    // the long strings are compared.
    QCOMPARE(memo.Text().size(), expected.size());
    QCOMPARE(memo.Text(), expected);
}

void TestMemoEdit::copyLeavesTheSeamsOut()
{
    const QString text = LongLine(30000);
    TMemoEdit memo;
    memo.SetText(text);
    // No seam lies earlier, so editor positions before this one equal text positions.
    const int seam = memo.SoftBreaks().front();
    QTextCursor c = memo.textCursor();
    c.setPosition(seam - 5);
    // The 11 selected editor positions include the separator, so the clipboard must hold the 10
    // text characters starting at seam - 5.
    c.setPosition(seam + 6, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    memo.copy();
    QCOMPARE(QApplication::clipboard()->text(), text.mid(seam - 5, 10));
}

void TestMemoEdit::megabyteOnOneLineInARecord_data()
{
    QTest::addColumn<QString>("memo");
    for (const char *m : {"note", "letter body", "address book comments"})
        QTest::newRow(m) << QString::fromLatin1(m);
}

void TestMemoEdit::megabyteOnOneLineInARecord()
{
    QFETCH(QString, memo);
    // Where each memo's record lives: its file, its layout, the field and value naming the record,
    // and the field holding the long text.
    struct Place {
        QString file;
        FieldDefList layout;
        const char *nameField, *name, *field;
    };
    const Place at = memo == "note" ? Place{"Notes.cds", layouts::Notes(), "NoteName", "Big", "Note"}
        : memo == "letter body"     ? Place{"Letters.cds", layouts::Letters(), "LetterName", "Big", "LetterBody"}
                                    : Place{"AddrBook.cds", layouts::AddrBooks(), "AddrBookName", "*DEFAULT", "Comments"};
    fixture::TempDataFolder folder;
    // 1 << 20 gives 1,048,576 characters on one line.
    const QString big = LongLine(1 << 20);
    {
        // The record is written and saved inside its own scope, so the table is gone before the
        // program opens the file.
        TClientTable t(at.layout);
        t.SetFileName(folder.File(at.file));
        t.CreateDataSet();
        t.Append();
        t.FieldByName(at.nameField).SetAsString(at.name);
        t.FieldByName(at.field).SetAsString(big);
        t.Post();
        t.SaveToFile();
    }
    auto w = Start(memo == "address book comments");
    QPlainTextEdit *edit = nullptr;
    if (memo == "note") {
        w->TabControl1->setCurrentWidget(w->Notes);
        edit = w->Notes->Memo3;
        // The grid shows the start of it, not all of it.
        const QString cell = w->Notes->StringGrid4->model()->index(0, layouts::NoteField::Note).data().toString();
        // The cell holds fewer than 2000 characters, and all but its last character match the
        // start of the text.
        QVERIFY(cell.size() < 2000);
        QVERIFY(big.startsWith(cell.chopped(1)));
    } else if (memo == "letter body") {
        w->TabControl1->setCurrentWidget(w->Letters);
        edit = w->Letters->Memo2;
    } else {
        w->AddrBook1()->show();
        edit = w->AddrBook1()->Memo1;
    }
    QCOMPARE(MemoText(edit), big);
    // Each of the three memos must be a TMemoEdit and show the text in pieces.
    auto *pieces = qobject_cast<TMemoEdit *>(edit);
    QVERIFY(pieces && !pieces->SoftBreaks().empty());
    // Typed at its end, it reaches the file whole.
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, " end");
    // After Stop, the file read afresh holds the text with the typed ending attached.
    Stop(w);
    FileCopy copy(folder.File(at.file), at.layout);
    QVERIFY(copy->Locate(at.nameField, QVariant(QString::fromLatin1(at.name))));
    QCOMPARE(copy->FieldByName(at.field).AsString(), big + QStringLiteral(" end"));
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

// A contact whose comments are one line of 20 MB with no blank to break at (from a file or a
// peer): the start completes with the text shown whole, and an edit of it is kept.
void TestMemoEdit::twentyMegabytesWithoutABlank()
{
    fixture::TempDataFolder folder;
    // 20 << 20 gives 20,971,520 x characters, none of them a blank.
    const QString big(20 << 20, QLatin1Char('x'));
    {
        TClientTable contacts(layouts::Contacts());
        contacts.SetFileName(folder.File("Addresses.cds"));
        contacts.CreateDataSet();
        contacts.Append();
        contacts.FieldByName("LastName").SetAsString("Long");
        contacts.FieldByName("ADBookid").SetAsString("*DEFAULT");
        contacts.FieldByName("Comments").SetAsString(big);
        contacts.Post();
        contacts.SaveToFile();
    }
    auto w = Start();
    auto *memo = static_cast<TMemoEdit *>(w->Contacts->Memo1);
    QCOMPARE(MemoText(memo), big);
    // In pieces of the size kept, cut where no blank is.
    QCOMPARE(memo->SoftBreaks().size(), size_t(big.size() / TMemoEdit::kPiece - 1));
    // The first block is one full piece plus its separator.
    QCOMPARE(memo->document()->firstBlock().length(), TMemoEdit::kPiece + 1);
    memo->setFocus();
    memo->moveCursor(QTextCursor::Start);
    // One character typed at the very start grows the text by exactly one.
    QTest::keyClicks(memo, "A");
    QCOMPARE(MemoText(memo).size(), big.size() + 1);
    QVERIFY(MemoText(memo).startsWith(QStringLiteral("Axx")));
    Stop(w);
    FileCopy copy(folder.File("Addresses.cds"), layouts::Contacts());
    QCOMPARE(copy->FieldByName("Comments").AsString(), QStringLiteral("A") + big);
    QVERIFY(fixture::Scripted().errors.isEmpty());
}

LARKDEX_TEST_MAIN(TestMemoEdit)
#include "tst_memoedit.moc"
