/*
 * Maps a virtual page, measured in ten-thousandths of an inch, onto canvas units and prints text
 * through PrintTextAt, which flattens line breaks and cuts text with an ellipsis at a right edge.
 * BeginJob must come first, because it sets the canvas and the scale WkXRes/WkYRes that XPixels
 * and YPixels read. SetFontSize refreshes the line height and blank width that Step, ColumnRight
 * and PrintPieces use. PrintPageHeader prints the date, time, page number, centred title, column
 * headers and a dash rule. It leaves PRINT_Y behind, and PageTest and LineRoom continue from it
 * after a new page.
 */
#include "printing/ReportEngine.h"

#include "store/DateText.h"
#include "store/Rounding.h"

#include <QTextBoundaryFinder>
#include <climits>
#include <cmath>

namespace {

qint64 Round64(double v) { return static_cast<qint64>(std::nearbyint(v)); }

// A count of ten-thousandths to the nearest whole, a tie going to the even neighbour.
int WholeOfTenThousandths(qint64 k)
{
    // Division truncates toward zero, so a negative k leaves a negative remainder; the step below
    // turns q into the floor and r into 0..9999: k = -15000 gives q -1 and r -5000, then q -2 and
    // r 5000.
    qint64 q = k / 10000;
    qint64 r = k % 10000;
    if (r < 0) {
        r += 10000;
        --q;
    }
    // Above half rounds up, and exactly half rounds up only from an odd q: 25000 stays 2, 35000
    // becomes 4, and -15000 ends at -2.
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    return static_cast<int>(q);
}

const TInch kHeaderLineStep = 0.2_in;

}   // namespace

TInch TInch::Of(double inches) { return TInch{Round64(inches * 10000.0)}; }
// The 1e-6 allowance keeps float error from adding a step: a product of 3000.0000000004 gives
// 3000, not 3001.
TInch TInch::Up(double inches) { return TInch{static_cast<qint64>(std::ceil(inches * 10000.0 - 1e-6))}; }

QString FirstCharacters(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype pos = graphemes.toNextBoundary(); pos != -1; pos = graphemes.toNextBoundary()) {
        if (++count == n)
            return text.left(pos);
    }
    return text;
}

QString OneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0x2028)) &&
        !text.contains(QChar(0x2029)))
        return text;
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        s.replace(c, QLatin1Char(' '));
    return s;
}

QStringList MemoLines(QString text)
{
    if (text.isEmpty())
        return {};
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // split leaves an empty last part after a final break, and that part is dropped: "a\nb\n"
    // gives a and b, while "a\n\nb" keeps its empty middle line.
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

TReportEngine::TReportEngine() : Clock([] { return QDateTime::currentDateTime(); }) {}

// The product is rounded to four places first, then to a whole unit: 2.50004 → 25000 → 2, where
// one direct rounding would give 3.
int TReportEngine::WholePixels(double product) { return WholeOfTenThousandths(Round64(product * 10000.0)); }

// p.t times the scale is already in ten-thousandths of a unit: with WkXRes 100, 0.4 in (t 4000)
// gives 400000, then 40.
int TReportEngine::XPixels(TInch p) const { return WholeOfTenThousandths(Round64(double(p.t) * WkXRes)); }
int TReportEngine::YPixels(TInch p) const { return WholeOfTenThousandths(Round64(double(p.t) * WkYRes)); }
int TReportEngine::XPixels(double inches) const { return WholePixels(inches * WkXRes); }
int TReportEngine::YPixels(double inches) const { return WholePixels(inches * WkYRes); }

void TReportEngine::SetFontSize(int base)
{
    canvas->SetFontSize(base * MULTPLYFONT);
    // The height of an empty string in virtual inches, rounded up so lines spaced by it never
    // overlap; it is zero while WkYRes is unset.
    lineHeight = WkYRes > 0 ? TInch::Up(canvas->TextHeight(QString()) / WkYRes) : TInch{};
    blank = TextWidth(QStringLiteral(" "));
}

int TReportEngine::TextWidth(const QString &s) const { return RoundHalfEven(canvas->TextWidth(s)); }

QString TReportEngine::Fit(const QString &s, int width) const
{
    if (TextWidth(s) <= width)
        return s;
    const QString mark = QStringLiteral("\u2026");
    // The longest run of whole characters that fits with the mark after it.
    QList<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype pos = graphemes.toNextBoundary(); pos != -1 && pos < s.size(); pos = graphemes.toNextBoundary())
        ends << pos;
    auto cut = [&](qsizetype end) {
        QString head = s.left(end);
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        return head + mark;
    };
    // Binary search for the last boundary whose cut fits, which assumes widths grow with length:
    // with five boundaries of which the first two fit, mid 2 fails, then 0 and 1 fit, so best is
    // 1.
    qsizetype lo = 0, hi = ends.size() - 1, best = -1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (TextWidth(cut(ends[mid])) <= width) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (best >= 0)
        return cut(ends[best]);
    return TextWidth(mark) <= width ? mark : QString();
}

void TReportEngine::PrintTextAt(int x, int y, const QString &s, int right)
{
    const QString line = OneLine(s);
    if (line.isEmpty()) {
        canvas->DrawText(x, y, line);
        return;
    }
    const QString shown = x < right ? Fit(line, right - x) : QString();
    if (!shown.isEmpty())
        canvas->DrawText(x, y, shown);
}

