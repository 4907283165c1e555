#pragma once
// The report engine: a virtual page in inches mapped onto the canvas, the text primitive
// every printed string goes through, the job frame and the reports' page header.

#include "printing/Canvas.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <compare>
#include <functional>
#include <utility>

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
    // The four-place value at or above inches.
    static TInch Up(double inches);
};

constexpr TInch operator""_in(long double v) { return TInch{static_cast<qint64>(v * 10000.0L + (v < 0 ? -0.5L : 0.5L))}; }
constexpr TInch operator""_in(unsigned long long v) { return TInch{static_cast<qint64>(v) * 10000}; }

// The first n characters of text: whole grapheme clusters, so a surrogate pair or a
// letter with its combining marks is never split.
QString FirstCharacters(const QString &text, int n);
// The text on one line: every line break becomes one blank.
QString OneLine(const QString &text);
// The lines of a memo as its control shows them; a final line break starts no line.
QStringList MemoLines(QString text);

// A job the user stopped: it ends where it is and sends nothing.
struct TPrintCancelled {};

// How far a job is, told record by record; the print window shows it with a "Cancel".
class TJobProgress {
public:
    virtual ~TJobProgress() = default;
    // The job prints total records, each one a what ("Letter").
    virtual void Begin(const QString &what, int total) = 0;
    // Record n (from 1) is next: throws TPrintCancelled when the job is to stop there.
    virtual void At(int n) = 0;
};

// A text at its x on a line; an empty text takes no place.
using TPiece = std::pair<TInch, QString>;

class TReportEngine {
public:
    TReportEngine();

    // ---- state of the current job ----
    TInch PageX;   // virtual page, inches
    TInch PageY;
    double WkXRes = 0;        // canvas units per virtual inch across
    double WkYRes = 0;        // and down
    int MULTPLYFONT = 4;      // printout font multiplier
    int PAGENO = 1;           // number the next page header prints
    TInch PRINT_Y;            // y of the rule under the last page header
    double WkTxtHeight = 0;   // measured page title
    double WkTxtWidth = 0;
    QString Title;   // the document's title

    // The page header's column headers (texts of the chosen fields, in order) and their step.
    QStringList Headers;
    TInch HeaderStep;

    // Bold, italic, underline, strike-out of the print window's labels.
    QFont Style;
    // Date and time printed in the page header.
    std::function<QDateTime()> Clock;

    // Told of the records of the job; may stop it.
    TJobProgress *Progress = nullptr;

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
    // The height of a line of the current font, in virtual inches.
    TInch LineHeight() const { return lineHeight; }
    // step, or the height of a line of the current font when that is more: lines never
    // stand over each other.
    TInch Step(TInch step) const { return std::max(step, lineHeight); }
    // Width of s in the current font, canvas units.
    int TextWidth(const QString &s) const;
    // s as it fits in width: whole, or its first characters and "…"; empty when not even
    // "…" fits.
    QString Fit(const QString &s, int width) const;
    // s at (x, y) on one line, drawn no further right than right: cut, with "…", where it
    // would run on. Nothing is drawn when no character fits.
    void PrintTextAt(int x, int y, const QString &s, int right);
    // ... no further right than the page's right edge.
    void PrintTextAt(int x, int y, const QString &s) { PrintTextAt(x, y, s, PageRight()); }
    void PrintTextAt(TInch x, TInch y, const QString &s) { PrintTextAt(XPixels(x), YPixels(y), s); }
    void PrintTextAt(TInch x, TInch y, const QString &s, int right) { PrintTextAt(XPixels(x), YPixels(y), s, right); }
    // The right edge of the page in canvas units.
    int PageRight() const;
    // Where the value of a column at x, step wide, ends: a blank before the next column, or
    // the page's right edge for the last column of a line.
    int ColumnRight(TInch x, TInch step) const;
    // The pieces of one line, left to right, none further right than right: each at its x,
    // or a blank after the end of the one before when that lies further right. With a
    // wrap step, a piece that does not fit after the one before goes on the next line, at
    // the first piece's x; a piece too long for a line of its own is cut. Returns the y of
    // the last line drawn on.
    TInch PrintPieces(TInch y, const QList<TPiece> &pieces, int right, TInch wrapStep = TInch{});
    void PrintPageHeader();

    // Job frame: the virtual page, page numbers from 1, the document begun with its title,
    // the scale and the font style.
    void BeginJob(TCanvas &canvas, TInch pageX, TInch pageY, const QString &title);
    // Before a record: when y lies past the bottom margin, a new page (not before the
    // job's first header), the header, and y := PRINT_Y.
    void PageTest(TInch &y, TInch bottomMargin);
    // Before a report's line at y: when the line would reach past the page's foot, a new
    // page with its header, and y := the first line under it.
    void LineRoom(TInch &y, TInch step);
    // The job prints total records, each a what; record n (from 1) is next.
    void Records(const QString &what, int total)
    {
        if (Progress)
            Progress->Begin(what, total);
    }
    void Record(int n)
    {
        if (Progress)
            Progress->At(n);
    }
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
    TInch lineHeight;
    int blank = 0;   // width of a blank in the current font
};
