/*
 * Keeps one process-wide ICU collator for the chosen locale and gives each thread its own clone. A
 * thread clones the master again when the generation counter has moved since its clone was made,
 * which happens after SetLocale. Compare and AppendKey order UTF-8 text by that collator and break
 * collation ties by the raw bytes, so two texts compare equal only when their bytes are. Lead
 * offers a cheaper start of the same order for ASCII text, from a table of primary ranks rebuilt
 * whenever the master is opened. The master, its name and the rank table are built under
 * masterLock, either lazily at first use or at once by SetLocale.
 */
#include "store/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/uset.h>

#include <QVarLengthArray>
#include <algorithm>
#include <vector>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace collation {
namespace {

std::mutex masterLock;
UCollator *master = nullptr;   // guarded by masterLock
QString masterName;
// Each thread compares this with the generation its clone was made at; a mismatch makes it clone
// the master again.
std::atomic<int> generation{0};   // bumped when the locale changes

// Primary ranks of the ASCII characters under the master collator (0: ignorable), and whether
// they may be used (no ASCII character is tailored, so ASCII text has no contraction).
struct Leads {
    // Indexed by ASCII code; characters the collator holds equal at primary strength share a rank,
    // as 'a' and 'A' do.
    quint8 rank[128] = {};
    bool usable = false;
};
Leads leads;   // guarded by masterLock while built
std::atomic<bool> leadsUsable{false};

void buildLeads(UCollator *c)
{
    leads = Leads{};
    UErrorCode st = U_ZERO_ERROR;
    USet *tailored = ucol_getTailoredSet(c, &st);
    // If the tailored set cannot be fetched, ASCII is treated as tailored and the table stays
    // unusable.
    bool asciiTailored = U_FAILURE(st);
    if (tailored) {
        for (UChar32 ch = 0; ch < 128 && !asciiTailored; ++ch)
            asciiTailored = uset_contains(tailored, ch);
        uset_close(tailored);
    }
    if (asciiTailored) {
        leadsUsable.store(false, std::memory_order_release);
        return;
    }
    st = U_ZERO_ERROR;
    UCollator *primary = ucol_clone(c, &st);
    ucol_setStrength(primary, UCOL_PRIMARY);
    std::vector<UChar> chars;
    for (UChar ch = 0; ch < 128; ++ch) {
        const UChar empty = 0;
        // A character equal to the empty string at primary strength is ignorable and is left out
        // of the ranking.
        if (ucol_strcoll(primary, &ch, 1, &empty, 0) != UCOL_EQUAL)
            chars.push_back(ch);   // ignorable characters keep rank 0
    }
    // Ranks start at 1 and rise only between neighbours the collator holds different, e.g. sorted
    // a, A, b gives a=1, A=1, b=2.
    std::stable_sort(chars.begin(), chars.end(),
                     [&](UChar a, UChar b) { return ucol_strcoll(primary, &a, 1, &b, 1) == UCOL_LESS; });
    int rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || ucol_strcoll(primary, &chars[i - 1], 1, &chars[i], 1) != UCOL_EQUAL)
            ++rank;
        leads.rank[chars[i]] = quint8(rank);
    }
    ucol_close(primary);
    // Ranks must fit in a byte, and a table with no ranked character is of no use.
    leads.usable = rank > 0 && rank < 256;
    leadsUsable.store(leads.usable, std::memory_order_release);
}

QByteArray icuName(const QLocale &l)
{
    if (l.language() == QLocale::C)
        return QByteArray();   // root
    return l.bcp47Name().toLatin1();
}

UCollator *openCollator(const QByteArray &name)
{
    UErrorCode st = U_ZERO_ERROR;
    UCollator *c = ucol_open(name.isEmpty() ? "" : name.constData(), &st);
    // An unknown or failing locale falls back to the root collation.
    if (U_FAILURE(st) || !c) {
        st = U_ZERO_ERROR;
        c = ucol_open("", &st);
    }
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_TERTIARY, &st);
    ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_UPPER_FIRST, &st);
    // no normalization pass: text in NFC (as typed and stored) is ordered the same, and faster
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_OFF, &st);
    return c;
}

void ensureMaster()
{
    // The caller holds masterLock; the default QLocale is used only when SetLocale has not opened
    // a master yet.
    if (!master) {
        const QByteArray name = icuName(QLocale());
        master = openCollator(name);
        masterName = QString::fromLatin1(name);
        buildLeads(master);
    }
}

std::once_flag firstUse;

struct ThreadCollator {
    UCollator *c = nullptr;
    int gen = -1;
    ~ThreadCollator()
    {
        if (c)
            ucol_close(c);
    }
    UCollator *get()
    {
        const int g = generation.load(std::memory_order_acquire);
        // The lock is taken only when this thread has no clone or the locale changed since it
        // cloned; using the clone afterwards needs no lock.
        if (!c || gen != g) {
            std::lock_guard<std::mutex> lock(masterLock);
            ensureMaster();
            UErrorCode st = U_ZERO_ERROR;
            UCollator *copy = ucol_clone(master, &st);
            if (c)
                ucol_close(c);
            c = copy;
            gen = g;
        }
        return c;
    }
};

