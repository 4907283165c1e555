/*
 * Carries streams between instances on a local network. In discovery, StartDiscovery sends a UDP
 * probe with a random nonce, ProbeHeard answers it with the manager id, stream port and text, and
 * ProbeAnswered collects the answers that echo the nonce until the discovery timer fires. Pairing
 * uses TLS 1.2 with a pre-shared key, which RequestKey derives from the share password on a worker
 * thread. Each LanSession moves from Handshake to Hello, Ready and Closed, and Register keeps one
 * paired session per remote manager. Streams travel as length-prefixed Begin, Data and End frames,
 * the End carrying a SHA-256 sum, and are answered by an Ack. Received streams are written through
 * StreamHasher into a locked folder, checked, acknowledged, then handed out one at a time by
 * DeliverNext.
 */
#include "platform/LanLink.h"

#include "platform/InstallSettings.h"
#include "platform/LanCrypto.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslServer>
#include <QSslSocket>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <map>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- wire constants ----------------------------------------------------------

const QByteArray kMagic("LKDX");
// Compared in every datagram and hello; a mismatch drops the datagram or ends the session as a
// protocol fault.
constexpr quint8 kVersion = 1;
constexpr int kIdBytes = 16;
constexpr int kMaxDatagram = 512;
constexpr int kMaxText = 200;         // bytes of a manager or profile text
constexpr int kMaxDescription = 64;   // bytes of a stream description
constexpr int kMaxProfiles = 16;
// The length field counts the type byte plus the payload. A data frame of one kDataChunk needs 256
// KiB plus 5 bytes, well inside this limit.
constexpr qint64 kMaxFrame = qint64(1) << 20;   // type byte and payload of one frame
constexpr qint64 kDataChunk = 256 * 1024;
// Pump stops filling the socket at this mark and resumes when encryptedBytesWritten fires.
constexpr qint64 kWriteHigh = qint64(1) << 20;   // bytes waiting in the socket before the pump waits
const QByteArray kPskIdentity("Larkdex");

// These values go on the wire; changing any of them breaks the exchange with instances that keep
// the old ones.
enum : quint8 { DgProbe = 1, DgAnswer = 2 };
enum : quint8 { FHello = 1, FBegin = 2, FData = 3, FEnd = 4, FAck = 5, FPing = 6, FGoodbye = 7 };
enum : quint8 { AckOk = 0, AckRefused = 1, AckTooLarge = 2, AckDamaged = 3, AckBusy = 4, AckStorage = 5 };
enum : quint8 { ByeLeaving = 0, ByeDuplicate = 1, ByeProtocol = 2, ByeRefused = 3 };

// Only these suites are offered, and OurCipher checks after the handshake that one of them was
// chosen.
const char *const kCiphers[] = {"ECDHE-PSK-CHACHA20-POLY1305", "ECDHE-PSK-AES256-CBC-SHA384", "ECDHE-PSK-AES128-CBC-SHA256"};

// ---- encoding ------------------------------------------------------------------

class Out {
public:
    Out &u8(quint8 v)
    {
        b.append(char(v));
        return *this;
    }
    Out &u16(quint16 v) { return num(v); }
    Out &u32(quint32 v) { return num(v); }
    Out &u64(quint64 v) { return num(v); }
    Out &raw(const QByteArray &v)
    {
        b.append(v);
        return *this;
    }
    // Writes a 16-bit byte count, then the bytes. The cut walks back over UTF-8 continuation
    // bytes: with maxBytes 4, "abcé" is 5 bytes, u[4] is the second byte of é, so lead becomes 3
    // and "abc" is sent.
    Out &text(const QString &s, int maxBytes)
    {
        QByteArray u = s.toUtf8();
        if (u.size() > maxBytes) {
            // Cut before the character that does not fit whole: the other end takes valid UTF-8 only.
            qsizetype lead = maxBytes;
            while (lead > 0 && (uchar(u[lead]) & 0xC0) == 0x80)
                --lead;
            u.truncate(lead);
        }
        u16(quint16(u.size()));
        b.append(u);
        return *this;
    }
    QByteArray b;

private:
    template <typename T> Out &num(T v)
    {
        char x[sizeof(T)];
        qToBigEndian(v, x);
        b.append(x, sizeof(T));
        return *this;
    }
};

// Reads big-endian fields from a view. The ok flag is sticky: after the first shortfall every read
// gives zero or empty, so callers read every field and check ok once at the end.
class In {
public:
    explicit In(QByteArrayView data) : v(data) {}
    bool ok = true;
    quint8 u8() { return need(1) ? quint8(v[pos++]) : 0; }
    quint16 u16() { return num<quint16>(); }
    quint32 u32() { return num<quint32>(); }
    quint64 u64() { return num<quint64>(); }
    QByteArray raw(int n)
    {
        if (!need(n))
            return {};
        QByteArray out(v.data() + pos, n);
        pos += n;
        return out;
    }
    // A count over maxBytes, or bytes that are not valid UTF-8, clear ok; the caller then rejects
    // the whole message.
    QString text(int maxBytes)
    {
        const int n = u16();
        if (n > maxBytes) {
            ok = false;
            return {};
        }
        const QByteArray u = raw(n);
        const QString s = QString::fromUtf8(u);
        if (s.toUtf8() != u)   // not valid UTF-8
            ok = false;
        return s;
    }
    // Takes everything left, for the data of a Data frame. After it, atEnd is true.
    QByteArrayView rest()
    {
        const QByteArrayView r = v.sliced(std::min<qsizetype>(pos, v.size()));
        pos = v.size();
        return r;
    }
    bool atEnd() const { return pos == v.size(); }

private:
    bool need(qsizetype n)
    {
        if (!ok || v.size() - pos < n) {
            ok = false;
            return false;
        }
        return true;
    }
    template <typename T> T num()
    {
        if (!need(sizeof(T)))
            return 0;
        const T x = qFromBigEndian<T>(v.data() + pos);
        pos += sizeof(T);
        return x;
    }
    QByteArrayView v;
    qsizetype pos = 0;
};

// Fills the 16 bytes as four 32-bit words from the system generator. It gives manager and profile
// ids, and its first 8 bytes give probe nonces.
QByteArray RandomId()
{
    QByteArray id(kIdBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(id.data()), kIdBytes / 4);
    return id;
}

// Turns an IPv4-mapped IPv6 address into plain IPv4, so that it compares equal to configured
// targets and matches IPv4 subnets. Other addresses pass through unchanged.
QHostAddress Plain(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

// A suite that the TLS library lacks is skipped, so the list can be empty; SetEnabled then refuses
// to turn sharing on.
QSslConfiguration PskConfiguration()
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2);
    // No certificates: the pre-shared key authenticates both ends.
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    c.setCaCertificates({});
    QList<QSslCipher> ciphers;
    for (const char *name : kCiphers) {
        const QSslCipher cipher(QLatin1String(name), QSsl::TlsV1_2);
        if (!cipher.isNull())
            ciphers << cipher;
    }
    c.setCiphers(ciphers);
    return c;
}

// Checked once the handshake is done, so a session that ended with any other protocol or suite is
// closed before its hello.
bool OurCipher(const QSslSocket *s)
{
    if (s->sessionProtocol() != QSsl::TlsV1_2)
        return false;
    const QString name = s->sessionCipher().name();
    for (const char *c : kCiphers)
        if (name == QLatin1String(c))
            return true;
    return false;
}

// Keys by password, derived once per run.
QHash<QString, QByteArray> &KeyCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

// SHA-256 of a stream (and, given a file, its bytes written there) on a thread of its
// own, so that checksums cost the user-interface thread nothing. Chunks are handed over
// whole and come back as spare buffers for the next ones; at most kHashBacklog bytes
// wait, then Add waits too.
class StreamHasher {
public:
    // With fd -1, as for outgoing streams, it only sums. Otherwise each chunk is also written to
    // fd at a running offset. The worker starts in the initialiser list, which is why it is
    // declared last.
    explicit StreamHasher(int fd = -1) : fd(fd), worker([this] { Run(); }) {}
    ~StreamHasher() { Stop(); }
    StreamHasher(const StreamHasher &) = delete;
    StreamHasher &operator=(const StreamHasher &) = delete;

    // A buffer of that size to fill, then to hand over with Add.
    QByteArray Take(qsizetype size)
    {
        QByteArray b;
        {
            std::lock_guard<std::mutex> lock(m);
            if (!spare.empty()) {
                b = std::move(spare.back());
                spare.pop_back();
            }
        }
        b.resize(size);
        return b;
    }

