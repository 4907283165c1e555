#pragma once
// Work split into parts over threads.

#include <thread>
#include <vector>

// Runs work(0) ... work(parts - 1): part 0 on this thread, each other part on a thread of its
// own; returns when all have ended.
template <class Work> void RunInParts(unsigned parts, Work work)
{
    std::vector<std::thread> pool;
    for (unsigned p = 1; p < parts; ++p)
        pool.emplace_back(work, p);
    work(0u);
    for (std::thread &t : pool)
        t.join();
}
