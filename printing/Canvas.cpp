/*
 * Provides the canvases behind a print job. TPainterCanvas draws with a QPainter scaled so that
 * one unit is 1/360 inch on any device, and it caches font metrics for measuring. TPrinterCanvas
 * records sizes, styles, texts and page breaks while the document is open. It replays them through
 * the painter only in EndDoc, so nothing reaches the printer before the end. TPdfCanvas paints
 * into a hidden temporary file beside the target and, on Commit, gives it the first free name.
 * CanvasForJob picks a printer canvas when a usable printer or PDF output file exists, and the PDF
 * file canvas otherwise. EndDoc drives Finish, DeviceFailed, then Discard or Commit, which the
 * subclasses fill in.
 */
#include "printing/Canvas.h"

#include "store/Rounding.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

// Both the printer and the PDF writer use this same zero-margin Letter layout, so the page
// measures the same on either.
QPageLayout LetterFullPage() { return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)); }

}   // namespace

QFont CanvasFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Outline metrics without hinting: the same measures on every device.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Text is shaped, so the letters of scripts that join (Arabic) print joined. A letter
    // spacing, however small, keeps the other scripts free of ligatures: a text copied or
    // searched in the document reads as typed.
    font.setStyleStrategy(QFont::ForceOutline);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return font;
}

// metrics is built from the font before its size is set; Apply rebuilds it after the default size
// of 40 units, which is 40/360 inch, or 8 points.
TPainterCanvas::TPainterCanvas() : font(CanvasFont()), metrics(font)
{
    font.setPixelSize(40);
    Apply();
}

TPainterCanvas::~TPainterCanvas()
{
    if (painter && painter->isActive())
        painter->end();
}

// The scale maps canvas units to device pixels. At 600 dpi one unit is 600/360 ≈ 1.67 pixels; the
// PDF writer, set to 360 dpi, gets a scale of 1. Apply then hands the current font to the new
// painter.
bool TPainterCanvas::Start(QPagedPaintDevice *dev)
{
    device = dev;
    painter = std::make_unique<QPainter>();
    if (!painter->begin(device)) {
        painter.reset();
        device = nullptr;
        return false;
    }
    painter->scale(double(device->logicalDpiX()) / kCanvasUnitsPerInch, double(device->logicalDpiY()) / kCanvasUnitsPerInch);
    painter->setPen(Qt::black);
    Apply();
    return true;
}

// The painter and device are cleared even when end fails, so every later call sees no document in
// progress.
bool TPainterCanvas::Finish()
{
    if (!painter)
        return false;
    const bool ok = painter->end();
    painter.reset();
    device = nullptr;
    return ok;
}

int TPainterCanvas::PageWidth() const
{
    // Converts the device's pixel width back to units, for example 5100 pixels at 600 dpi × 360 /
    // 600 = 3060. It is 0 before Start.
    return device ? RoundHalfEven(double(device->width()) * kCanvasUnitsPerInch / device->logicalDpiX()) : 0;
}

int TPainterCanvas::PageHeight() const
{
    return device ? RoundHalfEven(double(device->height()) * kCanvasUnitsPerInch / device->logicalDpiY()) : 0;
}

// ascent and metrics are cached for DrawText and the measuring calls; the font reaches a painter
// only while one is active.
void TPainterCanvas::Apply()
{
    metrics = QFontMetricsF(font);
    ascent = metrics.ascent();
    if (painter)
        painter->setFont(font);
}

void TPainterCanvas::SetFontSize(int size)
{
    // A size of 0 or below becomes 1.
    font.setPixelSize(qMax(1, size));
    Apply();
}

// Only these four attributes are copied, so the family, hinting and spacing from CanvasFont stay.
void TPainterCanvas::SetFontStyle(const QFont &style)
{
    font.setBold(style.bold());
    font.setItalic(style.italic());
    font.setUnderline(style.underline());
    font.setStrikeOut(style.strikeOut());
    Apply();
}

double TPainterCanvas::TextWidth(const QString &text) { return metrics.horizontalAdvance(text); }

// The height is that of the font, the same for any text, even an empty one.
double TPainterCanvas::TextHeight(const QString &) { return metrics.height(); }

// drawText places text at its baseline, so the ascent is added to turn the caller's top edge into
// that baseline.
void TPainterCanvas::DrawText(int x, int y, const QString &text)
{
    if (!painter)
        throw TPrintError(QStringLiteral("No document is being printed."));
    // The paragraph's direction is the text's own: a right-to-left value reads right to
    // left from its first letter on the right, within the width it was measured at.
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // The direction is set only when it changes from one text to the next.
    if (painter->layoutDirection() != direction)
        painter->setLayoutDirection(direction);
    painter->drawText(QPointF(x, y + ascent), text);
}

// A newPage that reports success still counts as failed when the device's state shows an error.
void TPainterCanvas::NewPage()
{
    if (!device || !device->newPage() || DeviceFailed())
        throw TPrintError(QStringLiteral("The printer could not start a new page."));
}