    // The offset skips the leading bytes of a chunk, for example a frame's 9-byte header. The wait
    // comes before adding, so the backlog can pass 16 MiB by one chunk. A failed write also
    // releases the wait, so the receiving side cannot block forever.
    void Add(QByteArray &&chunk, qsizetype offset)
    {
        std::unique_lock<std::mutex> lock(m);
        room.wait(lock, [this] { return backlog < kHashBacklog || failed; });
        backlog += chunk.size() - offset;
        queue.emplace_back(std::move(chunk), offset);
        ready.notify_one();
    }
    // Waits for every chunk; false when a write to the file failed.
    bool Finish(QByteArray &digest)
    {
        Stop();
        digest = sha.Result();
        return !failed;
    }

private:
    static constexpr qsizetype kHashBacklog = 16 << 20;
    // Runs once; a second call, such as the destructor's after Finish, returns at once without
    // joining again.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            if (stopping)
                return;
            stopping = true;
            ready.notify_one();
        }
        worker.join();
    }
    // Hashes and writes outside the lock. Only this thread touches sha until the join, and at
    // counts the stream's bytes in the order of the chunks.
    void Run()
    {
        qint64 at = 0;
        for (;;) {
            std::pair<QByteArray, qsizetype> next;
            {
                std::unique_lock<std::mutex> lock(m);
                ready.wait(lock, [this] { return !queue.empty() || stopping; });
                if (queue.empty())
                    return;
                next = std::move(queue.front());
                queue.pop_front();
            }
            const char *p = next.first.constData() + next.second;
            const qsizetype n = next.first.size() - next.second;
            sha.Add(p, n);
            // Partial writes continue at the next byte. A return of 0 or an error stops all later
            // writes but not the hashing; Finish reports the failure.
            for (qsizetype done = 0; fd >= 0 && done < n && !failed;) {
                const ssize_t w = ::pwrite(fd, p + done, size_t(n - done), off_t(at + done));
                if (w <= 0)
                    failed = true;
                else
                    done += w;
            }
            at += n;
            // The buffer goes back for Take to reuse, and one waiting Add is woken now that the
            // backlog has shrunk.
            std::lock_guard<std::mutex> lock(m);
            backlog -= n;
            spare.push_back(std::move(next.first));
            room.notify_one();
        }
    }

    const int fd;
    lancrypto::Sha256 sha;
    std::mutex m;
    std::condition_variable ready, room;
    std::deque<std::pair<QByteArray, qsizetype>> queue;
    std::vector<QByteArray> spare;
    qsizetype backlog = 0;
    bool stopping = false;
    std::atomic<bool> failed{false};
    std::thread worker;   // last: starts once the rest is made
};

// Received streams live in a folder of the run, beside its lock: the run holds the lock
// until it ends, so a folder whose lock nobody holds was left by a run that was killed.
const QString kStreamFolderPattern = QStringLiteral("larkdex-lan-XXXXXX");
const QString kStreamLock = QStringLiteral("lock");

