#include "platform/MemoEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

TMemoEdit::TMemoEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int pos, int removed, int added) { DocumentChanged(pos, removed, added); });
}

void TMemoEdit::DocumentChanged(int pos, int removed, int added)
{
    if (setting)
        return;
    knownValid = false;
    if (soft.empty())
        return;
    // Soft breaks in the replaced range are gone (their pieces join); later ones move.
    const int end = pos + removed;
    const auto first = std::lower_bound(soft.begin(), soft.end(), pos);
    const auto last = std::lower_bound(first, soft.end(), end);
    const auto rest = soft.erase(first, last);
    for (auto it = rest; it != soft.end(); ++it)
        *it += added - removed;
    if (soft.empty())
        document()->setUndoRedoEnabled(true);
}

void TMemoEdit::SetText(const QString &text)
{
    const qsizetype n = text.size();
    auto lineEnd = [&](qsizetype from) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
        return nl < 0 ? n : nl;
    };
    bool longLine = false;
    for (qsizetype s = 0; s <= n && !longLine; s = lineEnd(s) + 1)
        longLine = lineEnd(s) - s > kLongLine;
    setting = true;
    soft.clear();
    known = text;
    knownValid = true;
    if (!longLine) {
        document()->setUndoRedoEnabled(true);
        setPlainText(text);
        setting = false;
        return;
    }
    // Every line longer than kLongLine in pieces of about kPiece, broken after a blank near
    // the end of the piece where there is one, so the pieces wrap as the line would. The text
    // goes into the editor a stretch at a time: no second copy of it all is made on the way.
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    qsizetype written = 0;   // of the text
    qsizetype at = 0;        // in the editor's document (a line break there is one place too)
    auto writeUpTo = [&](qsizetype to) {
        if (to > written)
            cursor.insertText(QString::fromRawData(text.constData() + written, to - written));
        at += to - written;
        written = to;
    };
    for (qsizetype s = 0; s <= n;) {
        const qsizetype nl = lineEnd(s);
        if (nl - s > kLongLine) {
            for (qsizetype p = s; nl - p > kPiece;) {
                qsizetype cut = p + kPiece;
                // Only the last quarter of the piece is looked at: a line without a blank
                // costs one look per character, not one per character and piece.
                const QStringView tail = QStringView(text).mid(p + kPiece * 3 / 4, cut - (p + kPiece * 3 / 4));
                const qsizetype blank = tail.lastIndexOf(QLatin1Char(' '));
                if (blank >= 0)
                    cut = p + kPiece * 3 / 4 + blank + 1;
                writeUpTo(cut);
                soft.push_back(int(at));
                cursor.insertBlock();
                ++at;
                p = cut;
            }
        }
        s = nl + 1;
    }
    writeUpTo(n);
    cursor.endEditBlock();
    moveCursor(QTextCursor::Start);
    document()->setModified(false);
    // An undo could bring back a soft break as a line break: none while there are soft breaks.
    setting = false;
}

QString TMemoEdit::Plain(int from, int to) const
{
    const QString all = toPlainText();
    from = qBound(0, from, int(all.size()));
    to = qBound(from, to, int(all.size()));
    QString out;
    out.reserve(to - from);
    int p = from;
    for (auto it = std::lower_bound(soft.begin(), soft.end(), from); it != soft.end() && *it < to; ++it) {
        out += QStringView(all).mid(p, *it - p);
        p = *it + 1;
    }
    out += QStringView(all).mid(p, to - p);
    return out;
}

QString TMemoEdit::Text() const
{
    if (!knownValid) {
        known = soft.empty() ? toPlainText() : Plain(0, document()->characterCount());
        knownValid = true;
    }
    return known;
}

QMimeData *TMemoEdit::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    if (soft.empty() || !c.hasSelection())
        return QPlainTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(Plain(c.selectionStart(), c.selectionEnd()));
    return data;
}

void TMemoEdit::keyPressEvent(QKeyEvent *e)
{
    // Backspace right after a soft break, or Delete right before one, acts on the character
    // beyond it, as it would in the line the user sees.
    QTextCursor c = textCursor();
    if (!soft.empty() && !c.hasSelection() && !isReadOnly() && e->modifiers() == Qt::NoModifier) {
        const int pos = c.position();
        const bool back = e->key() == Qt::Key_Backspace && std::binary_search(soft.begin(), soft.end(), pos - 1);
        const bool del = e->key() == Qt::Key_Delete && std::binary_search(soft.begin(), soft.end(), pos);
        if (back && pos >= 2) {
            c.setPosition(pos - 1);
            c.deletePreviousChar();
            e->accept();
            return;
        }
        if (del) {
            c.setPosition(pos + 1);
            c.deleteChar();
            setTextCursor(c);
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(e);
}

QString MemoText(const QPlainTextEdit *memo)
{
    if (const auto *m = qobject_cast<const TMemoEdit *>(memo))
        return m->Text();
    return memo->toPlainText();
}

void SetMemoText(QPlainTextEdit *memo, const QString &text)
{
    if (auto *m = qobject_cast<TMemoEdit *>(memo))
        m->SetText(text);
    else
        memo->setPlainText(text);
}
