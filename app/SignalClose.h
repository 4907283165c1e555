#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the normal way (as a log-off would): the
// handler only writes to a socket; the close runs from the event loop, as soon as the step
// that keeps the program busy ends. The handlers stay for the rest of the process, so a
// second signal during the shutdown cannot cut it short. A signal the program was started
// with set to "ignore" (nohup) stays ignored.

#include "platform/Dialogs.h"

#include <QObject>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;

class TSignalClose : public QObject {
    Q_OBJECT
public:
    TSignalClose();
    // From here on signals are ignored (the shutdown runs to its end).
    ~TSignalClose() override;

    // At the first signal: arrived runs at once (from the event loop that noticed it) and no
    // dialog opens a window any more; then every modal window and pop-up is closed, and once
    // no nested event loop is left (bounded wait), close runs where the program would be
    // idle. Later signals do nothing. A signal that came before the handlers were set is
    // handled when they are; windows opened meanwhile are closed.
    void SetHandlers(std::function<void()> arrived, std::function<void()> close);
    bool Signalled() const { return signalled; }

    // Closes the modal windows and pop-ups that are shown (a close by signal opens none).
    static void CloseModalWindows();

private:
    void Arrived();
    void Step();
    QSocketNotifier *notifier = nullptr;
    QTimer *waiting = nullptr;
    std::function<void()> onArrival;
    std::function<void()> onSignal;
    std::optional<TNoWindowsScope> quiet;   // from the first signal on
    bool signalled = false;
    bool handled = false;
    int tries = 0;
};