// Takes the lock of a folder; -1 when another run holds it (or it cannot be had).
int LockFolder(const QString &folder, bool create)
{
    const QByteArray name = QFile::encodeName(folder + QLatin1Char('/') + kStreamLock);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the stream folders in `parent` that runs of this user left unlocked. A folder still
// without its lock is being made, unless it is older than a minute.
void RemoveStaleStreamFolders(const QString &parent)
{
    const QDir dir(parent);
    const QString prefix = kStreamFolderPattern.left(kStreamFolderPattern.indexOf(QLatin1Char('X')));
    for (const QString &name :
         dir.entryList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString folder = dir.filePath(name);
        struct stat st {};
        // lstat keeps symbolic links out, and folders of other users are left alone.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const bool hasLock = QFileInfo::exists(folder + QLatin1Char('/') + kStreamLock);
        // A folder younger than 60 seconds may belong to a run that has not yet placed its lock,
        // so it is spared.
        if (!hasLock && st.st_mtime > std::time(nullptr) - 60)
            continue;
        // -2 stands for a folder with no lock file, which may be removed; -1 means some run holds
        // the lock.
        const int fd = hasLock ? LockFolder(folder, false) : -2;
        if (fd == -1)
            continue;   // a run that is still going
        // Removed while this run holds its lock, so no run can take the folder in the meantime;
        // the descriptor is closed afterwards.
        QDir(folder).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
}

}   // namespace

// ---- options ---------------------------------------------------------------------

TLanOptions TLanOptions::FromInstallSettings()
{
    namespace is = installsettings;
    // One Snapshot, so all options come from a single read of the file. For example, MaxStreamMB
    // 1024 shifted by 20 gives 1073741824 bytes.
    TLanOptions o;
    const is::Snapshot settings;
    o.DiscoveryPort = quint16(settings.Number(is::LanDiscoveryPort));
    o.StreamPort = quint16(settings.Number(is::LanStreamPort));
    o.DiscoveryTimeoutMs = int(settings.Number(is::LanDiscoveryTimeout));
    o.HandshakeTimeoutMs = int(settings.Number(is::LanHandshakeTimeout));
    o.IdleTimeoutMs = int(settings.Number(is::LanIdleTimeout));
    o.MaxStreamBytes = settings.Number(is::LanMaxStreamMB) << 20;
    o.MaxPairedSessions = int(settings.Number(is::LanMaxPaired));
    const QString targets = settings.Value(is::LanDiscoveryTargets);
    for (const QString &part : targets.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        const int colon = t.lastIndexOf(QLatin1Char(':'));
        const QHostAddress address(colon > 0 ? t.left(colon) : t);
        // Without a colon there is no port to parse, so ok starts true. A colon at position 0
        // leaves ok false, so the entry is reported.
        bool ok = colon < 0;
        const int port = colon > 0 ? t.mid(colon + 1).toInt(&ok) : o.DiscoveryPort;
        if (address.protocol() != QAbstractSocket::IPv4Protocol || !ok || port <= 0 || port > 65535) {
            o.Problems << QStringLiteral("the discovery target \"%1\" is not an IPv4 address:port").arg(t);
            continue;
        }
        o.DiscoveryTargets.append({address, quint16(port)});
    }
    return o;
}

// ---- the manager's state ------------------------------------------------------------

class LanSession;

// Overrides incomingConnection to turn away non-local peers and to bound the number of handshakes
// before TLS begins.
class LanServer : public QSslServer {
public:
    explicit LanServer(TLanManager::Impl &impl) : m(impl) {}

protected:
    void incomingConnection(qintptr fd) override;

private:
    TLanManager::Impl &m;
};

struct TLanManager::Impl {
    explicit Impl(TLanManager *manager) : q(manager), id(RandomId()) {}

    TLanManager *q;
    QByteArray id;
    bool enabled = false;
    bool listening = false;
    // Set only once the key is ready, so RequestKey can tell whether the current key matches the
    // current password.
    QString password;   // the one the key was made from
    QByteArray key;
    QString deriving;   // password whose key is being made
    QString lastError;

    QUdpSocket *answerSocket = nullptr;
    LanServer *server = nullptr;
    QList<TLanProfile *> profiles;
    QList<LanSession *> sessions;   // every open session, in the order they were made
    QList<LanSession *> paired;     // sessions past their hello, in pairing order
    // Source of stream numbers; SendStream masks it to 31 bits, so the number fits a positive int.
    quint32 nextStream = 1;

    QUdpSocket *probeSocket = nullptr;
    // Answers count only when they echo this nonce, which makes late answers to an older probe
    // worthless.
    QByteArray nonce;
    QTimer *discoveryTimer = nullptr;
    QList<TLanRemoteManager> found;
    // Set by DiscoverManagers while the key is still being derived; KeyDerived then starts the
    // discovery it asked for.
    bool discoveryPending = false;

    struct Delivery {
        QPointer<TLanProfile> to;
        TLanResource resource;
    };
    // Received resources waiting for their profile's handler. Together with delivering and
    // deliveringBytes, these count toward Queued and HeldBytes, which Begin uses to refuse new
    // streams.
    std::deque<Delivery> deliveries;
    bool delivering = false;
    bool deliveryScheduled = false;
    qint64 deliveringBytes = 0;

    std::unique_ptr<QTemporaryDir> streamFolder;   // this run's, made at the first stream
    // The descriptor holding this run's folder lock. It is closed in ~Impl, after which the folder
    // goes with streamFolder.
    int streamLock = -1;
    bool capSaid = false;   // the cap of paired sessions was said since it was last below

    ~Impl()
    {
        if (streamLock >= 0)
            ::close(streamLock);
    }

    bool RequestKey();
    QString Password() const;
    void KeyDerived(const QString &pw, const QByteArray &k);
    void StartListening();
    void StopListening();
    void StartDiscovery();
    void ProbeAnswered();
    void ProbeHeard();
    QList<QPair<QHostAddress, quint16>> Targets() const;
    bool LocalPeer(const QHostAddress &a) const;
    void Register(LanSession *s);
    void RefuseSession(LanSession *s, const QString &why, bool tell);
    void Closed(LanSession *s, bool report, bool wasPaired);
    LanSession *PairedSession(const QByteArray &managerId) const;
    TLanProfile *LocalProfile(const QByteArray &profileId) const;
    void Deliver(TLanProfile *to, TLanResource resource);
    void DeliverNext();
    void ScheduleDelivery();
    int Queued() const { return int(deliveries.size()) + (delivering ? 1 : 0); }
    // Bytes of the streams being received and of those waiting for (or in) their handler.
    qint64 HeldBytes() const;
    // A new file for a stream in this run's folder, locked by the run; nothing when none can be made.
    std::unique_ptr<QTemporaryFile> NewStreamFile();
};

// ---- one TLS session with another manager ----------------------------------------------

class LanSession : public QObject {
public:
    // The session is a child of the manager object; until Close detaches it, the socket is a child
    // of the session.
    LanSession(TLanManager::Impl &impl, QSslSocket *socket, bool outbound, const TLanRemoteManager &target);

    TLanManager::Impl &m;
    QSslSocket *sock;
    const bool outbound;
    TLanRemoteManager peer;
    QList<TLanRemoteProfile> profiles;
    // Moves only forward, from Handshake to Hello, Ready and Closed. Read and Write ignore the
    // socket in Handshake and Closed, and Frame accepts only a hello in Hello.
    enum class St { Handshake, Hello, Ready, Closed } st = St::Handshake;

    void Queue(int id, TLanProfile *from, const QByteArray &target, const QString &description, std::unique_ptr<QIODevice> dev);
    void SayGoodbyeAndClose(quint8 reason);
    void Close(bool report, const QString &why);
    // The id of the manager that opened the connection, which is the same at both ends of one
    // session. This is what lets both ends make the same choice in Register.
    QByteArray InitiatorId() const { return outbound ? m.id : peer.ManagerId; }
    bool HasProfile(const QByteArray &profileId) const;
    QString PeerName() const;
    // Bytes declared by the stream being received, while it is kept.
    qint64 Holding() const { return in && !in->discard ? in->declared : 0; }

    // Started in Register; Register uses it to tell a crossed pairing from a later duplicate.
    QElapsedTimer registered;     // since the session was paired
    bool duplicateSaid = false;   // a second session claiming its manager was refused and said

private:
    struct OutStream {
        quint32 id = 0;
        QPointer<TLanProfile> from;
        QByteArray target;
        QString description;
        std::unique_ptr<QIODevice> dev;
        qint64 size = 0;
        qint64 sent = 0;
        bool begun = false;
        // Every outgoing stream sums its data on its own thread, for the digest its End frame
        // carries.
        std::unique_ptr<StreamHasher> hash = std::make_unique<StreamHasher>();
    };
    struct InStream {
        quint32 id = 0;
        TLanRemoteProfile from;
        QPointer<TLanProfile> to;
        QString description;
        qint64 declared = 0;
        qint64 got = 0;
        std::unique_ptr<QTemporaryFile> file;
        // Also joins its thread when reset, so the file is not released while a write is still
        // under way.
        std::unique_ptr<StreamHasher> sink;   // writes the file and sums it
        bool discard = false;                 // refused or failed: its bytes are dropped until its end
    };

    void Encrypted();
    void Failed(QAbstractSocket::SocketError e);
    void Read();
    void Frame(quint8 type, QByteArrayView payload);
    void Hello(QByteArrayView payload);
    void Begin(QByteArrayView payload);
    void Data(QByteArrayView payload);
    void End(QByteArrayView payload);
    void Ack(QByteArrayView payload);
    void Refuse(InStream &in, quint8 status, const QString &why);
    void Write(quint8 type, const QByteArray &payload);
    void Pump();
    void Report(OutStream &s, bool ok, const QString &error);
    void Protocol(const QString &why);

    // inbuf holds bytes read from the socket, and consumed counts those already parsed into
    // frames. Read compacts the buffer only now and then, to avoid copying after every frame.
    QByteArray inbuf;
    qsizetype consumed = 0;
    QTimer handshakeTimer, idleTimer, pingTimer;
    std::deque<std::unique_ptr<OutStream>> out;
    // Streams sent in full, kept by stream number until their Ack arrives or the session closes.
    std::map<quint32, std::unique_ptr<OutStream>> awaiting;
    std::unique_ptr<InStream> in;
    bool pumping = false;
    // Set by alertReceived and read by Failed to explain a failed handshake.
    int alert = -1;   // the fatal TLS alert the other end sent, if any
};

// The handshake timer is stopped only once a hello has been taken, so it also bounds the wait for
// the hello. A socket that comes in already encrypted, as the server hands over, gets Encrypted on
// the next event-loop turn, after the constructor returns.
LanSession::LanSession(TLanManager::Impl &impl, QSslSocket *socket, bool isOutbound, const TLanRemoteManager &target)
    : QObject(impl.q), m(impl), sock(socket), outbound(isOutbound), peer(target)
{
    sock->setParent(this);
    handshakeTimer.setSingleShot(true);
    idleTimer.setSingleShot(true);
    connect(&handshakeTimer, &QTimer::timeout, this, [this] {
        Close(true,
              QStringLiteral("the pairing handshake timed out (no answer within %1 ms)").arg(m.q->Options.HandshakeTimeoutMs));
    });
    connect(&idleTimer, &QTimer::timeout, this, [this] { Close(true, QStringLiteral("the other instance stopped answering")); });
    connect(&pingTimer, &QTimer::timeout, this, [this] { Write(FPing, {}); });
    connect(sock, &QSslSocket::encrypted, this, [this] { Encrypted(); });
    connect(sock, &QSslSocket::readyRead, this, [this] { Read(); });
    connect(sock, &QSslSocket::encryptedBytesWritten, this, [this] { Pump(); });
    connect(sock, &QSslSocket::disconnected, this, [this] {
        Close(true,
              st == St::Handshake ? QStringLiteral("the other instance closed the connection during the pairing handshake")
                                  : QStringLiteral("the connection was closed"));
    });
    connect(sock, &QSslSocket::alertReceived, this, [this](QSsl::AlertLevel level, QSsl::AlertType type, const QString &) {
        if (level == QSsl::AlertLevel::Fatal)
            alert = int(type);
    });
    connect(sock, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { Failed(e); });
    // The client side of the key exchange: the identity and the current key. The server side sets
    // its key in StartListening.
    connect(sock, &QSslSocket::preSharedKeyAuthenticationRequired, this, [this](QSslPreSharedKeyAuthenticator *a) {
        a->setIdentity(kPskIdentity);
        a->setPreSharedKey(m.key);
    });
    handshakeTimer.start(m.q->Options.HandshakeTimeoutMs);
    m.sessions.append(this);
    if (sock->isEncrypted())
        QTimer::singleShot(0, this, [this] { Encrypted(); });
}

QString LanSession::PeerName() const
{
    return QStringLiteral("%1 (%2)").arg(peer.ManagerText.isEmpty() ? QStringLiteral("another instance") : peer.ManagerText,
                                         Plain(sock->peerAddress()).toString());
}

// Reaches its message differently by state: after the hello it passes on the socket's error
// string; during the handshake it maps the peer's fatal alert, and failing that the socket error,
// to words. Mismatched passwords show up as decrypt, bad MAC or unknown identity alerts.
void LanSession::Failed(QAbstractSocket::SocketError e)
{
    if (st != St::Handshake && st != St::Hello) {
        Close(true, sock->errorString());
        return;
    }
    // What happened, as far as the socket tells it: the other end's alert, its close, a refusal.
    QString why;
    switch (alert) {
    case int(QSsl::AlertType::DecryptError):
    case int(QSsl::AlertType::BadRecordMac):
    case int(QSsl::AlertType::UnknownPskIdentity):
        why = QStringLiteral("wrong key: the share passwords differ (the other instance refused the pairing handshake)");
        break;
    case int(QSsl::AlertType::HandshakeFailure):
    case int(QSsl::AlertType::InsufficientSecurity):
        why = QStringLiteral("the other end offers no share cipher (the pairing handshake failed)");
        break;
    default:
        if (e == QAbstractSocket::RemoteHostClosedError)
            why = QStringLiteral("the other instance closed the connection during the pairing handshake");
        else if (e == QAbstractSocket::ConnectionRefusedError)
            why = QStringLiteral("the connection was refused: nothing listens there");
        else
            why = QStringLiteral("the pairing handshake failed: %1").arg(sock->errorString());
        break;
    }
    Close(true, why);
}

bool LanSession::HasProfile(const QByteArray &profileId) const
{
    for (const TLanRemoteProfile &p : profiles)
        if (p.ProfileId == profileId)
            return true;
    return false;
}

// The hello holds the version, the 16-byte id, the text, the stream port (0 when not listening), a
// count, then each enabled profile's id, text and group, at most 16. Read is called here for bytes
// that came while Read still ignored the socket.
void LanSession::Encrypted()
{
    if (st != St::Handshake)
        return;
    if (!OurCipher(sock)) {
        Close(true, QStringLiteral("the other end offered no share cipher"));
        return;
    }
    st = St::Hello;
    Out o;
    o.u16(kVersion).raw(m.id).text(m.q->Text, kMaxText).u16(m.server ? m.server->serverPort() : 0);
    QList<TLanProfile *> mine;
    for (TLanProfile *p : m.profiles)
        if (p->Enabled())
            mine << p;
    o.u8(quint8(std::min<qsizetype>(mine.size(), kMaxProfiles)));
    for (qsizetype i = 0; i < mine.size() && i < kMaxProfiles; ++i)
        o.raw(mine[i]->Id()).text(mine[i]->Text, kMaxText).text(mine[i]->Group, kMaxText);
    Write(FHello, o.b);
    if (sock->bytesAvailable())
        Read();
}

// A frame is a 4-byte big-endian length counting the type byte and the payload, then the type,
// then the payload. Any read in Ready restarts the idle timer, so pings keep a quiet link alive.
void LanSession::Read()
{
    if (st == St::Closed || st == St::Handshake)
        return;
    const qint64 avail = sock->bytesAvailable();
    if (avail > 0) {
        const qsizetype at = inbuf.size();
        inbuf.resize(at + avail);
        const qint64 got = sock->read(inbuf.data() + at, avail);
        inbuf.resize(at + std::max<qint64>(got, 0));
    }
    if (st == St::Ready)
        idleTimer.start(m.q->Options.IdleTimeoutMs);
    while (st != St::Closed) {
        const qsizetype avail = inbuf.size() - consumed;
        if (avail < 4)
            break;
        const quint32 len = qFromBigEndian<quint32>(inbuf.constData() + consumed);
        // A length of 0 would have no type byte; one over kMaxFrame would let a peer make inbuf
        // grow without bound.
        if (len == 0 || len > kMaxFrame) {
            Protocol(QStringLiteral("a frame of %1 bytes").arg(len));
            return;
        }
        if (avail < 4 + qsizetype(len))
            break;
        const quint8 type = quint8(inbuf[consumed + 4]);
        // The payload is a view into inbuf, valid only during this Frame call. The buffer is not
        // resized inside the loop.
        const QByteArrayView payload(inbuf.constData() + consumed + 5, qsizetype(len) - 1);
        consumed += 4 + qsizetype(len);
        Frame(type, payload);
    }
    // The buffer is compacted when all of it is used, or once over 1 MiB is used, so partial
    // frames are not copied after every read.
    if (consumed > 0 && (consumed == inbuf.size() || consumed > (1 << 20))) {
        inbuf.remove(0, consumed);
        consumed = 0;
    }
}

void LanSession::Frame(quint8 type, QByteArrayView payload)
{
    if (st == St::Hello) {
        if (type != FHello) {
            Protocol(QStringLiteral("data before the hello"));
            return;
        }
        Hello(payload);
        return;
    }
    switch (type) {
    // A ping needs no answer; Read has already restarted the idle timer.
    case FPing:
        break;
    case FGoodbye: {
        In r(payload);
        const quint8 reason = r.u8();
        // A duplicate the other end dropped goes quietly, unless this end had kept it.
        Close(true,
              reason == ByeRefused ? QStringLiteral("the other instance refused the link")
                                   : QStringLiteral("the other instance closed the link"));
        break;
    }
    case FBegin:
        Begin(payload);
        break;
    case FData:
        Data(payload);
        break;
    case FEnd:
        End(payload);
        break;
    case FAck:
        Ack(payload);
        break;
    default:
        Protocol(QStringLiteral("an unknown frame"));
        break;
    }
}

// Trailing bytes, a bad version or more than 16 profiles end the session as a protocol fault. The
// fields are read before anything is checked, because In keeps failures sticky.
void LanSession::Hello(QByteArrayView payload)
{
    In r(payload);
    const quint16 version = r.u16();
    const QByteArray managerId = r.raw(kIdBytes);
    const QString text = r.text(kMaxText);
    const quint16 port = r.u16();
    const int n = r.u8();
    QList<TLanRemoteProfile> list;
    for (int i = 0; i < n && r.ok; ++i) {
        TLanRemoteProfile p;
        p.ManagerId = managerId;
        p.ProfileId = r.raw(kIdBytes);
        p.ProfileText = r.text(kMaxText);
        p.ProfileGroup = r.text(kMaxText);
        list << p;
    }
    if (!r.ok || !r.atEnd() || version != kVersion || n > kMaxProfiles) {
        Protocol(QStringLiteral("a hello that cannot be read"));
        return;
    }
    // A probe can reach this instance's own listener; such a session closes without a report.
    if (managerId == m.id) {
        Close(false, QStringLiteral("a link to itself"));
        return;
    }
    // The hello's identity replaces what discovery or the connect call supplied, and the address
    // is taken from the socket itself.
    peer.ManagerId = managerId;
    peer.ManagerText = text;
    peer.Address = Plain(sock->peerAddress());
    peer.Port = port;
    profiles = list;
    st = St::Ready;
    handshakeTimer.stop();
    idleTimer.start(m.q->Options.IdleTimeoutMs);
    // A ping every third of the idle time, with a floor of 100 ms: with 30000 ms, a ping every
    // 10000 ms keeps the peer's idle timer from firing.
    pingTimer.start(std::max(100, m.q->Options.IdleTimeoutMs / 3));
    m.Register(this);
}

// The Begin payload holds the stream number, the sending and receiving profile ids, the
// description and the declared size. A Begin while another stream is in progress ends the session,
// because one session receives only one stream at a time. After a refusal, in stays set with
// discard, so the following Data frames are dropped until its End.
void LanSession::Begin(QByteArrayView payload)
{
    In r(payload);
    auto s = std::make_unique<InStream>();
    s->id = r.u32();
    const QByteArray fromId = r.raw(kIdBytes);
    const QByteArray toId = r.raw(kIdBytes);
    s->description = r.text(kMaxDescription);
    const quint64 declared = r.u64();
    if (!r.ok || !r.atEnd() || in || !HasProfile(fromId)) {
        Protocol(QStringLiteral("a stream that cannot be read"));
        return;
    }
    for (const TLanRemoteProfile &p : profiles)
        if (p.ProfileId == fromId)
            s->from = p;
    s->to = m.LocalProfile(toId);
    in = std::move(s);
    InStream &st = *in;
    if (!st.to || !st.to->Enabled()) {
        Refuse(st, AckRefused, QStringLiteral("the receiving profile is not there"));
        return;
    }
    // An empty AcceptedDescriptions list takes every description.
    if (!st.to->AcceptedDescriptions.isEmpty() && !st.to->AcceptedDescriptions.contains(st.description)) {
        Refuse(st, AckRefused, QStringLiteral("streams described \"%1\" are not taken").arg(st.description));
        return;
    }
    if (declared > quint64(m.q->Options.MaxStreamBytes)) {
        Refuse(st, AckTooLarge,
               QStringLiteral("%1 bytes are more than the %2 MiB taken").arg(declared).arg(m.q->Options.MaxStreamBytes >> 20));
        return;
    }
    if (m.Queued() >= m.q->Options.MaxQueuedResources) {
        Refuse(st, AckBusy, QStringLiteral("too many transfers are waiting to be answered"));
        return;
    }
    // Every stream being received or waiting to be answered counts against the one cap.
    const qint64 held = m.HeldBytes();
    // Example: with a 1024 MiB cap, 900 MiB held and 200 MiB declared, the stream is refused as
    // busy, with the message "900.0 MiB of the 1024 MiB".
    if (held + qint64(declared) > m.q->Options.MaxStreamBytes) {
        Refuse(st, AckBusy,
               QStringLiteral("the transfers being received already hold %1 MiB of the %2 MiB taken at once; send it "
                              "again when they are done")
                   .arg(QString::number(double(held) / (1 << 20), 'f', 1))
                   .arg(m.q->Options.MaxStreamBytes >> 20));
        return;
    }
    st.file = m.NewStreamFile();
    if (!st.file) {
        Refuse(st, AckStorage, QStringLiteral("no temporary file could be made"));
        return;
    }
    st.declared = qint64(declared);
    // The hasher writes through the file's descriptor, off the user-interface thread.
    st.sink = std::make_unique<StreamHasher>(st.file->handle());
}

// Resetting the sink joins its thread before the file is dropped. The Ack goes out at once, so the
// sender can stop sending.
void LanSession::Refuse(InStream &s, quint8 status, const QString &why)
{
    s.discard = true;
    s.sink.reset();
    s.file.reset();
    Write(FAck, Out().u32(s.id).u8(status).text(why, kMaxText).b);
}

// Each Data frame's bytes are copied into a hasher buffer, because the payload points into inbuf,
// which is reused after this call.
void LanSession::Data(QByteArrayView payload)
{
    In r(payload);
    const quint32 id = r.u32();
    const QByteArrayView bytes = r.rest();
    if (!r.ok || !in || in->id != id) {
        Protocol(QStringLiteral("data of no stream"));
        return;
    }
    InStream &s = *in;
    if (s.discard)
        return;
    s.got += bytes.size();
    // got is counted before the check, so a peer that overruns by one byte is refused at the frame
    // that crosses the limit.
    if (s.got > s.declared) {
        Refuse(s, AckDamaged, QStringLiteral("more bytes came than were announced"));
        return;
    }
    QByteArray copy = s.sink->Take(bytes.size());
    std::memcpy(copy.data(), bytes.data(), size_t(bytes.size()));
    s.sink->Add(std::move(copy), 0);
}

void LanSession::End(QByteArrayView payload)
{
    In r(payload);
    const quint32 id = r.u32();
    const QByteArray sum = r.raw(32);
    if (!r.ok || !r.atEnd() || !in || in->id != id) {
        Protocol(QStringLiteral("the end of no stream"));
        return;
    }
    // in is moved out whatever the outcome, so the next Begin is accepted. A discarded stream was
    // already answered when it was refused.
    std::unique_ptr<InStream> s = std::move(in);
    if (s->discard)
        return;
    if (s->got != s->declared) {
        Refuse(*s, AckDamaged, QStringLiteral("fewer bytes came than were announced"));
        return;
    }
    QByteArray digest;
    // Waits for every write and the final sum before comparing.
    if (!s->sink->Finish(digest)) {
        Refuse(*s, AckStorage, QStringLiteral("the temporary file could not be written"));
        return;
    }
    s->sink.reset();
    if (digest != sum) {
        Refuse(*s, AckDamaged, QStringLiteral("the checksum does not match"));
        return;
    }
    if (!s->file->seek(0)) {
        Refuse(*s, AckStorage, QStringLiteral("the temporary file could not be read back"));
        return;
    }
    TLanResource res;
    res.Hint = s->description;
    res.From = s->from;
    res.Size = s->got;
    // From here the shared QFile owns the temporary file, and the file lives as long as any holder
    // of the resource does.
    res.Value = std::shared_ptr<QFile>(s->file.release());
    // Acknowledged only once the profile has looked at what it would take.
    if (s->to && s->to->OnCheckResource) {
        QString why;
        try {
            why = s->to->OnCheckResource(res);
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
            why = QStringLiteral("it could not be checked");
        }
        if (st == St::Closed)
            return;
        if (why.isEmpty() && !res.Value->seek(0))
            why = QStringLiteral("the temporary file could not be read back");
        if (!why.isEmpty()) {
            Write(FAck, Out().u32(s->id).u8(AckRefused).text(why, kMaxText).b);
            return;
        }
    }
    Write(FAck, Out().u32(s->id).u8(AckOk).text(QString(), kMaxText).b);
    // Delivery goes through the manager's queue after the Ack, so the sender learns the outcome
    // without waiting for the handler.
    m.Deliver(s->to, std::move(res));
}

// An Ack for a stream number that is neither awaiting nor at the front of the queue is ignored.
void LanSession::Ack(QByteArrayView payload)
{
    In r(payload);
    const quint32 id = r.u32();
    const quint8 status = r.u8();
    const QString why = r.text(kMaxText);
    if (!r.ok)
        return;
    const QString error = status == AckOk ? QString() : QStringLiteral("%1 refused it: %2").arg(PeerName(), why);
    if (auto it = awaiting.find(id); it != awaiting.end()) {
        std::unique_ptr<OutStream> s = std::move(it->second);
        awaiting.erase(it);
        Report(*s, status == AckOk, error);
        return;
    }
    // A stream refused in the middle of sending gets an End with 32 zero bytes, only when its
    // Begin went out. That End clears the receiver's discarded stream, so it can accept the next
    // Begin.
    if (!out.empty() && out.front()->id == id && status != AckOk) {
        // Refused while still being sent: its end tells the receiver to stop dropping.
        std::unique_ptr<OutStream> s = std::move(out.front());
        out.pop_front();
        if (s->begun)
            Write(FEnd, Out().u32(s->id).raw(QByteArray(32, '\0')).b);
        Report(*s, false, error);
        Pump();
    }
}

// size is what remains from the device's current position. The pump is deferred, so SendStream
// returns its number before any StreamSent can be emitted.
void LanSession::Queue(int id, TLanProfile *from, const QByteArray &target, const QString &description,
                       std::unique_ptr<QIODevice> dev)
{
    auto s = std::make_unique<OutStream>();
    s->id = quint32(id);
    s->from = from;
    s->target = target;
    s->description = description;
    s->size = dev->size() - dev->pos();
    s->dev = std::move(dev);
    out.push_back(std::move(s));
    QTimer::singleShot(0, this, [this] { Pump(); });
}

// Frames are built the same way as in Read: a length counting the type byte plus the payload, then
// the type. Nothing is written before the handshake is done or after Close.
void LanSession::Write(quint8 type, const QByteArray &payload)
{
    if (st == St::Closed || st == St::Handshake)
        return;
    QByteArray frame;
    frame.reserve(payload.size() + 5);
    char len[4];
    qToBigEndian(quint32(payload.size() + 1), len);
    frame.append(len, 4);
    frame.append(char(type));
    frame.append(payload);
    sock->write(frame);
}

// The guard stops nested runs when a socket signal fires while the loop is writing. The loop fills
// the socket up to kWriteHigh, and encryptedBytesWritten resumes it.
void LanSession::Pump()
{
    if (st != St::Ready || pumping)
        return;
    pumping = true;
    while (st == St::Ready && !out.empty() && sock->bytesToWrite() + sock->encryptedBytesToWrite() < kWriteHigh) {
        OutStream &s = *out.front();
        if (!s.begun) {
            s.begun = true;
            Write(FBegin,
                  Out()
                      .u32(s.id)
                      .raw(s.from ? s.from->Id() : QByteArray(kIdBytes, '\0'))
                      .raw(s.target)
                      .text(s.description, kMaxDescription)
                      .u64(quint64(s.size))
                      .b);
            continue;
        }
        // A stream of 0 bytes skips the data and goes straight to its End.
        const qint64 want = std::min(kDataChunk, s.size - s.sent);
        if (want > 0) {
            // The frame is made in place: length, type, stream number, bytes. Each frame
            // is a buffer of its own, shared with the checksum's thread.
            QByteArray chunk = s.hash->Take(9 + want);
            const qint64 got = s.dev->read(chunk.data() + 9, want);
            // An early end shrinks size to what was sent, so the End still goes out; the receiver
            // sees fewer bytes than declared and refuses the stream as damaged.
            if (got <= 0) {
                // The source ended early: the short stream is refused by the receiver.
                s.size = s.sent;
            } else {
                chunk.resize(9 + got);
                qToBigEndian(quint32(got + 5), chunk.data());
                chunk[4] = char(FData);
                qToBigEndian(s.id, chunk.data() + 5);
                s.sent += got;
                sock->write(chunk);
                // The offset of 9 keeps the header out of the sum, so the digest covers the data
                // alone, as the receiver computes it.
                s.hash->Add(std::move(chunk), 9);
            }
        }
        // Finish joins the stream's hasher. The device is released as soon as the last byte is
        // sent, while the stream waits in awaiting for its Ack.
        if (s.sent >= s.size) {
            QByteArray digest;
            s.hash->Finish(digest);
            Write(FEnd, Out().u32(s.id).raw(digest).b);
            std::unique_ptr<OutStream> done = std::move(out.front());
            out.pop_front();
            done->dev.reset();
            awaiting.emplace(done->id, std::move(done));
        }
    }
    pumping = false;
}

// The QPointer is null when the sending profile was destroyed meanwhile; the outcome then goes
// unreported.
void LanSession::Report(OutStream &s, bool ok, const QString &error)
{
    if (s.from)
        emit s.from->StreamSent(int(s.id), ok, error);
}

void LanSession::Protocol(const QString &why)
{
    Write(FGoodbye, Out().u8(ByeProtocol).b);
    Close(true, QStringLiteral("%1 sent %2").arg(PeerName(), why));
}

// The flush before Close gets the goodbye onto the wire. Passing false suppresses PairingFailed
// and RemoteManagerShutdown, because this end chose to leave.
void LanSession::SayGoodbyeAndClose(quint8 reason)
{
    Write(FGoodbye, Out().u8(reason).b);
    sock->flush();
    Close(false, QString());
}

// Runs once; later calls return at once. Every unfinished outgoing stream is reported as failed,
// and the manager drops the session before it is deleted.
void LanSession::Close(bool report, const QString &why)
{
    if (st == St::Closed)
        return;
    const bool wasPaired = st == St::Ready;
    const bool handshaking = st != St::Ready;
    st = St::Closed;
    handshakeTimer.stop();
    idleTimer.stop();
    pingTimer.stop();
    // The socket outlives the session until what was written (a goodbye) has left.
    sock->disconnect(this);
    sock->setParent(nullptr);
    if (sock->state() == QAbstractSocket::UnconnectedState) {
        sock->deleteLater();
    } else {
        QSslSocket *s = sock;
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        QTimer::singleShot(5000, s, [s] {
            s->abort();
            s->deleteLater();
        });
        s->flush();
        s->disconnectFromHost();
    }
    // Drops any incoming stream; its hasher is joined and its temporary file released.
    in.reset();
    const QString lost =
        QStringLiteral("the link to %1 was lost: %2").arg(PeerName(), why.isEmpty() ? QStringLiteral("it was closed") : why);
    // The queues are moved out before reporting, so a StreamSent handler that queues again on this
    // session finds them empty and cannot loop over them.
    std::deque<std::unique_ptr<OutStream>> pending = std::move(out);
    std::map<quint32, std::unique_ptr<OutStream>> unanswered = std::move(awaiting);
    for (auto &s : pending)
        Report(*s, false, lost);
    for (auto &kv : unanswered)
        Report(*kv.second, false, lost);
    // Reported only for connections this end opened that never reached Ready, and only when the
    // close is reported.
    if (outbound && handshaking && report) {
        m.lastError = QStringLiteral("Pairing with %1 failed: %2.").arg(PeerName(), why);
        emit m.q->PairingFailed(peer, why);
    }
    m.Closed(this, report, wasPaired);
    deleteLater();
}

// ---- server ------------------------------------------------------------------------

void LanServer::incomingConnection(qintptr fd)
{
    // The peer address is read from the raw descriptor before any TLS work. If that fails, from
    // stays null, LocalPeer refuses it, and the descriptor is closed.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    QHostAddress from;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr *>(&ss), &len) == 0)
        from = Plain(QHostAddress(reinterpret_cast<sockaddr *>(&ss)));
    // Only the local network, and only a few handshakes at a time.
    if (!m.enabled || m.key.isEmpty() || !m.LocalPeer(from)) {
        ::close(int(fd));
        return;
    }
    // Sockets still with the server are the ones handshaking, oldest first. A new connection
    // takes the place of the oldest, so that connections left idle cannot hold every place.
    const QList<QSslSocket *> handshaking = findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly);
    // Example: with MaxHandshakes 4 and 4 sockets handshaking, i runs only over 0, so the oldest
    // goes and 3 remain beside the new one. With 2 handshaking, the bound is negative and nothing
    // is deleted. A limit of 0 or less counts as 1.
    for (qsizetype i = 0; i <= handshaking.size() - std::max(1, m.q->Options.MaxHandshakes); ++i)
        delete handshaking[i];
    QSslServer::incomingConnection(fd);
}

