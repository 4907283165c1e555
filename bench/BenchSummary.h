#pragma once
// What the benchmarks' summaries share: the real time of every run by name, and the
// process's resident memory.

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Keeps the real time of every run for the summary: single runs, or the median when runs
// are repeated; in the run's unit.
class TimeRecorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    double Get(const char *name) const
    {
        const auto it = ms.find(name);
        return it == ms.end() ? -1.0 : it->second;
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            ms[r.run_name.str()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A figure of this process's /proc status ("VmRSS:", "VmHWM:"), in KB; -1 when unknown.
inline long StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// Resident memory of this process now, and its peak so far, in KB; -1 when unknown.
inline long ResidentKb() { return StatusKb("VmRSS:"); }
inline long PeakKb() { return StatusKb("VmHWM:"); }

// The median of the values; 0 for none.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