// Discard runs only when Finish or the device failed, and Commit only when both succeeded; for
// this base class both do nothing.
void TPainterCanvas::EndDoc()
{
    if (!painter)
        throw TPrintError(QStringLiteral("No document is being printed."));
    const bool ok = Finish();
    if (!ok || DeviceFailed()) {
        Discard();
        throw TPrintError(QStringLiteral("The document could not be finished; it was not printed."));
    }
    Commit();
}

// Unlike EndDoc, this never throws and works whether or not a painter exists.
void TPainterCanvas::Abort()
{
    if (painter && painter->isActive())
        painter->end();
    painter.reset();
    device = nullptr;
    Discard();
}

// ---- printer ----

namespace {

// The printable area of the full US Letter page in canvas units.
QSize LetterUnits()
{
    // Letter is 612 × 792 points, so 612 × 360 / 72 = 3060 and 792 × 360 / 72 = 3960 units.
    const QSizeF points = LetterFullPage().fullRectPoints().size();
    return QSize(RoundHalfEven(points.width() * kCanvasUnitsPerInch / 72.0),
                 RoundHalfEven(points.height() * kCanvasUnitsPerInch / 72.0));
}

}   // namespace

// The printer's own state is checked as well as open, so a replay still active on the printer
// blocks a new document.
void TPrinterCanvas::BeginDoc(const QString &t)
{
    if (open || printer.printerState() == QPrinter::Active)
        throw TPrintError(QStringLiteral("A document is still being printed."));
    title = t;
    steps.clear();
    style = QFont();
    // The first page is counted here; each NewPage adds one.
    pages = 1;
    open = true;
}

// The printer is not started until EndDoc, so the base class, with no device yet, would give 0;
// the fixed Letter size is used while recording.
int TPrinterCanvas::PageWidth() const { return LetterUnits().width(); }
int TPrinterCanvas::PageHeight() const { return LetterUnits().height(); }

void TPrinterCanvas::SetFontSize(int size)
{
    // The painter canvas's metrics are updated now, so measuring while recording already sees the
    // new size.
    TPainterCanvas::SetFontSize(size);
    if (open)
        steps.append({Step::Size, size, 0, {}});
}

void TPrinterCanvas::SetFontStyle(const QFont &s)
{
    TPainterCanvas::SetFontStyle(s);
    if (open) {
        style = s;
        steps.append({Step::Style, 0, 0, {}});
    }
}

void TPrinterCanvas::DrawText(int x, int y, const QString &text)
{
    if (!open)
        throw TPrintError(QStringLiteral("No document is being printed."));
    steps.append({Step::Text, x, y, text});
}

// pages becomes the total that Sending reports during replay.
void TPrinterCanvas::NewPage()
{
    if (!open)
        throw TPrintError(QStringLiteral("The printer could not start a new page."));
    steps.append({Step::Page, 0, 0, {}});
    ++pages;
}

void TPrinterCanvas::EndDoc()
{
    if (!open)
        throw TPrintError(QStringLiteral("No document is being printed."));
    // open is cleared and the steps are taken before painting, so a throw in the replay leaves the
    // canvas closed and empty.
    open = false;
    const QVector<Step> doc = std::exchange(steps, {});
    printer.setDocName(title);
    printer.setFullPage(true);
    printer.setPageLayout(LetterFullPage());
    if (!Start(&printer)) {
        // A PDF-format printer has no printer name, so its output file names it in the message.
        const QString name = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
        throw TPrintError(QStringLiteral("The printer \"%1\" cannot be used.").arg(name));
    }
    // For three pages, Sending is told (1, 3) here, then (2, 3) and (3, 3) at each recorded page
    // break.
    int page = 1;
    if (Sending)
        Sending(page, pages);
    for (const Step &s : doc) {
        switch (s.kind) {
        case Step::Text:
            // The calls are qualified to the base class so that replaying paints instead of
            // recording again through these overrides.
            TPainterCanvas::DrawText(s.x, s.y, s.text);
            break;
        case Step::Size:
            TPainterCanvas::SetFontSize(s.x);
            break;
        case Step::Style:
            TPainterCanvas::SetFontStyle(style);
            break;
        case Step::Page:
            TPainterCanvas::NewPage();
            if (Sending)
                Sending(++page, pages);
            break;
        }
    }
    TPainterCanvas::EndDoc();
}

void TPrinterCanvas::Abort()
{
    // Before the end of the document nothing reached the printer: dropping it sends nothing.
    open = false;
    steps.clear();
    // A document that failed while it was handed over is abandoned where the print
    // system allows it.
    if (printer.printerState() == QPrinter::Active)
        printer.abort();
    TPainterCanvas::Abort();
}

QString TPrinterCanvas::OutputFile() const
{
    // Only a printer set to PDF output has a file to report; a native printer gives an empty text.
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
}

QString TPrinterCanvas::Where() const
{
    const QString file = OutputFile();
    if (!file.isEmpty())
        return QStringLiteral("Saved as %1.").arg(file);
    return QStringLiteral("Sent to the printer %1.").arg(printer.printerName());
}