UCollator *collator()
{
    thread_local ThreadCollator tc;
    return tc.get();
}

int compareBytes(const char *a, int la, const char *b, int lb)
{
    // Example: "ab" against "abc" matches on the shared "ab", so the shorter text sorts first and
    // -1 comes back.
    const int c = std::memcmp(a, b, size_t(std::min(la, lb)));
    if (c)
        return c < 0 ? -1 : 1;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

}   // namespace

void SetLocale(const QLocale &locale)
{
    std::lock_guard<std::mutex> lock(masterLock);
    if (master)
        ucol_close(master);
    const QByteArray name = icuName(locale);
    master = openCollator(name);
    masterName = QString::fromLatin1(name);
    buildLeads(master);
    // Threads see the new generation at their next collator() call and clone the new master then.
    generation.fetch_add(1, std::memory_order_release);
}

int Generation() { return generation.load(std::memory_order_acquire); }

QString LocaleName()
{
    std::lock_guard<std::mutex> lock(masterLock);
    ensureMaster();
    return masterName;
}

int Compare(const char *a, int la, const char *b, int lb)
{
    UErrorCode st = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator(), a, la, b, lb, &st);
    // Collation ties and ICU failures fall back to byte order, so 0 comes back only for identical
    // bytes.
    if (U_SUCCESS(st) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    return compareBytes(a, la, b, lb);
}

void AppendKey(bigbuffer::Buffer &out, const char *p, int n)
{
    UCollator *c = collator();
    // UTF-16 for ICU: ASCII widened directly, anything else converted.
    QVarLengthArray<UChar, 256> u;
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i)
        ascii = !(static_cast<unsigned char>(p[i]) & 0x80);
    if (ascii) {
        u.resize(n);
        for (int i = 0; i < n; ++i)
            u[i] = UChar(static_cast<unsigned char>(p[i]));
    } else {
        UErrorCode st = U_ZERO_ERROR;
        int32_t len = 0;
        // UTF-8 never yields more UTF-16 units than it has bytes, so n+1 units suffice; malformed
        // bytes become U+FFFD.
        u.resize(n + 1);
        u_strFromUTF8WithSub(u.data(), int32_t(u.size()), &len, p, n, 0xFFFD, nullptr, &st);
        u.resize(len);
    }
    // The collation key: ends with one zero byte and holds no other.
    const size_t at = out.size();
    // A first guess at the room. ucol_getSortKey returns the length it needs, including its final
    // zero. A larger result means the key did not fit, so it is made again into exactly that room.
    int32_t room = int32_t(u.size()) * 4 + 16;
    int32_t len =
        ucol_getSortKey(c, u.constData(), int32_t(u.size()), reinterpret_cast<uint8_t *>(out.extend(size_t(room))), room);
    if (len > room) {
        out.truncate(at);
        len = ucol_getSortKey(c, u.constData(), int32_t(u.size()), reinterpret_cast<uint8_t *>(out.extend(size_t(len))), len);
    }
    // A failed key becomes a single zero byte, so the entry still ends the way every key does.
    if (len <= 0) {
        out.data()[at] = 0;
        len = 1;
    }
    out.truncate(at + size_t(len));
    // Then the bytes, for texts the collation holds equal; 0 and 1 escaped, 0 ends it.
    char *o = out.extend(2 * size_t(n) + 1);
    char *const start = o;
    for (int i = 0; i < n; ++i) {
        const char ch = p[i];
        if (ch == 0 || ch == 1) {
            *o++ = 1;
            *o++ = char(ch + 1);
        } else {
            *o++ = ch;
        }
    }
    *o++ = 0;
    out.truncate(at + size_t(len) + size_t(o - start));
}

bool Lead(const char *p, int n, quint8 lead[LeadSize])
{
    // Builds the master, and with it the rank table, before any lead is read.
    std::call_once(firstUse, [] {
        std::lock_guard<std::mutex> lock(masterLock);
        ensureMaster();
    });
    if (!leadsUsable.load(std::memory_order_acquire))
        return false;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(p[i]);
        if (ch & 0x80)
            return false;
        const quint8 r = leads.rank[ch];
        // Ignorable characters (rank 0) are skipped, and only the first 16 ranked ones count. For
        // example, "ab" gives rank(a), rank(b) and 14 zeros, so it leads before any longer text it
        // begins.
        if (r && k < LeadSize)
            lead[k++] = r;
    }
    while (k < LeadSize)
        lead[k++] = 0;
    return true;
}

void AppendKey(QByteArray &out, const char *p, int n)
{
    // Builds the key in a bigbuffer, then copies it over.
    bigbuffer::Buffer b;
    AppendKey(b, p, n);
    out.append(b.data(), qsizetype(b.size()));
}

}   // namespace collation
