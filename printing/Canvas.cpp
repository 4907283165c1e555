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

namespace {

QPageLayout LetterFullPage()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

TPainterCanvas::TPainterCanvas() : font(QStringLiteral("DejaVu Sans"))
{
    // Outline metrics without hinting: the same measures on every device.
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures or other shaping where the script needs none: faster, and a copied
    // text reads as typed.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferNoShaping));
    font.setPixelSize(40);
    Apply();
}

TPainterCanvas::~TPainterCanvas()
{
    if (painter && painter->isActive())
        painter->end();
}

bool TPainterCanvas::Start(QPagedPaintDevice *dev)
{
    device = dev;
    painter = std::make_unique<QPainter>();
    if (!painter->begin(device)) {
        painter.reset();
        device = nullptr;
        return false;
    }
    painter->scale(double(device->logicalDpiX()) / kCanvasUnitsPerInch,
                   double(device->logicalDpiY()) / kCanvasUnitsPerInch);
    painter->setPen(Qt::black);
    Apply();
    return true;
}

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
    return device ? RoundHalfEven(double(device->width()) * kCanvasUnitsPerInch / device->logicalDpiX()) : 0;
}

int TPainterCanvas::PageHeight() const
{
    return device ? RoundHalfEven(double(device->height()) * kCanvasUnitsPerInch / device->logicalDpiY()) : 0;
}

void TPainterCanvas::Apply()
{
    ascent = QFontMetricsF(font).ascent();
    if (painter)
        painter->setFont(font);
}

void TPainterCanvas::SetFontSize(int size)
{
    font.setPixelSize(qMax(1, size));
    Apply();
}

void TPainterCanvas::SetFontStyle(const QFont &style)
{
    font.setBold(style.bold());
    font.setItalic(style.italic());
    font.setUnderline(style.underline());
    font.setStrikeOut(style.strikeOut());
    Apply();
}

double TPainterCanvas::TextWidth(const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double TPainterCanvas::TextHeight(const QString &)
{
    return QFontMetricsF(font).height();
}

void TPainterCanvas::DrawText(int x, int y, const QString &text)
{
    if (!painter)
        throw TPrintError(QStringLiteral("No document is being printed."));
    painter->drawText(QPointF(x, y + ascent), text);
}

void TPainterCanvas::NewPage()
{
    if (!device || !device->newPage() || DeviceFailed())
        throw TPrintError(QStringLiteral("The printer could not start a new page."));
}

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

void TPainterCanvas::Abort()
{
    if (painter && painter->isActive())
        painter->end();
    painter.reset();
    device = nullptr;
    Discard();
}

// ---- printer ----

void TPrinterCanvas::BeginDoc(const QString &title)
{
    if (printer.printerState() == QPrinter::Active)
        throw TPrintError(QStringLiteral("A document is still being printed."));
    printer.setDocName(title);
    printer.setFullPage(true);
    printer.setPageLayout(LetterFullPage());
    if (!Start(&printer)) {
        const QString name = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
        throw TPrintError(QStringLiteral("The printer \"%1\" cannot be used.").arg(name));
    }
}

QString TPrinterCanvas::OutputFile() const
{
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
    file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                            QStringLiteral(".XXXXXX"));
    if (!file->open()) {
        const QString why = file->errorString();
        file.reset();
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, why));
    }
    writer = std::make_unique<QPdfWriter>(file.get());
    writer->setResolution(kCanvasUnitsPerInch);
    writer->setPageLayout(LetterFullPage());
    writer->setTitle(title);
    writer->setCreator(QStringLiteral("Larkdex Desk"));
    if (!Start(writer.get())) {
        Discard();
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written.").arg(path));
    }
}

QRegularExpression TPdfCanvas::TemporaryName()
{
    return QRegularExpression(QStringLiteral("^\\..+\\.pdf\\.[A-Za-z0-9]{6}$"));
}

QString TPdfCanvas::Where() const
{
    return QStringLiteral("No printer found: saved as %1.").arg(path);
}

void TPdfCanvas::Discard()
{
    writer.reset();
    file.reset();   // removes the unfinished file
}

void TPdfCanvas::Commit()
{
    writer.reset();
    bool ok = file && file->flush() && file->error() == QFileDevice::NoError;
    QString why = file ? file->errorString() : QString();
    if (ok) {
        file->close();   // owner-only, as the tables it comes from
        // Replaces an older file of that name in one step.
        ok = std::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(path).constData()) == 0;
        if (ok)
            file->setAutoRemove(false);
        else
            why = QString::fromLocal8Bit(std::strerror(errno));
    }
    file.reset();
    if (!ok)
        throw TPrintError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(path, why));
}

// ---- choice of the device ----

std::unique_ptr<TCanvas> CanvasForJob(QPrinter *printer, const QString &pdfPath)
{
    if (printer) {
        const QString name = printer->printerName();
        if (printer->outputFormat() == QPrinter::NativeFormat && !name.isEmpty() &&
            !QPrinterInfo::printerInfo(name).isNull())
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