bool TPrinterCanvas::DeviceFailed() const
{
    return printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted;
}

// ---- PDF file ----

TPdfCanvas::TPdfCanvas(const QString &path) : path(path) {}

// Abort ends the painter first; Discard then resets the writer and then the file.
TPdfCanvas::~TPdfCanvas()
{
    // The painter ends before the writer and the file it paints on go.
    Abort();
}

void TPdfCanvas::BeginDoc(const QString &title)
{
    if (writer)
        throw TPrintError(QStringLiteral("A document is still being printed."));
    const QFileInfo target(path);
    // The temporary file sits in the target's directory under a dot name: "out/report.pdf" gives
    // "out/.report.pdf." followed by six random characters, so PutInPlace can link or rename it
    // within one file system.
    file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                            QStringLiteral(".XXXXXX"));
    if (!file->open()) {
        const QString why = file->errorString();
        file.reset();
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, why));
    }
    writer = std::make_unique<QPdfWriter>(file.get());
    // At 360 dpi one canvas unit is one device pixel, so Start's scale is 1.
    writer->setResolution(kCanvasUnitsPerInch);
    writer->setPageLayout(LetterFullPage());
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Larkdex Desk"));
    if (!Start(writer.get())) {
        Discard();
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written.").arg(path));
    }
}

// It matches a leading dot, a name, ".pdf." and six letters or digits, so only the temporary files
// of targets that end in ".pdf" match.
QRegularExpression TPdfCanvas::TemporaryName() { return QRegularExpression(QStringLiteral("^\\..+\\.pdf\\.[A-Za-z0-9]{6}$")); }

QString TPdfCanvas::Where() const { return QStringLiteral("No printer found: saved as %1.").arg(path); }

void TPdfCanvas::Discard()
{
    // The writer goes first because it paints onto the file.
    writer.reset();
    file.reset();   // removes the unfinished file
}

namespace {

// path, or, when a file of that name is there, "name (2).pdf", "name (3).pdf", ...
QString Numbered(const QString &path, int n)
{
    if (n == 1)
        return path;
    const bool pdf = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    const QString base = pdf ? path.chopped(4) : path;
    // The extension keeps its case: "a.PDF" with n = 3 gives "a (3).PDF", and "notes" gives "notes
    // (3)".
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(pdf ? path.right(4) : QString());
}

// Gives the finished file tmp the first free name of path; never replaces a file. Returns
// the name, or an empty text with errno set.
QString PutInPlace(const QString &tmp, const QString &path)
{
    const QByteArray from = QFile::encodeName(tmp);
    // At most 9999 names are tried; when all are taken, errno is set to EEXIST.
    for (int n = 1; n < 10000; ++n) {
        const QString name = Numbered(path, n);
        const QByteArray to = QFile::encodeName(name);
        // A hard link takes a free name only, in one step.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return name;
        }
        if (errno == EEXIST)
            continue;
        // EPERM, EOPNOTSUPP and EMLINK are taken to mean the file system has no hard links; any
        // other error ends the search.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return {};
        // A file system without hard links.
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
            continue;
        if (std::rename(from.constData(), to.constData()) == 0)
            return name;
        return {};
    }
    errno = EEXIST;
    return {};
}

}   // namespace

void TPdfCanvas::Commit()
{
    // The writer is reset first so the PDF is complete in the file before it is flushed and
    // checked.
    writer.reset();
    bool ok = file && file->flush() && file->error() == QFileDevice::NoError;
    QString why = file ? file->errorString() : QString();
    if (ok) {
        file->close();   // owner-only, as the tables it comes from
        const QString written = PutInPlace(file->fileName(), path);
        ok = !written.isEmpty();
        if (ok) {
            // The temporary name has already left the directory through unlink or rename, so
            // automatic removal is turned off; path now names the file actually written, for Where
            // and OutputFile.
            file->setAutoRemove(false);
            path = written;
        } else {
            why = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // On failure this reset removes the temporary file.
    file.reset();
    if (!ok)
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, why));
}

// ---- choice of the device ----

std::unique_ptr<TCanvas> CanvasForJob(QPrinter *printer, const QString &pdfPath)
{
    // The printer is passed to TPrinterCanvas by reference, so it must outlive the canvas. A named
    // native printer is used only when the system knows it; failing that, the PDF output file
    // chosen; failing that, the default printer replaces the current setting.
    if (printer) {
        const QString name = printer->printerName();
        if (printer->outputFormat() == QPrinter::NativeFormat && !name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull())
            return std::make_unique<TPrinterCanvas>(*printer);
        // A file chosen in "Print Setup".
        if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
            return std::make_unique<TPrinterCanvas>(*printer);
        const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
        if (!fallback.isNull()) {
            printer->setOutputFormat(QPrinter::NativeFormat);
            printer->setPrinterName(fallback.printerName());
            return std::make_unique<TPrinterCanvas>(*printer);
        }
    }
    return std::make_unique<TPdfCanvas>(pdfPath);
}
