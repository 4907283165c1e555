#include "printing/Mailing.h"

#include "store/ClientTable.h"
#include "store/DateText.h"
#include "store/Layouts.h"
#include "store/Rounding.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr double kMmPerInch = 25.4;

QString Trimmed(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

QString Joined(const QStringList &parts)
{
    QStringList kept;
    for (const QString &p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(QLatin1Char(' '));
}

QVariant Field(const TClientTable &t, int row, const char *name) { return t.RowValue(row, t.FieldIndex(QLatin1String(name))); }

// The lines of text as they fit in width at their break opportunities (after a blank,
// between ideographs, ...); a word longer than a line has a line of its own.
QStringList WrapLine(const TReportEngine &e, const QString &text, int width)
{
    if (e.TextWidth(text) <= width)
        return {text};
    auto piece = [&](qsizetype from, qsizetype to) {
        QString p = text.mid(from, to - from);
        while (!p.isEmpty() && p.back().isSpace())
            p.chop(1);
        return p;
    };
    QStringList lines;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype start = 0, fits = -1;
    for (qsizetype pos = breaks.toNextBoundary(); pos != -1; pos = breaks.toNextBoundary()) {
        if (pos <= start)
            continue;
        if (e.TextWidth(piece(start, pos)) <= width) {
            fits = pos;
            continue;
        }
        if (fits > start) {
            lines << piece(start, fits);
            start = fits;
            if (e.TextWidth(piece(start, pos)) <= width) {
                fits = pos;
                continue;
            }
        }
        lines << piece(start, pos);   // one word wider than the line
        start = fits = pos;
    }
    if (start < text.size())
        lines << piece(start, text.size());
    return lines;
}

// Where a letter's body lines start, and the edge nothing is drawn past: a quarter inch from the
// page's right edge, the margin a printer keeps.
int BodyX(const TReportEngine &e) { return e.XPixels(0.5_in); }
int LetterRight(const TReportEngine &e) { return e.XPixels(e.PageX - 0.25_in); }

// A body line, wrapped to the lines it takes: from x 0.5, with a final "." or "," right after
// it. Returns the y of its last line.
TInch DrawBodyLine(TReportEngine &e, TInch y, TInch step, const QStringList &lines, int right,
                   const std::function<void(TInch &)> &room)
{
    const int x = BodyX(e);
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            y += step;
        room(y);
        QString text = lines[i];
        QString tail;
        if (i == lines.size() - 1 && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(',')))) {
            tail = text.right(1);
            text.chop(1);
        }
        e.PrintTextAt(x, e.YPixels(y), text, right);
        if (!tail.isEmpty())
            e.PrintTextAt(x + std::min(e.TextWidth(text), right - x), e.YPixels(y), tail, right);
    }
    return y;
}

// A letter with its top and body as printed: the same for every recipient (the body wrapped
// once, each of its lines to the lines it takes).
struct TLetterLayout {
    const TLetter &l;
    TInch top;
    QList<QStringList> body;
};

void DrawLetter(TReportEngine &e, const TLetterLayout &layout, const QString &name)
{
    const TLetter &l = layout.l;
    const TInch t = layout.top;
    // Lines are 0.2 inch apart, or as far as the text is high; nothing is drawn closer to
    // the page's right edge than a quarter inch, the margin a printer keeps.
    const TInch step = e.Step(0.2_in);
    const int right = LetterRight(e);
    TInch y = t + 0.2_in;
    e.PrintPieces(y, {{0.5_in, datetext::DateToText(l.Date)}, {6.0_in, l.ReturnLastName}}, right);
    y += step;
    e.PrintPieces(y, {{6.0_in, l.ReturnFirstName}}, right);
    if (!l.ReturnAddress.isEmpty()) {
        y += step;
        e.PrintPieces(y, {{6.0_in, l.ReturnAddress}}, right);
    }
    y += step;
    y = e.PrintPieces(y, {{6.0_in, l.ReturnCity}, {7.0_in, l.ReturnState}, {7.5_in, l.ReturnZip}}, right, step);
    y = std::max(t + 1.4_in, y + step);
    y = e.PrintPieces(y, {{0.5_in, l.Greeting}, {1.6_in, name}, {3.0_in, l.Punctuation}}, right, step);

    // A body longer than the page goes on at the top margin of the next page.
    const TInch lowest = e.PageY - 1.0_in;
    auto room = [&](TInch &at, TInch needed) {
        if (at + needed > lowest) {
            e.NewPage();
            at = t + 0.2_in;
        }
    };
    const std::function<void(TInch &)> lineRoom = [&](TInch &at) { room(at, 0_in); };
    y += step;
    for (const QStringList &lines : layout.body) {
        y = DrawBodyLine(e, y, step, lines, right, lineRoom);
        y += step;
    }
    const TInch below = e.Step(0.3_in);
    room(y, below);   // the closing and the signature stay together
    y = e.PrintPieces(y, {{6.0_in, l.Closing}, {7.0_in, QStringLiteral(",")}}, right, step);
    e.PrintPieces(y + below, {{6.0_in, l.Signature}}, right, step);
}

// The rows of the recipients found in the cursor, in the order given.
QList<int> FoundRows(const TClientTable &cursor, const QList<qint64> &recipients, TMailingCount &n)
{
    QList<int> rows;
    for (qint64 id : recipients) {
        const int row = RowOfId(cursor, id);
        if (row < 0)
            ++n.Missing;
        else
            rows << row;
    }
    return rows;
}

}   // namespace