int TReportEngine::PageRight() const { return canvas->PageWidth(); }

int TReportEngine::ColumnRight(TInch x, TInch step) const
{
    const TInch next = x + step;
    // When the next column would start past the page width, this one is the last on its line and
    // runs to the page's edge.
    if (next > PageX)
        return PageRight();
    // Otherwise the column stops one blank short of the next one: WkXRes 100, x 0.4, step 1.35 and
    // blank 8 give 175 − 8 = 167.
    return std::min(PageRight(), XPixels(next) - blank);
}

TInch TReportEngine::PrintPieces(TInch y, const QList<TPiece> &pieces, int right, TInch wrapStep)
{
    int end = INT_MIN;   // where the last piece of the line ends
    int lineStart = 0;
    for (const auto &[x, text] : pieces) {
        if (text.isEmpty())
            continue;
        // This is the full width of the flattened text, so end may lie past right when the piece
        // is cut.
        const int width = TextWidth(OneLine(text));
        int px = XPixels(x);
        if (end == INT_MIN) {
            lineStart = px;
        } else {
            px = std::max(px, end + blank);
            // A wrapped piece starts again at the first piece's x, one wrap step down; without a
            // wrap step it stays on the line and is cut.
            if (wrapStep.t > 0 && px + width > right) {
                y += wrapStep;
                px = lineStart;
            }
        }
        PrintTextAt(px, YPixels(y), text, right);
        end = px + width;
    }
    return y;
}

void TReportEngine::PrintPageHeader()
{
    const QDateTime now = Clock();
    SetFontSize(10);
    const TInch small = lineHeight;
    // Each pair a blank apart at least; the time line under the date line.
    const TInch timeY = 0.2_in + std::max(0.12_in, small);
    const int right = PageRight();
    PrintPieces(0.2_in, {{0.3_in, QStringLiteral("Date")}, {0.9_in, datetext::DateToText(now.date())}}, right);
    PrintPieces(timeY, {{0.3_in, QStringLiteral("Time")}, {0.9_in, datetext::TimeToText(now.time())}}, right);
    PrintPieces(0.2_in, {{7.01_in, QStringLiteral("Page No")}, {7.8_in, QString::number(PAGENO)}}, right);
    ++PAGENO;

    SetFontSize(13);
    const TInch big = lineHeight;
    // The title centred on the page, and never wider than it.
    const QString title = Fit(Title, right);
    WkTxtHeight = RoundHalfEven(canvas->TextHeight(Title));
    WkTxtWidth = RoundHalfEven(canvas->TextWidth(title));
    // The title is centred in canvas units and never starts left of 0: an 830-unit page and a
    // 300-unit title give x = 265.
    PrintTextAt(std::max(0, WholePixels((PageX.Value() * WkXRes - WkTxtWidth) / 2)), YPixels(0.2_in), title);

    // The column headers below the lines above them, each in its column.
    TInch x = 0.4_in;
    TInch y = std::max({0.58_in, timeY + small, 0.2_in + big});
    const TInch step = Step(kHeaderLineStep);
    for (const QString &header : Headers) {
        PrintTextAt(x, y, header, ColumnRight(x, HeaderStep));
        x += HeaderStep;
        if (x > PageX) {
            x = 0.4_in;
            y += step;
        }
    }
    // The rule under them: its dashes below the headers' letters, as far as the page goes.
    y += std::max(0.06_in, TInch{600 * MULTPLYFONT / 4});
    const QString rule(154, QLatin1Char('-'));
    const int ruleX = XPixels(0.2_in);
    // The count is the number of dashes that fit between ruleX and right, held to 0..154: 790 free
    // units at 5 a dash gives 158, held to 154.
    const int fit = std::clamp(int((right - ruleX) / std::max(1.0, canvas->TextWidth(QStringLiteral("-")))), 0, 154);
    PrintTextAt(ruleX, YPixels(y), rule.left(fit), right);
    PRINT_Y = y;
    SetFontSize(10);
    ++headers;
}

void TReportEngine::BeginJob(TCanvas &c, TInch pageX, TInch pageY, const QString &title)
{
    canvas = &c;
    PageX = pageX;
    PageY = pageY;
    PAGENO = 1;
    pages = 0;
    headers = 0;
    Title = title;
    canvas->BeginDoc(title);
    pages = 1;
    WkXRes = double(canvas->PageWidth()) / PageX.Value();
    WkYRes = double(canvas->PageHeight()) / PageY.Value();
    canvas->SetFontStyle(Style);
}

void TReportEngine::PageTest(TInch &y, TInch bottomMargin)
{
    if (y <= PageY - bottomMargin)
        return;
    // The job's first header goes on the page BeginDoc opened, so no page is ended before it.
    if (headers > 0)
        NewPage();
    PrintPageHeader();
    y = PRINT_Y;
}

void TReportEngine::LineRoom(TInch &y, TInch step)
{
    if (YPixels(y) + YPixels(lineHeight) <= canvas->PageHeight())
        return;
    NewPage();
    PrintPageHeader();
    y = PRINT_Y + step;
}

void TReportEngine::NewPage()
{
    canvas->NewPage();
    ++pages;
}

void TReportEngine::EndJob() { canvas->EndDoc(); }
