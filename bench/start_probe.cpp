// Loaded into the unchanged program with LD_PRELOAD by bench_start: notes when the libraries
// were loaded (this library's initialisation), when the application object was made, when the
// main window ("Lark1") had its first paint and when the event loop then went idle, writes the
// four moments (CLOCK_MONOTONIC, ns) to the descriptor named by LARKDEX_PROBE_FD and ends the
// process at once.
//
// Idle: the loop asked to block and no event was delivered for the following 100 ms; the moment
// written is the one at which it asked, so the 100 ms of watching are not counted.

#include "MonotonicNs.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::int64_t QuietNs = 100 * 1000000;
constexpr std::int64_t GiveUpNs = std::int64_t(300) * 1000000000;

std::atomic<std::uint64_t> delivered{0};   // events delivered through the application
std::mutex lock;
std::int64_t blockedAt = 0;   // when the loop last asked to block
std::uint64_t deliveredAtBlock = 0;
std::int64_t loaded = MonotonicNs();
std::int64_t appMade = 0;
std::int64_t firstPaint = 0;

// With LARKDEX_PROBE_QUIT set the program is asked to quit instead, and ends the normal way
// (for tools that read their findings at the end, such as heap profilers).
void Report(std::int64_t idle, int code)
{
    const char *fdText = std::getenv("LARKDEX_PROBE_FD");
    if (fdText) {
        const std::int64_t moments[4] = {loaded, appMade, firstPaint, idle};
        (void)!::write(std::atoi(fdText), moments, sizeof moments);
    }
    if (std::getenv("LARKDEX_PROBE_QUIT") && code == 0) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    ::_exit(code);
}

void Watch()
{
    const std::int64_t started = MonotonicNs();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::int64_t now = MonotonicNs();
        std::lock_guard<std::mutex> g(lock);
        if (blockedAt && delivered.load() == deliveredAtBlock && now - blockedAt >= QuietNs)
            Report(blockedAt, 0);
        if (now - started > GiveUpNs)
            Report(0, 3);
    }
}

class Probe : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        delivered.fetch_add(1, std::memory_order_relaxed);
        if (!painted && e->type() == QEvent::Paint && watched->isWidgetType()) {
            const QWidget *w = static_cast<QWidget *>(watched)->window();
            if (w && w->objectName() == QLatin1String("Lark1")) {
                painted = true;
                {
                    std::lock_guard<std::mutex> g(lock);
                    firstPaint = MonotonicNs();
                }
                QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
                    std::lock_guard<std::mutex> g(lock);
                    blockedAt = MonotonicNs();
                    deliveredAtBlock = delivered.load();
                });
                std::thread(Watch).detach();
            }
        }
        return false;
    }

private:
    bool painted = false;
};

void Install()
{
    if (!std::getenv("LARKDEX_PROBE_FD"))
        return;
    appMade = MonotonicNs();
    QCoreApplication::instance()->installEventFilter(new Probe);
}

}   // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
