#pragma once
// How far a print job is, over the print window: "Letter 3,120 of 10,000" and a "Cancel"
// that stops the job at the next record. While the job runs its window stays painted and
// "Cancel" is heard; the rest of the program takes no input, and input that comes in
// meanwhile (a second click on "Print" among it) is dropped, never run after the job.

#include "printing/ReportEngine.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class QWidget;

class TPrintProgress : public QObject, public TJobProgress {
public:
    // From here on input goes to the progress alone (and to a message box the job shows).
    TPrintProgress(QWidget *window, const QString &title);
    ~TPrintProgress() override;

    static constexpr int DefaultShowAfterMs = 500;
    static constexpr int DefaultStepMs = 50;
    int ShowAfterMs = DefaultShowAfterMs;   // a job shorter than this shows no progress
    int StepMs = DefaultStepMs;             // how often the events of the window are handled

    void Begin(const QString &what, int total) override;
    void At(int n) override;
    // The finished document goes to the printer, page of pages: that is no longer stopped.
    void Sending(int page, int pages);
    // The job failed: its progress no longer shows (a message about it may follow).
    void Hide();
    // The job is over: what came in while it ran is handled (input dropped), the progress
    // goes.
    void Finish();

    bool Cancelled() const { return cancelled; }
    QProgressDialog *Dialog() const { return dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Handles the events that wait, in an event loop of their own (a close of the program
    // asked for meanwhile waits for the job's end), after the dialog shows text at value.
    void Pump(const QString &text, int value);
    QWidget *window;
    QString title;
    QString what;
    int total = 0;
    QPointer<QProgressDialog> dialog;
    QElapsedTimer clock;
    qint64 nextPump = 0;
    bool cancelled = false;
    bool sending = false;
    bool filtering = false;
};