// ---- manager ----------------------------------------------------------------------------

TLanManager::TLanManager(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
    // When the timer fires, the probe socket goes, so later answers are lost, and the answers
    // found so far are emitted.
    d->discoveryTimer = new QTimer(this);
    d->discoveryTimer->setSingleShot(true);
    connect(d->discoveryTimer, &QTimer::timeout, this, [this] {
        if (d->probeSocket) {
            d->probeSocket->deleteLater();
            d->probeSocket = nullptr;
        }
        emit EndManagersDiscovery(d->found);
    });
}

// The list is copied because closing removes sessions from it. Profiles can outlive the manager,
// so each is left disabled.
TLanManager::~TLanManager()
{
    const QList<LanSession *> open = d->sessions;
    SetEnabled(false);
    // Sessions hold the state that goes next: they go first.
    for (LanSession *s : open)
        delete s;
    for (TLanProfile *p : std::as_const(d->profiles))
        p->enabled = false;
}

bool TLanManager::Enabled() const { return d->enabled; }
bool TLanManager::Listening() const { return d->listening; }
QString TLanManager::LastError() const { return d->lastError; }
quint16 TLanManager::BoundDiscoveryPort() const { return d->answerSocket ? d->answerSocket->localPort() : 0; }
quint16 TLanManager::BoundStreamPort() const { return d->server ? d->server->serverPort() : 0; }

