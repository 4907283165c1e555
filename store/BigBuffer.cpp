/*
 * Hands out memory for large buffers. Requests under 2 MiB come from malloc; larger ones are
 * rounded to whole 2 MiB blocks, aligned to 2 MiB and advised for huge pages. Freed large blocks
 * wait in a process-wide list of at most 256 MiB, and Allocate reuses the smallest one that is
 * large enough. For this reason Free must get the granted size that Allocate reported. Buffer
 * grows through these calls, and TextFromUtf8 decodes long UTF-8 into storage advised the same
 * way.
 */
#include "store/BigBuffer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>
#include <sys/mman.h>

namespace bigbuffer {
namespace {

constexpr size_t Huge = 2 * 1024 * 1024;
constexpr size_t MaxKept = 256 * 1024 * 1024;   // freed blocks kept for the next read

std::mutex lock;
struct Kept {
    void *p;
    size_t size;
};
std::vector<Kept> &kept()
{
    static std::vector<Kept> k;
    return k;
}
size_t keptBytes = 0;

}   // namespace

void *Allocate(size_t bytes, size_t *granted)
{
    if (bytes < Huge) {
        // A zero request asks malloc for one byte, while granted still reports 0.
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        *granted = bytes;
        return p;
    }
    // The size is rounded up to a multiple of 2 MiB, as aligned_alloc needs: 3 MiB → 4 MiB.
    const size_t size = (bytes + Huge - 1) & ~(Huge - 1);
    {
        std::lock_guard<std::mutex> g(lock);
        auto &k = kept();
        // the smallest kept block that is large enough
        auto best = k.end();
        for (auto it = k.begin(); it != k.end(); ++it)
            if (it->size >= size && (best == k.end() || it->size < best->size))
                best = it;
        if (best != k.end()) {
            void *p = best->p;
            *granted = best->size;
            keptBytes -= best->size;
            k.erase(best);
            return p;
        }
    }
    void *p = std::aligned_alloc(Huge, size);
    if (!p)
        throw std::bad_alloc();
    ::madvise(p, size, MADV_HUGEPAGE);
    *granted = size;
    return p;
}

void Free(void *p, size_t granted)
{
    if (!p)
        return;
    // Only huge blocks return to the list, and only while the list stays within MaxKept.
    if (granted >= Huge) {
        std::lock_guard<std::mutex> g(lock);
        if (keptBytes + granted <= MaxKept) {
            kept().push_back({p, granted});
            keptBytes += granted;
            return;
        }
    }
    std::free(p);
}

void AdviseHuge(void *p, size_t bytes)
{
    if (bytes < 2 * Huge)
        return;
    // p is rounded up and its end rounded down to 2 MiB, so only whole huge pages inside the
    // buffer are advised.
    const auto from = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~uintptr_t(Huge - 1);
    const auto to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~uintptr_t(Huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

QString TextFromUtf8(const char *utf8, qsizetype bytes)
{
    // Under 4 MiB of UTF-16, the plain decoder is used.
    if (qsizetype(sizeof(QChar)) * bytes < qsizetype(2 * Huge))
        return QString::fromUtf8(utf8, bytes);
    // At most one UTF-16 unit per byte; a leading byte-order mark goes, as fromUtf8 drops it.
    QString text(bytes, Qt::Uninitialized);
    AdviseHuge(text.data(), size_t(bytes) * sizeof(QChar));
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = decode.appendToBuffer(text.data(), QByteArrayView(utf8, bytes));
    text.truncate(end - text.constData());
    return text;
}

void Buffer::reserve(size_t want)
{
    if (want <= cap)
        return;
    size_t granted = 0;
    char *q = static_cast<char *>(Allocate(want, &granted));
    if (n)
        std::memcpy(q, p, n);
    release();
    p = q;
    cap = granted;
}

void Buffer::release()
{
    Free(p, cap);
    p = nullptr;
    cap = 0;
}

}   // namespace bigbuffer