int RowOfId(const TClientTable &cursor, qint64 id)
{
    int lo = 0, hi = cursor.RecordCount() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const qint64 v = cursor.RowValue(mid, layouts::IdField).toLongLong();
        if (v == id)
            return mid;
        if (v < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

QString SalutationText(const QVariant &salutation)
{
    const QString s = Trimmed(salutation);
    return s.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : s;
}

QString GreetingName(int format, const QVariant &salutation, const QVariant &lastName, const QVariant &firstName)
{
    const QString sal = SalutationText(salutation);
    const QString last = Trimmed(lastName), first = Trimmed(firstName);
    switch (format) {
    case 0:
        return last.isEmpty() || first.isEmpty() ? QString() : Joined({sal, last, first});
    case 1:
        return last.isEmpty() || first.isEmpty() ? QString() : Joined({sal, first, last});
    case 2:
        return last.isEmpty() ? QString() : Joined({sal, last});
    default:
        return {};
    }
}

QStringList LabelLines(const TClientTable &t, int row)
{
    const QVariant last = Field(t, row, "LastName");
    const QString sal = SalutationText(Field(t, row, "Salutation"));
    const QString line1 = last.isNull() ? sal : Joined({sal, Trimmed(Field(t, row, "FirstName")), Trimmed(last)});
    return {line1, Trimmed(Field(t, row, "Address")),
            Joined({Trimmed(Field(t, row, "City")), Trimmed(Field(t, row, "StateProv")), Trimmed(Field(t, row, "ZipCode"))})};
}

namespace mailing {

TMailingCount PrintFormLetters(TReportEngine &e, TCanvas &canvas, const TClientTable &cursor, const QList<qint64> &recipients,
                               const TLetter &letter)
{
    TMailingCount n;
    const QList<int> rows = FoundRows(cursor, recipients, n);
    if (rows.isEmpty())
        return n;
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Print Form letters - Larkdex"));
    e.SetFontSize(12);
    e.Records(QStringLiteral("Letter"), int(rows.size()));
    TLetterLayout layout{letter, TInch::Of(letter.TopInches), {}};
    for (const QString &line : MemoLines(letter.Body))
        layout.body << WrapLine(e, line, LetterRight(e) - BodyX(e));
    for (int row : rows) {
        e.Record(n.Printed + 1);
        if (n.Printed > 0)
            e.NewPage();
        DrawLetter(e, layout,
                   GreetingName(letter.NameFormat, Field(cursor, row, "Salutation"), Field(cursor, row, "LastName"),
                                Field(cursor, row, "FirstName")));
        ++n.Printed;
    }
    e.EndJob();
    return n;
}

TMailingCount PrintLabels(TReportEngine &e, TCanvas &canvas, const TClientTable &cursor, const QList<qint64> &recipients,
                          const TLabelSheet &s)
{
    const int columns = qMax(1, s.Columns), rows = qMax(1, s.Rows);
    // The grid fits the page: the cells share what the margin and the gaps leave of it.
    const double pageWidth = 8.3 * kMmPerInch, pageHeight = 10.8 * kMmPerInch;
    const double cellWidth = (pageWidth - s.PageLeft - columns * s.ColumnGap) / columns;
    const double cellHeight = (pageHeight - s.PageTop - rows * s.RowGap) / rows;
    if (cellWidth <= 0 || cellHeight <= 0)
        throw TPrintError(QStringLiteral("The labels do not fit on the page: its margin and the spaces between %1 "
                                         "columns and %2 rows take more than its %3 x %4 mm.")
                              .arg(columns)
                              .arg(rows)
                              .arg(pageWidth)
                              .arg(pageHeight));
    TMailingCount n;
    const QList<int> found = FoundRows(cursor, recipients, n);
    if (found.isEmpty())
        return n;
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Print Labels - Larkdex"));
    e.SetFontSize(s.FontSize);
    e.Records(QStringLiteral("Label"), int(found.size()));
    // The three lines 0.4 inch apart, closer on labels too low for that, so they stay on
    // their label; never closer than the text is high. A line that then passes the foot of
    // its label is left out.
    const double textHeight = canvas.TextHeight(QStringLiteral("Ag")) / e.WkYRes;
    const double room = (cellHeight - s.LabelTop) / kMmPerInch - textHeight;
    const double lineStep = std::max(textHeight, std::min(0.4, room / 2));
    const int textPixels = RoundHalfEven(canvas.TextHeight(QStringLiteral("Ag")));
    int c = 1, r = 1;
    bool sheetFull = false;
    for (int row : found) {
        e.Record(n.Printed + 1);
        // A sheet is started only when a label goes on it.
        if (sheetFull) {
            e.NewPage();
            sheetFull = false;
        }
        const double left = s.PageLeft + cellWidth * (c - 1) + double(s.ColumnGap) * c;
        const double top = s.PageTop + cellHeight * (r - 1) + double(s.RowGap) * r;
        const double x = (left + s.LabelLeft) / kMmPerInch;
        const double y = (top + s.LabelTop) / kMmPerInch;
        const int right = e.XPixels((left + cellWidth) / kMmPerInch);
        const int foot = e.YPixels((top + cellHeight) / kMmPerInch);
        const QStringList lines = LabelLines(cursor, row);
        bool cut = false;
        for (int i = 0; i < lines.size(); ++i) {
            const int ly = e.YPixels(y + lineStep * i);
            if (ly + textPixels > foot) {
                cut = cut || !lines[i].isEmpty();
                continue;
            }
            e.PrintTextAt(e.XPixels(x), ly, lines[i], right);
        }
        n.CutShort += cut ? 1 : 0;
        ++n.Printed;
        if (++c > columns) {
            c = 1;
            if (++r > rows) {
                r = 1;
                sheetFull = true;
            }
        }
    }
    e.EndJob();
    return n;
}

}   // namespace mailing
