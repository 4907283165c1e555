#include "printing/ReportEngine.h"

#include "store/DateText.h"
#include "store/Rounding.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace {

qint64 Round64(double v) { return static_cast<qint64>(std::nearbyint(v)); }

// A count of ten-thousandths to the nearest whole, a tie going to the even neighbour.
int WholeOfTenThousandths(qint64 k)
{
    qint64 q = k / 10000;
    qint64 r = k % 10000;
    if (r < 0) {
        r += 10000;
        --q;
    }
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    return static_cast<int>(q);
}

const TInch kHeaderLineStep = 0.2_in;

} // namespace

TInch TInch::Of(double inches) { return TInch{Round64(inches * 10000.0)}; }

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
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

TReportEngine::TReportEngine() : Clock([] { return QDateTime::currentDateTime(); }) {}

int TReportEngine::WholePixels(double product) { return WholeOfTenThousandths(Round64(product * 10000.0)); }

int TReportEngine::XPixels(TInch p) const { return WholeOfTenThousandths(Round64(double(p.t) * WkXRes)); }
int TReportEngine::YPixels(TInch p) const { return WholeOfTenThousandths(Round64(double(p.t) * WkYRes)); }
int TReportEngine::XPixels(double inches) const { return WholePixels(inches * WkXRes); }
int TReportEngine::YPixels(double inches) const { return WholePixels(inches * WkYRes); }

void TReportEngine::SetFontSize(int base)
{
    canvas->SetFontSize(base * MULTPLYFONT);
}

void TReportEngine::PrintTextAt(int x, int y, const QString &s)
{
    canvas->DrawText(x, y, OneLine(s));
}

void TReportEngine::PrintPageHeader()
{
    const QDateTime now = Clock();
    SetFontSize(10);
    PrintTextAt(0.3_in, 0.2_in, QStringLiteral("Date"));
    PrintTextAt(0.9_in, 0.2_in, datetext::DateToText(now.date()));
    PrintTextAt(0.3_in, 0.32_in, QStringLiteral("Time"));
    PrintTextAt(0.9_in, 0.32_in, datetext::TimeToText(now.time()));
    PrintTextAt(7.01_in, 0.2_in, QStringLiteral("Page No"));
    PrintTextAt(7.8_in, 0.2_in, QString::number(PAGENO));
    ++PAGENO;

    SetFontSize(13);
    WkTxtHeight = RoundHalfEven(canvas->TextHeight(Title));
    WkTxtWidth = RoundHalfEven(canvas->TextWidth(Title));
    PrintTextAt(WholePixels((PageX.Value() * WkXRes - WkTxtWidth) / 2), YPixels(0.2_in), Title);

    TInch x = 0.4_in;
    TInch y = 0.58_in;
    for (const QString &header : Headers) {
        PrintTextAt(x, y, header);
        x += HeaderStep;
        if (x > PageX) {
            x = 0.4_in;
            y += kHeaderLineStep;
        }
    }
    y += 0.06_in;
    PrintTextAt(0.2_in, y, QString(154, QLatin1Char('-')));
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
    if (headers > 0)
        NewPage();
    PrintPageHeader();
    y = PRINT_Y;
}

void TReportEngine::NewPage()
{
    canvas->NewPage();
    ++pages;
}

void TReportEngine::EndJob()
{
    canvas->EndDoc();
}