// Turning off says goodbye to every session, stops listening and cancels any discovery in
// progress, including one waiting for its key.
void TLanManager::SetEnabled(bool on)
{
    if (on == d->enabled)
        return;
    if (!on) {
        const QList<LanSession *> all = d->sessions;
        for (LanSession *s : all)
            s->SayGoodbyeAndClose(ByeLeaving);
        d->StopListening();
        d->discoveryTimer->stop();
        delete d->probeSocket;
        d->probeSocket = nullptr;
        d->discoveryPending = false;
        d->enabled = false;
        return;
    }
    // Without a password sharing stays off, and the TLS library is not loaded for nothing.
    if (d->Password().isEmpty()) {
        d->lastError = QStringLiteral("No LAN share password is set.");
        return;
    }
    if (!QSslSocket::supportsSsl() || PskConfiguration().ciphers().isEmpty()) {
        d->lastError = QStringLiteral("TLS with pre-shared keys is not available on this computer.");
        return;
    }
    // Folders left by killed runs are removed each time sharing is turned on.
    RemoveStaleStreamFolders(Options.TempFolder.isEmpty() ? QDir::tempPath() : Options.TempFolder);
    d->enabled = true;
    // When RequestKey is true, the key is ready and listening starts now. When it is false while a
    // derivation runs, KeyDerived starts listening later. When it is false with no derivation,
    // there is no password.
    if (d->RequestKey())
        d->StartListening();
    else if (d->deriving.isEmpty())
        d->enabled = false;   // no password
}

