/*
 * Implements the dialogs service. A process-wide pointer picks the service in use: Dialogs() reads
 * it and falls back to the Qt-backed service when it is null, and SetDialogs swaps it.
 * TNoWindowsScope puts the silent service in place for its lifetime and then puts back whatever
 * was there before. The file also converts filter strings for Qt's file dialogs, writes one-line
 * messages to standard error, and points Qt's user settings at a chosen folder whose history file
 * is kept owner-only.
 */
#include "platform/Dialogs.h"

#include "store/FileCheck.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Null when no window of the application is active; Qt then shows the dialog as a top-level
// window.
QWidget *DialogParent() { return QApplication::activeWindow(); }

ColorPickerFn &ColorPicker()
{
    // Empty until SetColorPicker stores a function; the static is built on first use.
    static ColorPickerFn picker;
    return picker;
}

QMessageBox *MakeBox(QMessageBox::Icon icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons)
{
    // The caller owns the box through a unique_ptr, so delete-on-close stays off: the box must not
    // delete itself under that pointer. Plain text keeps markup in the message from being
    // interpreted.
    auto *box = new QMessageBox(icon, title, text, buttons, DialogParent());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    return box;
}

class QtDialogs final : public DialogService {
public:
    bool Question(const QString &text) override
    {
        std::unique_ptr<QMessageBox> box(
            MakeBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No));
        // With No as both the default and the escape button, Enter or Esc answers No.
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        return box->exec() == QMessageBox::Yes;
    }

    bool Choose(const QString &text, const QString &first, const QString &second) override
    {
        std::unique_ptr<QMessageBox> box(MakeBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::NoButton));
        QPushButton *one = box->addButton(first, QMessageBox::AcceptRole);
        QPushButton *two = box->addButton(second, QMessageBox::DestructiveRole);
        box->setDefaultButton(one);
        // Escape and the window's close button count as a click on the first button. The result is
        // true unless the second button was clicked.
        box->setEscapeButton(one);
        box->exec();
        return box->clickedButton() != two;
    }

    void Warning(const QString &text) override
    {
        std::unique_ptr<QMessageBox> box(MakeBox(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok));
        box->exec();
    }

    void ErrorBox(const QString &text) override
    {
        std::unique_ptr<QMessageBox> box(MakeBox(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok));
        box->exec();
    }

    QString OpenFile(const QString &caption, const QString &filter, const QString &startFolder) override
    {
        // An empty converted filter shows all files. Qt returns an empty path on cancel, as the
        // interface promises.
        return QFileDialog::getOpenFileName(DialogParent(), caption, startFolder, ToQtFilter(filter));
    }

    QString SaveFile(const QString &caption, const QString &filter, const QString &startFolder) override
    {
        return QFileDialog::getSaveFileName(DialogParent(), caption, startFolder, ToQtFilter(filter));
    }

    QString PickFolder(const QString &caption, const QString &startFolder) override
    {
        return QFileDialog::getExistingDirectory(DialogParent(), caption, startFolder);
    }

    std::optional<QColor> PickColor(const QColor &initial, const QString &caption) override
    {
        // A stored picker replaces Qt's colour dialog entirely, including how a cancel is
        // reported.
        if (ColorPicker())
            return ColorPicker()(initial, caption);
        // Qt returns an invalid colour when the dialog is cancelled.
        const QColor c = QColorDialog::getColor(initial, DialogParent(), caption, QColorDialog::ShowAlphaChannel);
        if (!c.isValid())
            return std::nullopt;
        return c;
    }

    bool PrinterSetup(QPrinter *printer) override
    {
        // Without a printer there is nothing to set up, so no dialog is shown.
        if (!printer)
            return false;
        QPrintDialog dialog(printer, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
};

class NoWindowDialogs final : public DialogService {
public:
    // These answers keep every call windowless, so no call waits for the user.
    bool Question(const QString &) override { return false; }
    bool Choose(const QString &, const QString &, const QString &) override { return true; }
    void Warning(const QString &text) override { PrintErrorLine(text); }
    void ErrorBox(const QString &text) override { PrintErrorLine(text); }
    QString OpenFile(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString PickFolder(const QString &, const QString &) override { return {}; }
    std::optional<QColor> PickColor(const QColor &, const QString &) override { return std::nullopt; }
    bool PrinterSetup(QPrinter *) override { return false; }
};

// Null means the real dialogs.
DialogService *&Current()
{
    static DialogService *current = nullptr;
    return current;
}

}   // namespace

DialogService *RealDialogs()
{
    static QtDialogs real;
    return &real;
}

DialogService &Dialogs()
{
    DialogService *s = Current();
    return s ? *s : *RealDialogs();
}

DialogService *SetDialogs(DialogService *service)
{
    // The previous service is read through Dialogs(), so it is never null. When nothing was set,
    // it is RealDialogs(), and restoring that has the same effect as passing nullptr.
    DialogService *previous = &Dialogs();
    Current() = service;
    return previous;
}

QString ToQtFilter(const QString &filter)
{
    if (filter.trimmed().isEmpty())
        return {};
    // Example: "Pictures|*.jpg;*.bmp|All|" splits into the parts Pictures, *.jpg;*.bmp, All and an
    // empty string. These give "Pictures (*.jpg *.bmp);;All (*)". A caption with an empty or
    // missing pattern part gets "*".
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString name = parts.at(i).trimmed();
        QStringList patterns;
        if (i + 1 < parts.size())
            for (const QString &p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts))
                patterns << p.trimmed();
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(u' '));
    }
    return out.join(QStringLiteral(";;"));
}

void PrintErrorLine(const QString &text)
{
    // Collapses newlines and runs of whitespace into single spaces, so the message stays on one
    // line.
    QString line = text.simplified();
    const QByteArray out = QStringLiteral("larkdex: %1\n").arg(line).toLocal8Bit();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

bool KeepDialogHistoryIn(const QString &folder, QString *why)
{
    if (!filecheck::MakeOwnFolder(folder, why))
        return false;
    // Both settings formats in user scope now read and write under folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // Made owner-only before Qt first writes it: a rewrite keeps the mode the file has.
    const QByteArray history = QFile::encodeName(folder + QStringLiteral("/QtProject.conf"));
    // O_CREAT with mode 0600 creates the file when it is missing. O_NOFOLLOW refuses a symbolic
    // link at that path. O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then
    // rejects as not a regular file.
    const int fd = ::open(history.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QStringLiteral("%1 cannot be made: %2")
                   .arg(filecheck::Quoted(QFile::decodeName(history)), filecheck::ErrnoText());
        return false;
    }
    struct stat st {};
    // An existing file keeps its old mode, so wider permissions are narrowed here as well.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && (st.st_mode & 0777) != 0600)   // the umask may have taken the owner's bits too
        ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!ok)
        *why = QStringLiteral("%1 cannot be made readable by its owner only").arg(filecheck::Quoted(QFile::decodeName(history)));
    return ok;
}

TNoWindowsScope::TNoWindowsScope()
{
    static NoWindowDialogs none;
    // The silent service is static, so the pointer stays valid after the scope ends.
    previous = SetDialogs(&none);
}

// Restores the service found at construction, so nested scopes must end in reverse order.
TNoWindowsScope::~TNoWindowsScope() { SetDialogs(previous); }

void SetColorPicker(ColorPickerFn picker) { ColorPicker() = std::move(picker); }

void ShowErrorBox(const QString &text) { Dialogs().ErrorBox(text); }
