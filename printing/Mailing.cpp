#include "printing/Mailing.h"

#include "store/ClientTable.h"
#include "store/DateText.h"
#include "store/Layouts.h"
#include "store/Rounding.h"

#include <algorithm>
#include <climits>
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

QVariant Field(const TClientTable &t, int row, const char *name)
{
    return t.RowValue(row, t.FieldIndex(QLatin1String(name)));
}

using Piece = std::pair<TInch, QString>;

// One line of a letter, its pieces left to right: each at its own x, or after the end of the
// piece before it and a blank when that lies further right, so no two overlap. An empty
// piece takes no place.
void DrawPieces(TReportEngine &e, TInch y, std::initializer_list<Piece> pieces)
{
    TCanvas &c = *e.Canvas();
    const int blank = RoundHalfEven(c.TextWidth(QStringLiteral(" ")));
    int end = INT_MIN;
    for (const auto &[x, text] : pieces) {
        if (text.isEmpty())
            continue;
        int px = e.XPixels(x);
        if (end != INT_MIN)
            px = std::max(px, end + blank);
        e.PrintTextAt(px, e.YPixels(y), text);
        end = px + RoundHalfEven(c.TextWidth(text));
    }
}

// A body line: its text at x 0.5, and a final "." or "," right after it.
void DrawBodyLine(TReportEngine &e, TInch y, const QString &line)
{
    QString text = line;
    QString tail;
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(','))) {
        tail = text.right(1);
        text.chop(1);
    }
    const int x = e.XPixels(0.5_in);
    e.PrintTextAt(x, e.YPixels(y), text);
    if (!tail.isEmpty())
        e.PrintTextAt(x + RoundHalfEven(e.Canvas()->TextWidth(text)), e.YPixels(y), tail);
}

void DrawLetter(TReportEngine &e, const TLetter &l, const QString &name)
{
    const TInch t = l.Top;
    DrawPieces(e, t + 0.2_in, {{0.5_in, datetext::DateToText(l.Date)}, {6.0_in, l.ReturnLastName}});
    DrawPieces(e, t + 0.4_in, {{6.0_in, l.ReturnFirstName}});
    TInch cityY = t + 0.6_in;
    if (!l.ReturnAddress.isEmpty()) {
        DrawPieces(e, cityY, {{6.0_in, l.ReturnAddress}});
        cityY += 0.2_in;
    }
    DrawPieces(e, cityY, {{6.0_in, l.ReturnCity}, {7.0_in, l.ReturnState}, {7.5_in, l.ReturnZip}});
    DrawPieces(e, t + 1.4_in, {{0.5_in, l.Greeting}, {1.6_in, name}, {3.0_in, l.Punctuation}});

    // A body longer than the page goes on at the top margin of the next page.
    const TInch lowest = e.PageY - 1.0_in;
    TInch y = t + 1.6_in;
    auto room = [&](TInch needed) {
        if (y + needed > lowest) {
            e.NewPage();
            y = t + 0.2_in;
        }
    };
    for (const QString &line : l.Body) {
        room(0_in);
        DrawBodyLine(e, y, line);
        y += 0.2_in;
    }
    room(0.3_in);   // the closing and the signature stay together
    DrawPieces(e, y, {{6.0_in, l.Closing}, {7.0_in, QStringLiteral(",")}});
    DrawPieces(e, y + 0.3_in, {{6.0_in, l.Signature}});
}

} // namespace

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

TMailingCount PrintFormLetters(TReportEngine &e, TCanvas &canvas, const TClientTable &cursor,
                               const QList<qint64> &recipients, const TLetter &letter)
{
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Print Form letters - Larkdex"));
    e.SetFontSize(12);
    TMailingCount n;
    for (qint64 id : recipients) {
        const int row = RowOfId(cursor, id);
        if (row < 0) {
            ++n.Missing;
            continue;
        }
        if (n.Printed > 0)
            e.NewPage();
        DrawLetter(e, letter,
                   GreetingName(letter.NameFormat, Field(cursor, row, "Salutation"), Field(cursor, row, "LastName"),
                                Field(cursor, row, "FirstName")));
        ++n.Printed;
    }
    e.EndJob();
    return n;
}

TMailingCount PrintLabels(TReportEngine &e, TCanvas &canvas, const TClientTable &cursor,
                          const QList<qint64> &recipients, const TLabelSheet &s)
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
    e.BeginJob(canvas, 8.3_in, 10.8_in, QStringLiteral("Print Labels - Larkdex"));
    e.SetFontSize(s.FontSize);
    // The three lines 0.4 inch apart, closer on labels too low for that, so they stay on
    // their label; never closer than the text is high.
    const double textHeight = canvas.TextHeight(QStringLiteral("Ag")) / e.WkYRes;
    const double room = (cellHeight - s.LabelTop) / kMmPerInch - textHeight;
    const double lineStep = std::min(0.4, std::max(room / 2, textHeight));
    TMailingCount n;
    int c = 1, r = 1;
    bool sheetFull = false;
    for (qint64 id : recipients) {
        const int row = RowOfId(cursor, id);
        if (row < 0) {
            ++n.Missing;
            continue;
        }
        // A sheet is started only when a label goes on it.
        if (sheetFull) {
            e.NewPage();
            sheetFull = false;
        }
        const double x = (s.PageLeft + s.LabelLeft + cellWidth * (c - 1) + double(s.ColumnGap) * c) / kMmPerInch;
        const double y = (s.PageTop + s.LabelTop + cellHeight * (r - 1) + double(s.RowGap) * r) / kMmPerInch;
        const QStringList lines = LabelLines(cursor, row);
        for (int i = 0; i < lines.size(); ++i)
            e.PrintTextAt(e.XPixels(x), e.YPixels(y + lineStep * i), lines[i]);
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

} // namespace mailing