// Asks the application through its callback each time, so a changed password is noticed at the
// next RequestKey.
QString TLanManager::Impl::Password() const
{
    QString pw;
    if (q->OnRequestManagerPassword)
        q->OnRequestManagerPassword(pw);
    return pw;
}

// Returns true only when the key for the current password is ready. Otherwise it may start one
// derivation on a worker thread. The result lives in a shared pointer held by both lambdas, so it
// outlives the thread. The finished connection has q as its context, so it is dropped if the
// manager is destroyed first.
bool TLanManager::Impl::RequestKey()
{
    const QString pw = Password();
    if (pw.isEmpty()) {
        lastError = QStringLiteral("No LAN share password is set.");
        return false;
    }
    if (pw == password && !key.isEmpty())
        return true;
    // Another password: the old key is taken no more, not even while the new one is made.
    key.clear();
    password.clear();
    if (auto it = KeyCache().constFind(pw); it != KeyCache().constEnd()) {
        password = pw;
        key = *it;
        return true;
    }
    // This password is already being derived; a second thread would only repeat the work.
    if (deriving == pw)
        return false;
    deriving = pw;
    auto result = std::make_shared<QByteArray>();
    QThread *worker = QThread::create([pw, result] { *result = lancrypto::DeriveShareKey(pw); });
    QObject::connect(worker, &QThread::finished, q, [this, pw, result] { KeyDerived(pw, *result); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return false;
}

// The key is cached even when the password changed meanwhile, so switching back costs nothing. It
// is used only when it is still the password awaited and sharing is still on.
void TLanManager::Impl::KeyDerived(const QString &pw, const QByteArray &k)
{
    if (k.isEmpty())
        return;
    KeyCache().insert(pw, k);
    if (deriving != pw)
        return;
    deriving.clear();
    if (!enabled)
        return;
    password = pw;
    key = k;
    if (!server)
        StartListening();
    if (discoveryPending)
        StartDiscovery();
}

// A discovery port that cannot be bound leaves the stream listener running, and the message in
// lastError is overwritten by a later failure. ShareAddress lets several instances on one computer
// answer probes on the same port.
void TLanManager::Impl::StartListening()
{
    const TLanOptions &o = q->Options;
    answerSocket = new QUdpSocket(q);
    if (!answerSocket->bind(QHostAddress::AnyIPv4, o.DiscoveryPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        lastError =
            QStringLiteral("The discovery port %1 cannot be used: %2.").arg(o.DiscoveryPort).arg(answerSocket->errorString());
    QObject::connect(answerSocket, &QUdpSocket::readyRead, q, [this] { ProbeHeard(); });
    server = new LanServer(*this);
    server->setParent(q);
    server->setSslConfiguration(PskConfiguration());
    server->setHandshakeTimeout(o.HandshakeTimeoutMs);
    QObject::connect(server, &QSslServer::preSharedKeyAuthenticationRequired, q,
                     [this](QSslSocket *, QSslPreSharedKeyAuthenticator *a) { a->setPreSharedKey(key); });
    // A socket becomes pending only once its TLS handshake is done. The session learns the peer's
    // identity from its hello.
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, q, [this] {
        while (server && server->hasPendingConnections()) {
            auto *s = qobject_cast<QSslSocket *>(server->nextPendingConnection());
            if (!s)
                continue;
            TLanRemoteManager unknown;
            unknown.Address = Plain(s->peerAddress());
            new LanSession(*this, s, false, unknown);
        }
    });
    if (!server->listen(QHostAddress::Any, o.StreamPort))
        lastError = QStringLiteral("The stream port %1 cannot be used: %2.").arg(o.StreamPort).arg(server->errorString());
    // Reflects the TCP listener only; discovery answers may still be off.
    listening = server->isListening();
    emit q->ListeningChanged();
}

void TLanManager::Impl::StopListening()
{
    delete answerSocket;
    answerSocket = nullptr;
    delete server;
    server = nullptr;
    if (listening) {
        listening = false;
        emit q->ListeningChanged();
    }
}

// Configured targets replace the broadcast addresses entirely. Broadcast addresses come from IPv4
// entries of interfaces that are up, running, not loopback and able to broadcast, each listed
// once.
QList<QPair<QHostAddress, quint16>> TLanManager::Impl::Targets() const
{
    const TLanOptions &o = q->Options;
    if (!o.DiscoveryTargets.isEmpty())
        return o.DiscoveryTargets;
    QList<QPair<QHostAddress, quint16>> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto f = iface.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack) ||
            !(f & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.broadcast().isNull())
                continue;
            const QPair<QHostAddress, quint16> t{e.broadcast(), o.DiscoveryPort};
            if (!out.contains(t))
                out << t;
        }
    }
    return out;
}

