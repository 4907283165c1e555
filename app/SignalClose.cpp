#include "app/SignalClose.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Process-wide: a signal handler can reach nothing else. Both ends stay open until the
// process ends, so a late signal never writes into a reused descriptor.
int pipeFds[2] = {-1, -1};

void OnSignal(int sig)
{
    const int saved = errno;
    const char c = static_cast<char>(sig);
    const ssize_t n = ::write(pipeFds[0], &c, 1);
    (void)n;
    errno = saved;
}

// The signals the program was started with set to "ignore" (as nohup does): they stay so.
sigset_t &InheritedIgnored()
{
    static sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction now = {};
            if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
                sigaddset(&s, sig);
        }
        return s;
    }();
    return set;
}

void Install(void (*handler)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        if (!sigismember(&InheritedIgnored(), sig))
            ::sigaction(sig, &sa, nullptr);
}

// Waits of 10 ms for the nested loops to end: at most about 3 s before the close runs anyway.
constexpr int kMaxTries = 300;

}   // namespace

TSignalClose::TSignalClose()
{
    if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(pipeFds[1], buf, sizeof buf) > 0) {}
        Arrived();
    });
    waiting = new QTimer(this);
    waiting->setInterval(10);
    connect(waiting, &QTimer::timeout, this, [this] { Step(); });
    InheritedIgnored();   // looked at before any handler is set
    Install(&OnSignal);
}

TSignalClose::~TSignalClose()
{
    quiet.reset();
    if (!notifier)
        return;
    // The shutdown goes on whatever comes now.
    Install(SIG_IGN);
    delete notifier;
    notifier = nullptr;
}

void TSignalClose::CloseModalWindows()
{
    for (int i = 0; i < 20; ++i) {
        QPointer<QWidget> w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto *d = qobject_cast<QDialog *>(w.data()))
            d->reject();
        else
            w->close();
        if (w && w->isVisible())
            w->hide();
    }
}

void TSignalClose::SetHandlers(std::function<void()> arrived, std::function<void()> close)
{
    onArrival = std::move(arrived);
    onSignal = std::move(close);
    if (signalled && !handled) {
        if (onArrival)
            onArrival();
        if (waiting)
            waiting->start();
    }
}

void TSignalClose::Arrived()
{
    if (signalled)
        return;
    signalled = true;
    // From now on no dialog opens a window, whatever step is running: the close comes next.
    quiet.emplace();
    if (onArrival)
        onArrival();
    Step();
}

void TSignalClose::Step()
{
    if (handled)
        return;
    CloseModalWindows();
    const bool idle =
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget() && QThread::currentThread()->loopLevel() <= 1;
    if (!idle && ++tries < kMaxTries) {
        if (waiting && !waiting->isActive())
            waiting->start();
        return;
    }
    if (!onSignal) {
        // Nothing to close yet (the start is under way): windows the start opens meanwhile
        // are closed as they come, and the close runs once the handlers are set.
        if (waiting && !waiting->isActive())
            waiting->start();
        return;
    }
    if (waiting)
        waiting->stop();
    handled = true;
    onSignal();
}
