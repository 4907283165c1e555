#pragma once
// The one dialogs service: every question, refusal, error box, file or folder pick,
// colour pick and printer set-up of the program goes through Dialogs(). The program
// runs the real Qt dialogs; tests put a scripted answerer in its place.

#include "store/ClientTable.h"

#include <QColor>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QPrinter;

class DialogService {
public:
    virtual ~DialogService() = default;

    // Warning with Yes and No; true for Yes.
    virtual bool Question(const QString &text) = 0;
    // Warning with two buttons named by the callers; true for the first (the default).
    // Unless a service shows it otherwise, it is the question with Yes for the first.
    virtual bool Choose(const QString &text, const QString &first, const QString &second)
    {
        (void)first;
        (void)second;
        return Question(text);
    }
    // Warning (a refusal) with OK.
    virtual void Warning(const QString &text) = 0;
    // The error box that reports an error reaching a handler's boundary.
    virtual void ErrorBox(const QString &text) = 0;
    // filter in the "Picture Files|*.jpg;*.bmp" form (pairs of caption and patterns,
    // all joined by '|'); empty for all files. Returns the chosen path, empty when cancelled.
    virtual QString OpenFile(const QString &caption, const QString &filter, const QString &startFolder) = 0;
    virtual QString SaveFile(const QString &caption, const QString &filter, const QString &startFolder) = 0;
    virtual QString PickFolder(const QString &caption, const QString &startFolder) = 0;
    // The chosen colour, nothing when cancelled.
    virtual std::optional<QColor> PickColor(const QColor &initial, const QString &caption) = 0;
    // Lets the user choose and set up the printer; true when accepted.
    virtual bool PrinterSetup(QPrinter *printer) = 0;
};

// The service in use (the real dialogs unless SetDialogs put another in place).
DialogService &Dialogs();
// Puts a service in place (nullptr: the real dialogs again); returns the previous one.
DialogService *SetDialogs(DialogService *service);
// The service backed by the real Qt dialogs.
DialogService *RealDialogs();

// Qt's file dialogs keep their history (the folders last used) in the user's Qt settings:
// those go into folder (made owner-only), in a file readable by its owner only. False with
// *why when the folder cannot be made or the file cannot be kept owner-only.
bool KeepDialogHistoryIn(const QString &folder, QString *why);

// Writes one line on standard error ("larkdex: " and the text on one line).
void PrintErrorLine(const QString &text);

// While it lives, no dialog opens a window: questions are answered No (the first choice
// for Choose), pickers are cancelled, warnings and errors go to standard error. A close by
// signal runs under it.
class TNoWindowsScope {
public:
    TNoWindowsScope();
    ~TNoWindowsScope();
    TNoWindowsScope(const TNoWindowsScope &) = delete;
    TNoWindowsScope &operator=(const TNoWindowsScope &) = delete;

private:
    DialogService *previous;
};

// The program's own colour window, used by the real dialogs' PickColor (an empty function:
// Qt's colour dialog).
using ColorPickerFn = std::function<std::optional<QColor>(const QColor &initial, const QString &caption)>;
void SetColorPicker(ColorPickerFn picker);

// "Picture Files|*.jpg;*.bmp" -> "Picture Files (*.jpg *.bmp)"; several pairs -> ";;".
QString ToQtFilter(const QString &filter);

// Shows text in the one error box (a critical message box titled "Error" with OK) of the
// dialogs service in use.
void ShowErrorBox(const QString &text);

// Runs a handler body; an error that escapes it is shown in the error box and goes no
// further, so no exception reaches the event loop.
template <class F> void Guarded(F &&body) noexcept
{
    try {
        try {
            body();
        } catch (const TableError &e) {
            ShowErrorBox(e.text);
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowErrorBox(QStringLiteral("Unknown error."));
        }
    } catch (...) {
        // The error box itself failed: nothing more can be reported.
    }
}