// An address counts as local when it is loopback, link-local, one of the configured targets, or
// inside the subnet of any local interface address. Entries with a prefix length of 0 are skipped,
// because they would match every address.
bool TLanManager::Impl::LocalPeer(const QHostAddress &address) const
{
    const QHostAddress a = Plain(address);
    if (a.isNull())
        return false;
    if (a.isLoopback() || a.isLinkLocal())
        return true;
    for (const auto &t : q->Options.DiscoveryTargets)
        if (t.first == a)
            return true;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &e : iface.addressEntries())
            if (e.prefixLength() > 0 && a.isInSubnet(e.ip(), e.prefixLength()))
                return true;
    return false;
}

// When the password has gone, sharing is turned off, and the reason survives the reset of
// lastError that SetEnabled may cause.
void TLanManager::DiscoverManagers()
{
    if (!d->enabled) {
        d->lastError = QStringLiteral("LAN sharing is off.");
        return;
    }
    d->discoveryPending = true;
    if (d->RequestKey()) {
        if (!d->server)
            d->StartListening();
        d->StartDiscovery();
    } else if (d->deriving.isEmpty()) {
        // The password is gone: every listener closes and every session ends.
        const QString why = d->lastError;
        SetEnabled(false);
        d->lastError = why;
    }
}

// A new socket each round, on a free port, so answers come back to it and late answers to the last
// round are dropped with the old socket. The probe is 30 bytes: magic, version, kind, an 8-byte
// nonce and the 16-byte id. The timer starts even when sending failed, so EndManagersDiscovery is
// always emitted.
void TLanManager::Impl::StartDiscovery()
{
    discoveryPending = false;
    delete probeSocket;
    probeSocket = new QUdpSocket(q);
    found.clear();
    if (!probeSocket->bind(QHostAddress::AnyIPv4, 0)) {
        lastError = QStringLiteral("No discovery socket: %1.").arg(probeSocket->errorString());
    } else {
        QObject::connect(probeSocket, &QUdpSocket::readyRead, q, [this] { ProbeAnswered(); });
        nonce = RandomId().left(8);
        Out o;
        o.raw(kMagic).u8(kVersion).u8(DgProbe).raw(nonce).raw(id);
        const QList<QPair<QHostAddress, quint16>> targets = Targets();
        if (targets.isEmpty())
            lastError = QStringLiteral("No network adapter is up to look for other instances on.");
        for (const auto &t : targets)
            if (probeSocket->writeDatagram(o.b, t.first, t.second) < 0)
                lastError =
                    QStringLiteral("No probe could be sent to %1: %2.").arg(t.first.toString(), probeSocket->errorString());
    }
    discoveryTimer->start(q->Options.DiscoveryTimeoutMs);
}

namespace {

// The next datagram of a socket (at most kMaxDatagram bytes), or false when there is none.
bool NextDatagram(QUdpSocket *s, QByteArray &dg, QHostAddress &from, quint16 &port)
{
    // A datagram larger than kMaxDatagram is read cut to that size, and the rest of it is lost.
    // Empty datagrams are skipped.
    while (s && s->hasPendingDatagrams()) {
        dg = QByteArray(int(std::clamp<qint64>(s->pendingDatagramSize(), 0, kMaxDatagram)), '\0');
        const qint64 n = s->readDatagram(dg.data(), dg.size(), &from, &port);
        if (n > 0) {
            dg.truncate(n);
            return true;
        }
    }
    return false;
}

// What every datagram starts with: magic, version, kind, nonce, the sender's manager id.
bool ReadHeader(In &r, quint8 kind, QByteArray &nonce, QByteArray &managerId)
{
    const QByteArray magic = r.raw(4);
    const quint8 version = r.u8();
    const quint8 got = r.u8();
    nonce = r.raw(8);
    managerId = r.raw(kIdBytes);
    return r.ok && magic == kMagic && version == kVersion && got == kind;
}

}   // namespace

// Probes sent by this instance, probes from non-local addresses, and probes arriving while nothing
// listens for streams get no answer. An answer echoes the probe's nonce to the sender's own port.
void TLanManager::Impl::ProbeHeard()
{
    QByteArray dg, probeNonce, prober;
    QHostAddress from;
    quint16 port = 0;
    while (NextDatagram(answerSocket, dg, from, port)) {
        In r(dg);
        if (!ReadHeader(r, DgProbe, probeNonce, prober) || prober == id || !LocalPeer(from) || !server)
            continue;
        Out o;
        o.raw(kMagic).u8(kVersion).u8(DgAnswer).raw(probeNonce).raw(id).u16(server->serverPort()).text(q->Text, kMaxText);
        answerSocket->writeDatagram(o.b, from, port);
    }
}

// An answer adds the stream port and the text after the header. Answers that do not echo this
// round's nonce, that name a port of 0, or that come from this instance are dropped. A manager
// that answers twice is listed once, with its first answer kept.
void TLanManager::Impl::ProbeAnswered()
{
    QByteArray dg, answerNonce;
    QHostAddress from;
    quint16 port = 0;
    while (NextDatagram(probeSocket, dg, from, port)) {
        In r(dg);
        TLanRemoteManager rm;
        const bool header = ReadHeader(r, DgAnswer, answerNonce, rm.ManagerId);
        rm.Port = r.u16();
        rm.ManagerText = r.text(kMaxText);
        rm.Address = Plain(from);
        if (!header || !r.ok || !r.atEnd() || answerNonce != nonce || rm.ManagerId == id || rm.Port == 0 || !LocalPeer(from))
            continue;
        bool known = false;
        for (const TLanRemoteManager &f : std::as_const(found))
            known = known || f.ManagerId == rm.ManagerId;
        if (!known)
            found << rm;
    }
}

// A pairing to the same manager, or to the same address and port, that is already under way
// returns quietly. The session is made before connecting, so the socket's signals are wired in
// time.
void TLanManager::PairManager(const TLanRemoteManager &manager)
{
    if (!d->enabled || d->key.isEmpty()) {
        d->lastError = QStringLiteral("LAN sharing is off.");
        return;
    }
    for (LanSession *s : std::as_const(d->sessions))
        if (s->outbound && s->st != LanSession::St::Closed &&
            (s->peer.ManagerId == manager.ManagerId || (s->peer.Address == manager.Address && s->peer.Port == manager.Port)))
            return;   // paired or pairing already
    if (d->PairedSession(manager.ManagerId))
        return;
    auto *sock = new QSslSocket;
    sock->setSslConfiguration(PskConfiguration());
    auto *session = new LanSession(*d, sock, true, manager);
    Q_UNUSED(session);
    sock->connectToHostEncrypted(manager.Address.toString(), manager.Port, QStringLiteral("larkdex"));
}

