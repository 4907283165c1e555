// The yardstick of the start benchmark: a process that reads every column of every row of the
// seven table files in the working directory through the SQLite C API into memory (each table's
// values packed one after the other in one growing buffer) and ends. Nothing but SQLite is linked.
// When LARKDEX_PROBE_FD names a descriptor, the moment the last row is read (CLOCK_MONOTONIC, ns)
// is written to it in the place of the start probe's last moment.

#include "MonotonicNs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// One table's rows in memory, packed one after the other in blocks of 8 MiB on huge pages, as the
// program's own row store holds them (no block is ever copied): per value a type byte, then
// 8 bytes of integer or a 4-byte length and the bytes.
struct Rows {
    static constexpr std::size_t Block = 8 << 20;
    static constexpr std::size_t Huge = 2 << 20;
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char, Free>> blocks;
    std::size_t used = Block;
    std::vector<const char *> rowStart;

    char *room(std::size_t n)
    {
        if (used + n > Block) {
            const std::size_t size = (std::max(n, Block) + Huge - 1) & ~(Huge - 1);
            char *b = static_cast<char *>(std::aligned_alloc(Huge, size));
            if (!b)
                std::abort();
            ::madvise(b, size, MADV_HUGEPAGE);
            blocks.emplace_back(b);
            used = 0;
        }
        char *at = blocks.back().get() + used;
        used += n;
        return at;
    }
};

bool ReadTable(const char *file, Rows &out)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT max(id) FROM rows", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out.rowStart.reserve(std::size_t(std::clamp<sqlite3_int64>(sqlite3_column_int64(st, 0), 0, 1 << 22)));
    sqlite3_finalize(st);
    st = nullptr;
    std::string row;
    if (sqlite3_prepare_v2(db, "SELECT * FROM rows ORDER BY id", -1, &st, nullptr) == SQLITE_OK) {
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            row.clear();
            for (int c = 0; c < cols; ++c) {
                const int type = sqlite3_column_type(st, c);
                row.push_back(char(type));
                if (type == SQLITE_INTEGER) {
                    const std::int64_t v = sqlite3_column_int64(st, c);
                    row.append(reinterpret_cast<const char *>(&v), sizeof v);
                } else if (type != SQLITE_NULL) {
                    const void *p = type == SQLITE_BLOB ? sqlite3_column_blob(st, c) : sqlite3_column_text(st, c);
                    const std::uint32_t n = std::uint32_t(sqlite3_column_bytes(st, c));
                    row.append(reinterpret_cast<const char *>(&n), sizeof n);
                    row.append(static_cast<const char *>(p), n);
                }
            }
            char *at = out.room(row.size());
            std::memcpy(at, row.data(), row.size());
            out.rowStart.push_back(at);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return true;
}

}   // namespace

int main()
{
    static const char *const files[] = {"AddrBook.cds", "Addresses.cds", "Schedules.cds", "Notes.cds",
                                        "Letters.cds",  "Type.cds",      "Options.cds"};
    std::vector<Rows> tables(sizeof files / sizeof *files);
    std::size_t rows = 0;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        ReadTable(files[i], tables[i]);
        rows += tables[i].rowStart.size();
    }
    const std::int64_t done = MonotonicNs();
    if (const char *fdText = std::getenv("LARKDEX_PROBE_FD")) {
        const std::int64_t moments[4] = {0, 0, 0, done};
        (void)!::write(std::atoi(fdText), moments, sizeof moments);
    } else {
        std::printf("%zu rows read\n", rows);
    }
    return rows > 0 ? 0 : 1;
}
