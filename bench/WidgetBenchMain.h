/*
 * Defines a macro that expands to a main() for widget benchmarks. It forces Qt's offscreen
 * platform unless QT_QPA_PLATFORM is already set, makes the QApplication, then lets Google
 * Benchmark parse the arguments, run the selected benchmarks and shut down, returning 0.
 */
#pragma once
// main() of a benchmark that draws widgets: an offscreen application around Google Benchmark.

#include <QApplication>
#include <benchmark/benchmark.h>

// The QApplication comes first so benchmarks can create widgets; it also strips Qt's own options
// from argc/argv before benchmark::Initialize reads them.
#define LARKDEX_WIDGET_BENCH_MAIN()                                                                                              \
    int main(int argc, char **argv)                                                                                              \
    {                                                                                                                            \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                             \
        QApplication app(argc, argv);                                                                                            \
        benchmark::Initialize(&argc, argv);                                                                                      \
        benchmark::RunSpecifiedBenchmarks();                                                                                     \
        benchmark::Shutdown();                                                                                                   \
        return 0;                                                                                                                \
    }
