#pragma once
// The report engine: a virtual page in inches mapped onto the canvas, the text primitive
// every printed string goes through, the job frame and the reports' page header.

#include "printing/Canvas.h"

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <compare>
#include <functional>

// A position or step in decimal inches, held as whole ten-thousandths of an inch, so sums
// of steps never drift and comparisons are exact.
struct TInch {
    qint64 t = 0;
    constexpr auto operator<=>(const TInch &) const = default;
    constexpr TInch operator+(TInch o) const { return {t + o.t}; }
    constexpr TInch operator-(TInch o) const { return {t - o.t}; }
    constexpr TInch operator*(qint64 k) const { return {t * k}; }
    constexpr TInch &operator+=(TInch o)
    {
        t += o.t;
        return *this;
    }
    double Value() const { return double(t) / 10000.0; }
    // The nearest four-place value, a tie going to the even neighbour.
    static TInch Of(double inches);
};

constexpr TInch operator""_in(long double v)
{
    return TInch{static_cast<qint64>(v * 10000.0L + (v < 0 ? -0.5L : 0.5L))};
}
constexpr TInch operator""_in(unsigned long long v) { return TInch{static_cast<qint64>(v) * 10000}; }

// The first n characters of text: whole grapheme clusters, so a surrogate pair or a
// letter with its combining marks is never split.
QString FirstCharacters(const QString &text, int n);
// The text on one line: every line break becomes one blank.
QString OneLine(const QString &text);
// The lines of a memo as its control shows them; a final line break starts no line.
QStringList MemoLines(QString text);

class TReportEngine {
public:
    TReportEngine();

    // ---- state of the current job ----
    TInch PageX;             // virtual page, inches
    TInch PageY;
    double WkXRes = 0;       // canvas units per virtual inch across
    double WkYRes = 0;       // and down
    int MULTPLYFONT = 4;     // printout font multiplier
    int PAGENO = 1;          // number the next page header prints
    TInch PRINT_Y;           // y of the rule under the last page header
    double WkTxtHeight = 0;  // measured page title
    double WkTxtWidth = 0;
    QString Title;           // the document's title

    // The page header's column headers (texts of the chosen fields, in order) and their step.
    QStringList Headers;
    TInch HeaderStep;

    // Bold, italic, underline, strike-out of the print window's labels.
    QFont Style;
    // Date and time printed in the page header.
    std::function<QDateTime()> Clock;

    TCanvas *Canvas() const { return canvas; }

    // Canvas units of a position: the product held to four places, then to a whole unit
    // (both ties to even).
    int XPixels(TInch p) const;
    int YPixels(TInch p) const;
    int XPixels(double inches) const;
    int YPixels(double inches) const;
    static int WholePixels(double product);

    // base x MULTPLYFONT.
    void SetFontSize(int base);
    void PrintTextAt(int x, int y, const QString &s);
    void PrintTextAt(TInch x, TInch y, const QString &s) { PrintTextAt(XPixels(x), YPixels(y), s); }
    void PrintPageHeader();

    // Job frame: the virtual page, page numbers from 1, the document begun with its title,
    // the scale and the font style.
    void BeginJob(TCanvas &canvas, TInch pageX, TInch pageY, const QString &title);
    // Before a record: when y lies past the bottom margin, a new page (not before the
    // job's first header), the header, and y := PRINT_Y.
    void PageTest(TInch &y, TInch bottomMargin);
    // Ends the current page and starts the next.
    void NewPage();
    // The document goes to the printer.
    void EndJob();
    // Pages of the current document.
    int Pages() const { return pages; }

private:
    TCanvas *canvas = nullptr;
    int pages = 0;
    int headers = 0;
};
