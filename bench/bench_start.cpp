// The program's start as a user waits for it, side by side with a bare read of the same rows.
//
// Each run is a fresh process started with fork and exec in a data folder as scripts/run.sh makes
// it (the table files and the 36 style files in Styles/), with installation settings of its own:
// - start: the program itself (build/larkdex, unchanged) with the start probe preloaded, timed
//   from just before the fork until the event loop went idle after the main window's first paint;
// - bare read: bare_read, timed from just before the fork until it has read every column of every
//   row of the same table files into memory.
// The two run in turn, pair by pair; the summary gives the medians, the median of the pairs'
// ratios and the peak resident memory of each whole process (the kernel's count at its end).
//
//     bench_start [--contacts N] [--pairs N] [--program PATH]
//
// --program: another build of the program to start in the place of build/larkdex.

#include "MonotonicNs.h"

#include "DataFolder.h"
#include "BenchSummary.h"

#include <QCoreApplication>
#include <QDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Run {
    bool ok = false;
    // The start only: libraries loaded, application object made, main window's first paint.
    double loadedMs = 0, appMs = 0, paintMs = 0;
    double ms = 0;      // until idle, or until the rows were read
    double cpuMs = 0;   // processor time of the whole process (user and system, every thread)
    double peakMb = 0;
};

// Runs program in folder with the probe's descriptor; preload: a library to preload.
Run Spawn(const std::string &program, const std::string &folder, const std::string &preload, const std::string &config)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const std::int64_t t0 = MonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::chdir(folder.c_str()) != 0)
            _exit(120);
        setenv("LARKDEX_PROBE_FD", std::to_string(fds[1]).c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        if (!preload.empty())
            setenv("LD_PRELOAD", preload.c_str(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(121);
    }
    ::close(fds[1]);
    std::int64_t moments[4] = {0, 0, 0, 0};
    const bool got = ::read(fds[0], moments, sizeof moments) == sizeof moments;
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {}
    Run r;
    r.ok = got && moments[3] > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    auto since = [&](std::int64_t t) { return t > 0 ? (t - t0) / 1e6 : 0.0; };
    r.loadedMs = since(moments[0]);
    r.appMs = since(moments[1]);
    r.paintMs = since(moments[2]);
    r.ms = since(moments[3]);
    r.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    r.peakMb = ru.ru_maxrss / 1024.0;
    return r;
}

}   // namespace

int main(int argc, char **argv)
{
    benchfolder::Content content;
    int pairs = 9;
    std::string program;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--contacts") == 0)
            content.contacts = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--pairs") == 0)
            pairs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--program") == 0)
            program = argv[i + 1];
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 1;
    self[n] = 0;
    const std::string benchDir = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string larkdex = program.empty() ? benchDir + "/../larkdex" : program;
    const std::string bare = benchDir + "/bare_read";
    const std::string probe = benchDir + "/liblarkdex_startprobe.so";

    // The folder is built in a child, so that nothing of it stays in this process.
    const QString name = QStringLiteral("start-%1").arg(content.contacts);
    const pid_t pid = fork();
    if (pid == 0) {
        QCoreApplication app(argc, argv);
        benchfolder::Make(name, content);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    const std::string folder = (benchfolder::Base() + QLatin1Char('/') + name).toStdString();
    const std::string config = folder + "/.config";
    QDir().mkpath(QString::fromStdString(config));

    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    std::printf("data folder %s: %d contacts, %d schedule records, %d notes, the style files\n", folder.c_str(), content.contacts,
                content.schedules, content.notes);
    std::printf("display: %s\n", platform && *platform ? platform : display && *display ? display : "none");

    // Warm-up: the files in the page cache, the options file and the settings made.
    Spawn(bare, folder, {}, config);
    if (!Spawn(larkdex, folder, probe, config).ok) {
        std::fprintf(stderr, "the start did not reach an idle loop after its first paint\n");
        return 1;
    }

    std::vector<double> starts, loads, apps, paints, bares, ratios, startRss, bareRss, startCpu, bareCpu, cpuRatios;
    std::printf("%4s %9s %10s %8s %9s %9s %7s %9s %9s %9s\n", "pair", "bare ms", "loaded ms", "app ms", "paint ms", "start ms",
                "ratio", "start MB", "bare cpu", "start cpu");
    for (int i = 0; i < pairs; ++i) {
        const Run b = Spawn(bare, folder, {}, config);
        const Run s = Spawn(larkdex, folder, probe, config);
        if (!b.ok || !s.ok) {
            std::fprintf(stderr, "pair %d failed\n", i + 1);
            return 1;
        }
        bares.push_back(b.ms);
        starts.push_back(s.ms);
        loads.push_back(s.loadedMs);
        apps.push_back(s.appMs);
        paints.push_back(s.paintMs);
        ratios.push_back(s.ms / b.ms);
        startRss.push_back(s.peakMb);
        bareRss.push_back(b.peakMb);
        bareCpu.push_back(b.cpuMs);
        startCpu.push_back(s.cpuMs);
        cpuRatios.push_back(s.cpuMs / b.cpuMs);
        std::printf("%4d %9.1f %10.1f %8.1f %9.1f %9.1f %7.2f %9.1f %9.1f %9.1f\n", i + 1, b.ms, s.loadedMs, s.appMs, s.paintMs,
                    s.ms, s.ms / b.ms, s.peakMb, b.cpuMs, s.cpuMs);
    }
    std::printf("\nSummary (%d contacts; medians of %d pairs)\n", content.contacts, pairs);
    std::printf("  start until idle after the first paint: %.0f ms (libraries loaded %.0f ms, application "
                "object %.0f ms, first paint %.0f ms)\n",
                Median(starts), Median(loads), Median(apps), Median(paints));
    std::printf("  bare read of the same rows: %.0f ms\n", Median(bares));
    std::printf("  ratio (median of the pairs): %.2f (target <= 2)\n", Median(ratios));
    std::printf("  processor time: start %.0f ms, bare read %.0f ms, ratio %.2f\n", Median(startCpu), Median(bareCpu),
                Median(cpuRatios));
    std::printf("  peak resident memory: start %.0f MB (largest %.0f; target < %d), bare read %.0f MB\n", Median(startRss),
                *std::max_element(startRss.begin(), startRss.end()), content.contacts > 100000 ? 400 : 120, Median(bareRss));
    return 0;
}
