#pragma once
// The drawing surface of a print job: a printer, a PDF file, or (in tests) a recording.
// Positions and font sizes are in canvas units; PageWidth and PageHeight give the page
// in the same units.

#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QTemporaryFile;
class QPdfWriter;

// A print job that cannot go on (no printer, a file that cannot be written, a driver error).
class TPrintError : public std::runtime_error {
public:
    explicit TPrintError(const QString &msg) : std::runtime_error(msg.toStdString()), text(msg) {}
    QString text;
};

class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Opens the document with its first page. Fails when a document is in progress.
    virtual void BeginDoc(const QString &title) = 0;
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // Size in canvas units; applies to every later measuring and drawing.
    virtual void SetFontSize(int size) = 0;
    // Bold, italic, underline and strike-out of style; the family stays the canvas's own.
    virtual void SetFontStyle(const QFont &style) = 0;
    virtual int FontSize() const = 0;
    virtual double TextWidth(const QString &text) = 0;
    virtual double TextHeight(const QString &text) = 0;
    // One line of text whose top-left corner is (x, y): no wrap, no clip. Text that reads
    // right to left is laid out right to left, in the same measured width.
    virtual void DrawText(int x, int y, const QString &text) = 0;
    virtual void NewPage() = 0;
    // Ends the document; it goes to the printer or the file. Fails when that fails.
    virtual void EndDoc() = 0;
    // Ends a document whose job failed; never fails. A file is not written.
    virtual void Abort() = 0;
    // The file the document went to; empty for a printer.
    virtual QString OutputFile() const { return {}; }
    // Where the document went, as the status line tells it.
    virtual QString Where() const { return {}; }

    // Told of every page the document's end hands on to the device (page from 1, of pages),
    // when the device takes the document only then.
    std::function<void(int page, int pages)> Sending;
};

// Canvas units per inch on every device: printers and PDF files give the same layout.
constexpr int kCanvasUnitsPerInch = 360;

// The font of every printout, before its size and style.
QFont CanvasFont();

// A QPainter on a paged device (US Letter, the full page).
class TPainterCanvas : public TCanvas {
public:
    TPainterCanvas();
    ~TPainterCanvas() override;

    int PageWidth() const override;
    int PageHeight() const override;
    void SetFontSize(int size) override;
    void SetFontStyle(const QFont &style) override;
    int FontSize() const override { return font.pixelSize(); }
    double TextWidth(const QString &text) override;
    double TextHeight(const QString &text) override;
    void DrawText(int x, int y, const QString &text) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

protected:
    // Starts painting on device; false when the device refuses.
    bool Start(QPagedPaintDevice *device);
    // Ends painting; false when the device reports a failure.
    bool Finish();
    virtual bool DeviceFailed() const { return false; }
    virtual void Discard() {}
    virtual void Commit() {}

private:
    void Apply();
    std::unique_ptr<QPainter> painter;
    QPagedPaintDevice *device = nullptr;
    QFont font;
    QFontMetricsF metrics;
    double ascent = 0;
};

// The shared printer; the document is named after the job's title. The pages are kept
// until the document ends and only then handed to the printer: a job that stops before
// its end sends nothing (the print system cannot take back what it was given).
class TPrinterCanvas : public TPainterCanvas {
public:
    explicit TPrinterCanvas(QPrinter &printer) : printer(printer) {}
    void BeginDoc(const QString &title) override;
    int PageWidth() const override;
    int PageHeight() const override;
    void SetFontSize(int size) override;
    void SetFontStyle(const QFont &style) override;
    void DrawText(int x, int y, const QString &text) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    QString OutputFile() const override;
    QString Where() const override;

protected:
    bool DeviceFailed() const override;

private:
    // What the document holds, in order: a text at (x, y), a font size (x), a style, a page.
    struct Step {
        enum Kind : char { Text, Size, Style, Page } kind;
        int x = 0;
        int y = 0;
        QString text;
    };
    QPrinter &printer;
    QString title;
    QFont style;
    QVector<Step> steps;
    int pages = 0;
    bool open = false;
};

// A PDF file, written beside its place and put there when the document ends. An older file
// of that name is never replaced: the document then goes to "name (2).pdf", "name (3).pdf",
// and so on, the first name that is free. A job that fails or stops leaves no file.
class TPdfCanvas : public TPainterCanvas {
public:
    explicit TPdfCanvas(const QString &path);
    ~TPdfCanvas() override;
    void BeginDoc(const QString &title) override;
    QString OutputFile() const override { return path; }
    QString Where() const override;
    // The names of the files written meanwhile (".<name>.pdf.XXXXXX"), whole names.
    static QRegularExpression TemporaryName();

protected:
    void Discard() override;
    void Commit() override;

private:
    QString path;
    std::unique_ptr<QTemporaryFile> file;
    std::unique_ptr<QPdfWriter> writer;
};

// The canvas of a job titled title: the current printer (the system's default unless
// "Print Setup" chose another, or the file that dialog chose), or, when the system has
// no printer at all, a PDF file pdfPath.
std::unique_ptr<TCanvas> CanvasForJob(QPrinter *printer, const QString &pdfPath);
