/*
 * Shows a print job's progress in a window-modal dialog and drops other user input while the job
 * runs. The constructor installs an application-wide event filter. Begin creates or reuses the
 * dialog for a stage, and At and Sending update it at most every StepMs by running a short local
 * event loop. Finish drains pending events, removes the filter and deletes the dialog. Cancelling
 * sets a flag that the next At turns into TPrintCancelled, and once Sending starts, the cancel
 * button is hidden.
 */
#include "printing/PrintProgress.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// 3,120: the locale's digits with its group separator, also where it leaves it out.
QString Count(int n)
{
    QLocale locale;
    // A locale that omits the group separator still gets it: 3120 becomes "3,120" in English.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(n);
}

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

}   // namespace

TPrintProgress::TPrintProgress(QWidget *window, const QString &title) : window(window), title(title)
{
    clock.start();
    qApp->installEventFilter(this);
    // Finish and the destructor remove the filter only while this is set.
    filtering = true;
}

TPrintProgress::~TPrintProgress()
{
    if (filtering)
        qApp->removeEventFilter(this);
    delete dialog;
}

void TPrintProgress::Begin(const QString &w, int n)
{
    what = w;
    total = n;
    // Made once and reused by later Begin calls.
    if (!dialog) {
        dialog = new QProgressDialog(window);
        dialog->setObjectName(QStringLiteral("PrintProgress"));
        dialog->setWindowTitle(title);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        // "Cancel", Escape, the window's close, and a close of the program all stop the job.
        connect(dialog, &QProgressDialog::canceled, this, [this] { cancelled = true; });
        connect(dialog, &QDialog::rejected, this, [this] { cancelled = true; });
    }
    // A total of 0 still gives the bar a range of one step.
    dialog->setRange(0, qMax(1, total));
    dialog->setLabelText(QStringLiteral("%1 %2 of %3").arg(what, Count(1), Count(total)));
    dialog->setMinimumDuration(ShowAfterMs);
    dialog->setValue(0);   // shows itself once the job has lasted ShowAfterMs
    // The clock runs from construction, so the first update comes StepMs after that.
    nextPump = StepMs;
}

void TPrintProgress::At(int n)
{
    // Value n - 1 counts the records finished before record n. The cancel check comes after the
    // pump, so a cancel made during it throws at once.
    if (!cancelled && clock.elapsed() >= nextPump) {
        Pump(QStringLiteral("%1 %2 of %3").arg(what, Count(n), Count(total)), n - 1);
        nextPump = clock.elapsed() + StepMs;
    }
    if (cancelled)
        throw TPrintCancelled{};
}

void TPrintProgress::Sending(int page, int pages)
{
    if (!sending) {
        sending = true;
        if (dialog) {
            dialog->setCancelButtonText(QString());   // what the printer was given stays given
            dialog->setRange(0, qMax(1, pages));
        }
    }
    // Page 1 always updates, so the sending text appears as soon as sending starts.
    if (clock.elapsed() >= nextPump || page == 1) {
        Pump(QStringLiteral("Sending page %1 of %2 to the printer").arg(Count(page), Count(pages)), page - 1);
        nextPump = clock.elapsed() + StepMs;
    }
}

void TPrintProgress::Pump(const QString &text, int value)
{
    QEventLoop loop;
    // Queued with a zero delay, so the update runs inside the nested loop. That loop also handles
    // pending paints and the dialog's clicks, and the filter drops other input.
    QTimer::singleShot(0, &loop, [&] {
        if (dialog) {
            dialog->setLabelText(text);
            dialog->setValue(value);
        }
        loop.quit();
    });
    loop.exec();
}

void TPrintProgress::Hide()
{
    if (dialog)
        dialog->hide();
}

void TPrintProgress::Finish()
{
    // A click that came while the job ran is handled now, while it is still dropped.
    QEventLoop loop;
    // One pass of the loop handles the events that came while the job ran.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    if (filtering) {
        qApp->removeEventFilter(this);
        filtering = false;
    }
    if (dialog) {
        dialog->hide();
        delete dialog;
    }
}

bool TPrintProgress::eventFilter(QObject *watched, QEvent *event)
{
    // Non-spontaneous events pass, except shortcuts.
    if (!event->spontaneous() && event->type() != QEvent::Shortcut)
        return false;
    if (!IsInput(event->type()))
        return false;
    // Input reaches the window shown over the others (the progress, or a message of the
    // job), nothing else.
    QWidget *modal = QApplication::activeModalWidget();
    // Input reaches only the active modal widget's window, or its native window. With no modal
    // widget, all input is dropped.
    if (modal) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == modal)
            return false;
        if (auto *w = qobject_cast<QWindow *>(watched); w && w == modal->windowHandle())
            return false;
    }
    return true;
}
