#pragma once
// Memory for the large buffers of the table engine (rows read from a file, collation keys, sort
// keys). Fresh memory costs a page fault per page on first touch, which dominates reading a large
// table; these blocks come on huge pages and freed ones are kept for the next table read.

#include <cstddef>
#include <cstring>

#include <QString>

namespace bigbuffer {

void *Allocate(size_t bytes, size_t *granted);   // at least bytes; *granted is the real size
void Free(void *p, size_t granted);

// Asks for huge pages under a large buffer the caller owns and has not yet written (the whole
// 2 MB pages inside it); nothing for a small one.
void AdviseHuge(void *p, size_t bytes);
// Text of that many UTF-8 bytes as QString::fromUtf8 gives it; a long one is decoded into a
// string on huge pages.
QString TextFromUtf8(const char *utf8, qsizetype bytes);

// A growing byte buffer on such blocks.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    Buffer(Buffer &&o) noexcept : p(o.p), n(o.n), cap(o.cap)
    {
        o.p = nullptr;
        o.n = o.cap = 0;
    }
    ~Buffer() { release(); }
    const char *data() const { return p; }
    char *data() { return p; }
    size_t size() const { return n; }
    void reserve(size_t want);
    // Room for count more bytes at the end: returns where they go (the size grows by count).
    char *extend(size_t count)
    {
        if (n + count > cap)
            reserve(n + count > 2 * cap ? n + count : 2 * cap);
        char *at = p + n;
        n += count;
        return at;
    }
    void truncate(size_t size) { n = size; }
    void append(const void *src, size_t count)
    {
        char *at = extend(count);
        if (count)
            std::memcpy(at, src, count);
    }
    void push(char c) { *extend(1) = c; }

private:
    void release();
    char *p = nullptr;
    size_t n = 0, cap = 0;
};

}   // namespace bigbuffer
