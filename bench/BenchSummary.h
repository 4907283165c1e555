#pragma once
// What the benchmarks' summaries share: the real time of every run by name, and the
// process's resident memory.

#include <benchmark/benchmark.h>

#include <QFile>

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

// Resident memory of this process now, in KB; -1 when unknown.
inline long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