// Returns the peers in pairing order.
QList<TLanRemoteManager> TLanManager::PairedManagers() const
{
    QList<TLanRemoteManager> out;
    for (LanSession *s : std::as_const(d->paired))
        out << s->peer;
    return out;
}

void TLanManager::UnPairManager(const TLanRemoteManager &manager)
{
    if (LanSession *s = d->PairedSession(manager.ManagerId))
        s->SayGoodbyeAndClose(ByeLeaving);
}

QList<TLanRemoteProfile> TLanManager::RemoteProfiles() const
{
    QList<TLanRemoteProfile> out;
    for (LanSession *s : std::as_const(d->paired))
        out << s->profiles;
    return out;
}

LanSession *TLanManager::Impl::PairedSession(const QByteArray &managerId) const
{
    for (LanSession *s : paired)
        if (s->peer.ManagerId == managerId)
            return s;
    return nullptr;
}

TLanProfile *TLanManager::Impl::LocalProfile(const QByteArray &profileId) const
{
    for (TLanProfile *p : profiles)
        if (p->Id() == profileId)
            return p;
    return nullptr;
}

// Example: managers A and B pair at once, and A's id is smaller. On A, the old session is A's own
// and the new one was opened by B; A's id is the smaller, so the new one is dropped. On B, the old
// session is B's own and the new one was opened by A; the new one's initiator id is smaller, so it
// replaces the old. Both ends keep the session that A opened.
void TLanManager::Impl::Register(LanSession *s)
{
    if (LanSession *old = PairedSession(s->peer.ManagerId)) {
        // Two managers that paired with each other at the same moment hold two sessions, one
        // each way, from the same address, made within a few handshakes of each other: each end
        // keeps the one started by the smaller id. Any other session claiming a manager that is
        // paired already is refused, and the paired one kept.
        const bool crossed = old->outbound != s->outbound && old->peer.Address == s->peer.Address && old->registered.isValid() &&
            old->registered.elapsed() < 2 * qint64(q->Options.HandshakeTimeoutMs);
        // Not crossed: the paired session is kept and the newcomer refused. This is said only once
        // for each kept session, so a peer that keeps reconnecting cannot flood the user with
        // messages.
        if (!crossed) {
            const bool tell = !old->duplicateSaid;
            old->duplicateSaid = true;
            RefuseSession(s,
                          QStringLiteral("A second link claiming to be %1 was refused: that instance is paired already")
                              .arg(old->PeerName()),
                          tell);
            return;
        }
        if (old->InitiatorId() <= s->InitiatorId()) {
            s->SayGoodbyeAndClose(ByeDuplicate);
            return;
        }
        s->registered.start();
        paired.replace(paired.indexOf(old), s);
        old->SayGoodbyeAndClose(ByeDuplicate);
    } else {
        // At the cap, a refusal is said once until the count falls below the cap again, when
        // Closed resets capSaid.
        if (paired.size() >= q->Options.MaxPairedSessions) {
            const bool tell = !capSaid;
            capSaid = true;
            RefuseSession(s,
                          QStringLiteral("A link with %1 was refused: %2 other instances are paired already, the most "
                                         "taken at once")
                              .arg(s->PeerName())
                              .arg(paired.size()),
                          tell);
            return;
        }
        s->registered.start();
        paired.append(s);
    }
    emit q->EndProfilesDiscovery();
}

// peer and outbound are copied first, because SayGoodbyeAndClose closes the session and schedules
// it for deletion. Connections this end opened report through PairingFailed; incoming ones report
// through SessionRefused, and only when tell is set.
void TLanManager::Impl::RefuseSession(LanSession *s, const QString &why, bool tell)
{
    lastError = why + QLatin1Char('.');
    const TLanRemoteManager peer = s->peer;
    const bool outbound = s->outbound;
    s->SayGoodbyeAndClose(ByeRefused);
    if (outbound)
        emit q->PairingFailed(peer, why);
    else if (tell)
        emit q->SessionRefused(why + QLatin1Char('.'));
}

// Counts the stream being delivered, the streams being received and kept, and every queued
// resource with its CheckedBytes.
qint64 TLanManager::Impl::HeldBytes() const
{
    qint64 n = deliveringBytes;
    for (const LanSession *s : sessions)
        n += s->Holding();
    for (const Delivery &d : deliveries)
        n += d.resource.Size + d.resource.CheckedBytes;
    return n;
}

// The folder is made at the first stream and locked before its first use. If locking fails, the
// folder object is dropped here and the call returns nothing.
std::unique_ptr<QTemporaryFile> TLanManager::Impl::NewStreamFile()
{
    if (!streamFolder) {
        const QString parent = q->Options.TempFolder.isEmpty() ? QDir::tempPath() : q->Options.TempFolder;
        auto folder = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + kStreamFolderPattern);
        if (!folder->isValid())
            return nullptr;
        const int fd = LockFolder(folder->path(), true);
        if (fd < 0)
            return nullptr;
        streamFolder = std::move(folder);
        streamLock = fd;
    }
    auto file = std::make_unique<QTemporaryFile>(streamFolder->filePath(QStringLiteral("stream-XXXXXX")));
    if (!file->open())
        return nullptr;
    return file;
}

// RemoteManagerShutdown is emitted only for a session that was paired and listed, and closed with
// a report.
void TLanManager::Impl::Closed(LanSession *s, bool report, bool wasPaired)
{
    sessions.removeAll(s);
    const bool listed = paired.removeAll(s) > 0;
    if (paired.size() < q->Options.MaxPairedSessions)
        capSaid = false;
    if (listed && wasPaired && report)
        emit q->RemoteManagerShutdown(s->peer);
}

void TLanManager::Impl::Deliver(TLanProfile *to, TLanResource resource)
{
    deliveries.push_back(Delivery{to, std::move(resource)});
    ScheduleDelivery();
}

void TLanManager::Impl::ScheduleDelivery()
{
    if (deliveryScheduled || delivering || deliveries.empty())
        return;
    deliveryScheduled = true;
    QTimer::singleShot(0, q, [this] {
        deliveryScheduled = false;
        DeliverNext();
    });
}

// The handler runs synchronously. Afterwards this copy's shared pointers are released, so the
// temporary file goes once no handler kept a copy. The next delivery waits for a zero-time timer,
// so handlers never nest.
void TLanManager::Impl::DeliverNext()
{
    // One handler at a time: a handler that waits for the user lets the next wait too.
    if (delivering || deliveries.empty())
        return;
    delivering = true;
    Delivery next = std::move(deliveries.front());
    deliveries.pop_front();
    deliveringBytes = next.resource.Size + next.resource.CheckedBytes;
    if (next.to && next.to->Enabled())
        emit next.to->ResourceReceived(next.resource);
    next.resource.Value.reset();
    next.resource.Checked.reset();
    deliveringBytes = 0;
    delivering = false;
    ScheduleDelivery();
}

// ---- profile ------------------------------------------------------------------------------

TLanProfile::TLanProfile(TLanManager &m, QObject *parent) : QObject(parent), manager(&m), id(RandomId())
{
    manager->d->profiles.append(this);
}

TLanProfile::~TLanProfile()
{
    if (manager)
        manager->d->profiles.removeAll(this);
}

QByteArray TLanProfile::Id() const { return id; }
void TLanProfile::SetEnabled(bool on) { enabled = on; }
bool TLanProfile::Enabled() const { return enabled; }
QString TLanProfile::LastError() const { return lastError; }

// Only checks that the remote profile is reachable through a ready paired session; it opens
// nothing.
bool TLanProfile::Connect(const TLanRemoteProfile &profile)
{
    if (!enabled || !manager || !manager->Enabled()) {
        lastError = QStringLiteral("LAN sharing is off");
        return false;
    }
    LanSession *s = manager->d->PairedSession(profile.ManagerId);
    if (!s || s->st != LanSession::St::Ready || !s->HasProfile(profile.ProfileId)) {
        lastError = QStringLiteral("%1 is no longer paired").arg(profile.ProfileText);
        return false;
    }
    lastError.clear();
    return true;
}

// Returns 0 on failure with lastError set, otherwise the stream number that StreamSent will
// report. Sequential devices are refused, because the size must be declared in Begin.
int TLanProfile::SendStream(const TLanRemoteProfile &profile, const QString &description, std::unique_ptr<QIODevice> stream)
{
    if (!Connect(profile))
        return 0;
    if (!stream || !stream->isReadable() || stream->isSequential()) {
        lastError = QStringLiteral("the data to send cannot be read");
        return 0;
    }
    if (description.toUtf8().size() > kMaxDescription) {
        lastError = QStringLiteral("the description is too long");
        return 0;
    }
    const int n = int(manager->d->nextStream++ & 0x7fffffff);
    manager->d->PairedSession(profile.ManagerId)->Queue(n, this, profile.ProfileId, description, std::move(stream));
    return n;
}
