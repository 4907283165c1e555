// The LAN link on loopback: discovery, pairing with the share key, streams with their
// checks and limits, goodbye and silence, and what an onlooker of the wire sees.
#include "fixture/Fixture.h"

#include "platform/LanCrypto.h"
#include "platform/LanLink.h"
#include "fixture/LanRawPeer.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <memory>
#include <sys/file.h>
#include <vector>

namespace {

// The password that both ordinary nodes share in most tests. The hand-made peers use its derived
// key instead of the password itself.
const QString kPassword = QStringLiteral("correct horse battery staple");

// The share key of kPassword, derived once for the hand-made peers.
QByteArray ShareKey()
{
    // A function-local static, so the derivation runs only on the first call. That is the
    // 600000-iteration count the key test pins. Later calls return the same bytes, which keeps the
    // costly derivation out of each RawPeer setup.
    static const QByteArray key = lancrypto::DeriveShareKey(kPassword);
    return key;
}

// One instance's link: a manager with one profile, listening on loopback ports of its own.
struct Node {
    // Builds a manager with one enabled profile in group "a", then enables the manager. setUp runs
    // after the defaults below and before SetEnabled, so any option it overrides is already in
    // place when the manager starts. An empty password leaves the manager disabled, as
    // noPasswordNothingListens checks.
    explicit Node(const QString &password, const QString &profileText = QStringLiteral("Larkdex2:node 7"),
                  const std::function<void(TLanOptions &)> &setUp = {})
        : manager(std::make_unique<TLanManager>()), profile(std::make_unique<TLanProfile>(*manager))
    {
        manager->Text = QStringLiteral("Larkdex1");
        // Port 0 lets the system pick a free discovery port, so several nodes in one process don't
        // collide. BoundDiscoveryPort reports the port it picked.
        manager->Options.DiscoveryPort = 0;
        // By default probes go to loopback port 9, the well-known discard port, so no other node
        // hears them. Only the discovery test replaces this list.
        manager->Options.DiscoveryTargets = {{QHostAddress::LocalHost, 9}};
        // A short discovery window keeps EndManagersDiscovery well inside the 5 s that the
        // discovery test waits.
        manager->Options.DiscoveryTimeoutMs = 300;
        manager->Options.HandshakeTimeoutMs = 3000;
        // The callback captures the password by value, so it stays valid after the constructor's
        // argument is gone.
        manager->OnRequestManagerPassword = [password](QString &pw) { pw = password; };
        profile->Text = profileText;
        profile->Group = QStringLiteral("a");
        profile->SetEnabled(true);
        if (setUp)
            setUp(manager->Options);
        // Enabling comes last. The sockets may not be listening yet when this returns, which is
        // why callers use WaitListening.
        manager->SetEnabled(true);
    }
    bool WaitListening()
    {
        // Runs the event loop for up to 10 s. False means the manager never started listening, as
        // happens with an empty password.
        return QTest::qWaitFor([this] { return manager->Listening(); }, 10000);
    }
    // Describes this node as a pairing target by address and bound stream port, so discovery is
    // skipped. Call it after WaitListening, or the port may still be 0.
    TLanRemoteManager Target() const
    {
        TLanRemoteManager m;
        m.Address = QHostAddress::LocalHost;
        m.Port = manager->BoundStreamPort();
        return m;
    }
    std::unique_ptr<TLanManager> manager;
    std::unique_ptr<TLanProfile> profile;
};

// Pairs a with b and waits until both list the other's profile.
bool Pair(Node &a, Node &b)
{
    // Pairing is asynchronous. Since each node has one profile, success means each side lists
    // exactly one remote profile.
    a.manager->PairManager(b.Target());
    return QTest::qWaitFor([&] { return a.manager->RemoteProfiles().size() == 1 && b.manager->RemoteProfiles().size() == 1; },
                           10000);
}

// Returns n random bytes. fillRange writes whole 32-bit words, so the buffer is rounded up to a
// multiple of four and then cut back. For example, n = 17 fills 20 bytes and truncates to 17, and
// n = 0 gives an empty array.
QByteArray RandomBytes(int n)
{
    QByteArray b((n + 3) / 4 * 4, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    b.truncate(n);
    return b;
}

// Wraps the bytes in a QBuffer opened read-only. SendStream takes this device through the
// unique_ptr.
std::unique_ptr<QIODevice> Buffer(const QByteArray &bytes)
{
    auto buf = std::make_unique<QBuffer>();
    buf->setData(bytes);
    buf->open(QIODevice::ReadOnly);
    return buf;
}

// The outcome of one send. id is what SendStream returned, with 0 meaning it never started. ok and
// error come from StreamSent, and done is set once that signal arrives for this id.
struct Sent {
    int id = 0;
    bool ok = false;
    QString error;
    bool done = false;
};

// Sends bytes from a to b's first profile and waits for the outcome.
Sent SendAndWait(Node &a, const QString &description, const QByteArray &bytes)
{
    Sent s;
    // ctx limits the connection's lifetime. Destroying it on return disconnects the lambda before
    // the captured s goes out of scope.
    QObject ctx;
    // Filters by id, because other sends from the same profile emit StreamSent too. s.id is only
    // set once SendStream has returned.
    QObject::connect(a.profile.get(), &TLanProfile::StreamSent, &ctx, [&](int id, bool ok, const QString &error) {
        if (id == s.id) {
            s.ok = ok;
            s.error = error;
            s.done = true;
        }
    });
    // Sends to the first remote profile. value(0) gives a default-constructed entry when none is
    // listed.
    s.id = a.profile->SendStream(a.manager->RemoteProfiles().value(0), description, Buffer(bytes));
    // A zero id means there is nothing to wait for. If no outcome arrives within 15 s, the error
    // becomes "no outcome" and done stays false.
    if (s.id && !QTest::qWaitFor([&] { return s.done; }, 15000))
        s.error = QStringLiteral("no outcome");
    return s;
}

}   // namespace

class TestLanTransport : public QObject {
    Q_OBJECT
private slots:
    // With an empty password the manager does not enable itself. No port is bound, and LastError
    // mentions the password.
    void noPasswordNothingListens()
    {
        Node n{QString()};
        QVERIFY(!n.manager->Enabled());
        QVERIFY(!n.manager->Listening());
        QCOMPARE(n.manager->BoundStreamPort(), quint16(0));
        QCOMPARE(n.manager->BoundDiscoveryPort(), quint16(0));
        QVERIFY(n.manager->LastError().contains(QStringLiteral("password")));
    }

    // Any change to the salt, the count or the text encoding changes the expected hex. That would
    // break agreement with peers that derive the key on their own.
    void keyIsPbkdf2OfThePassword()
    {
        // PBKDF2-HMAC-SHA256 of the UTF-8 password with the documented salt and count, as
        // another implementation computes it.
        QCOMPARE(QByteArray(lancrypto::KeySalt), QByteArray("Larkdex Desk LAN share key 1"));
        QCOMPARE(lancrypto::KeyIterations, 600000);
        QCOMPARE(lancrypto::DeriveShareKey(QStringLiteral("p\u00e4ssword")).toHex(),
                 QByteArray("19d4126d2c996f780c4b26d75823aaaf679e1f73fa3d0100269da5ad4a93cabc"));
    }

    void discoveryFindsAndPairingLists()
    {
        Node a{kPassword, QStringLiteral("Larkdex2:Anna 12")};
        Node b{kPassword, QStringLiteral("Larkdex2:Ben 99")};
        QVERIFY(a.WaitListening());
        QVERIFY(b.WaitListening());
        // Probes go to both nodes: a hears its own and ignores it.
        a.manager->Options.DiscoveryTargets = {{QHostAddress::LocalHost, a.manager->BoundDiscoveryPort()},
                                               {QHostAddress::LocalHost, b.manager->BoundDiscoveryPort()}};
        // The spy exists before DiscoverManagers is called, so an early end signal is still
        // recorded.
        QSignalSpy ended(a.manager.get(), &TLanManager::EndManagersDiscovery);
        a.manager->DiscoverManagers();
        QVERIFY(ended.wait(5000));
        // The first argument of the first emission is the list of managers found. A count of 1
        // shows a left itself out, and the port must be b's stream port, not its discovery port.
        const auto found = ended.first().first().value<QList<TLanRemoteManager>>();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].ManagerText, QStringLiteral("Larkdex1"));
        QCOMPARE(found[0].Port, b.manager->BoundStreamPort());
        QVERIFY(found[0].Address.isLoopback());

        // Spies on both sides, because pairing counts as complete only when each side has ended
        // its profile discovery.
        QSignalSpy aProfiles(a.manager.get(), &TLanManager::EndProfilesDiscovery);
        QSignalSpy bProfiles(b.manager.get(), &TLanManager::EndProfilesDiscovery);
        a.manager->PairManager(found[0]);
        QVERIFY(QTest::qWaitFor([&] { return aProfiles.size() == 1 && bProfiles.size() == 1; }, 10000));
        QCOMPARE(a.manager->RemoteProfiles().value(0).ProfileText, QStringLiteral("Larkdex2:Ben 99"));
        QCOMPARE(a.manager->RemoteProfiles().value(0).ProfileGroup, QStringLiteral("a"));
        QCOMPARE(b.manager->RemoteProfiles().value(0).ProfileText, QStringLiteral("Larkdex2:Anna 12"));
        QCOMPARE(a.manager->PairedManagers().size(), 1);
        QVERIFY(a.profile->Connect(a.manager->RemoteProfiles()[0]));
        QVERIFY(b.profile->Connect(b.manager->RemoteProfiles()[0]));

        // Pairing both ways at once leaves one link.
        b.manager->PairManager(a.Target());
        // A fixed wait rather than a condition, because success here means nothing changes: each
        // side still lists one profile.
        QTest::qWait(300);
        QCOMPARE(a.manager->RemoteProfiles().size(), 1);
        QCOMPARE(b.manager->RemoteProfiles().size(), 1);
        QVERIFY(a.profile->Connect(a.manager->RemoteProfiles()[0]));

        // Unpairing drops the profiles at once; the other end hears a shutdown.
        QSignalSpy down(b.manager.get(), &TLanManager::RemoteManagerShutdown);
        // Unpairing clears a's list before the call returns. b learns of it only through the
        // connection closing.
        a.manager->UnPairManager(a.manager->PairedManagers()[0]);
        QVERIFY(a.manager->RemoteProfiles().isEmpty());
        QVERIFY(down.wait(5000));
        QVERIFY(b.manager->RemoteProfiles().isEmpty());
    }

    // b derives a different key, so the pre-shared-key handshake fails. a's PairingFailed carries
    // the reason as its second argument.
    void wrongPasswordFailsTheHandshake()
    {
        Node a{kPassword};
        Node b{QStringLiteral("another password")};
        QVERIFY(a.WaitListening());
        QVERIFY(b.WaitListening());
        QSignalSpy failed(a.manager.get(), &TLanManager::PairingFailed);
        a.manager->PairManager(b.Target());
        QVERIFY(failed.wait(5000));
        QVERIFY2(failed.first().at(1).toString().contains(QStringLiteral("wrong key")),
                 qPrintable(failed.first().at(1).toString()));
        // A short pause lets b handle the failed connection before the test checks that neither
        // side kept a profile or a pairing.
        QTest::qWait(100);
        QVERIFY(a.manager->RemoteProfiles().isEmpty());
        QVERIFY(b.manager->RemoteProfiles().isEmpty());
        QVERIFY(a.manager->PairedManagers().isEmpty());
        QVERIFY(b.manager->PairedManagers().isEmpty());
    }

    void streamArrivesCheckedAndWhole()
    {
        Node a{kPassword, QStringLiteral("Larkdex2:Anna 12")};
        Node b{kPassword};
        QVERIFY(a.WaitListening() && b.WaitListening());
        QVERIFY(Pair(a, b));
        QList<TLanResource> got;
        QByteArray bytes;
        // The data is read inside the handler, while Value is still open. The check just below
        // shows its temporary file disappears once the handler returns.
        connect(b.profile.get(), &TLanProfile::ResourceReceived, this, [&](const TLanResource &r) {
            got << r;
            bytes = r.Value->readAll();
        });
        // Just over 3 MiB with a 17-byte tail, so the size is not a round power-of-two multiple.
        const QByteArray payload = RandomBytes(3 * 1024 * 1024 + 17);
        const Sent s = SendAndWait(a, QStringLiteral("Note"), payload);
        QVERIFY2(s.ok, qPrintable(s.error));
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 1; }, 5000));
        QCOMPARE(got[0].Hint, QStringLiteral("Note"));
        QCOMPARE(got[0].From.ProfileText, QStringLiteral("Larkdex2:Anna 12"));
        QCOMPARE(got[0].Size, qint64(payload.size()));
        QVERIFY(bytes == payload);
        // The temporary file goes once the handler has returned.
        const QString held = got[0].Value->fileName();
        got.clear();
        // Runs the event loop briefly so the removal that follows the handler can take place.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(held));

        // An empty stream is a stream too.
        const Sent empty = SendAndWait(a, QStringLiteral("Schd"), QByteArray());
        QVERIFY2(empty.ok, qPrintable(empty.error));
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 1; }, 5000));
        QCOMPARE(got[0].Size, qint64(0));
    }

    // One row uses a description outside b's AcceptedDescriptions. The other is one byte over b's
    // limit. why is a fragment the sender's error text must contain.
    void refusedStreamsKeepNothing_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("why");
        // clang-format off
        QTest::newRow("description not taken") << "Picture" << 100000 << "not taken";
        // 2 << 20 is 2097152 bytes, or 2 MiB, so this row sends 2097153 bytes, one over the cap
        // set on b below.
        QTest::newRow("larger than the limit") << "Addr" << (2 << 20) + 1 << "MiB";
        // clang-format on
    }

    void refusedStreamsKeepNothing()
    {
        QFETCH(QString, description);
        QFETCH(int, size);
        QFETCH(QString, why);
        // b's stream files go into this folder, so any leftovers can be listed at the end.
        fixture::TempDataFolder temp;
        Node a{kPassword};
        Node b{kPassword};
        b.profile->AcceptedDescriptions = {QStringLiteral("Addr"), QStringLiteral("Schd"), QStringLiteral("Note")};
        b.manager->Options.MaxStreamBytes = 2 << 20;
        b.manager->Options.TempFolder = temp.Path();
        QVERIFY(a.WaitListening() && b.WaitListening());
        QVERIFY(Pair(a, b));
        int received = 0;
        // Counts delivered resources. Only the good stream that follows may count, so the final
        // value must be 1.
        connect(b.profile.get(), &TLanProfile::ResourceReceived, this, [&] { ++received; });
        const Sent s = SendAndWait(a, description, RandomBytes(size));
        QVERIFY(s.done);
        QVERIFY(!s.ok);
        QVERIFY2(s.error.contains(why), qPrintable(s.error));
        // The link goes on: a good stream follows.
        const Sent next = SendAndWait(a, QStringLiteral("Note"), RandomBytes(1000));
        QVERIFY2(next.ok, qPrintable(next.error));
        QVERIFY(QTest::qWaitFor([&] { return received == 1; }, 5000));
        // Neither stream may leave a file: the refused one must be dropped, and the accepted one
        // removed once its handler has returned.
        QVERIFY2(FilesLeftIn(temp.Path()).isEmpty(), qPrintable(FilesLeftIn(temp.Path()).join(", ")));
    }

    // The first handler call spins a nested event loop for 500 ms while the second stream arrives.
    // That stream must wait until the first handler returns, so at most one handler is ever
    // running.
    void handlersNeverNest()
    {
        Node a{kPassword};
        Node b{kPassword};
        QVERIFY(a.WaitListening() && b.WaitListening());
        QVERIFY(Pair(a, b));
        // depth counts handlers currently running, maxDepth records the most seen at once, and
        // calls counts deliveries.
        int depth = 0, maxDepth = 0, calls = 0;
        connect(b.profile.get(), &TLanProfile::ResourceReceived, this, [&](const TLanResource &) {
            ++calls;
            maxDepth = std::max(maxDepth, ++depth);
            // A question waits for the user in a nested loop; the next stream arrives meanwhile.
            if (calls == 1)
                QTest::qWait(500);
            --depth;
        });
        // Both sends go out back to back without waiting, so the second arrives while the first
        // handler is still busy.
        const int first =
            a.profile->SendStream(a.manager->RemoteProfiles()[0], QStringLiteral("Note"), Buffer(RandomBytes(1000)));
        const int second =
            a.profile->SendStream(a.manager->RemoteProfiles()[0], QStringLiteral("Schd"), Buffer(RandomBytes(1000)));
        QVERIFY(first && second);
        QVERIFY(QTest::qWaitFor([&] { return calls == 2 && depth == 0; }, 5000));
        QCOMPARE(maxDepth, 1);
    }

    // kind picks the violation the raw peer commits. Rows 0 and 3 must end the connection, while
    // rows 1 and 2 must refuse only the stream.
    void liarsAreCutOff_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("frame larger than the cap") << 0;
        QTest::newRow("more data than declared") << 1;
        QTest::newRow("checksum that does not match") << 2;
        QTest::newRow("data before the hello") << 3;
    }

    void liarsAreCutOff()
    {
        QFETCH(int, kind);
        Node b{kPassword};
        QVERIFY(b.WaitListening());
        int received = 0;
        connect(b.profile.get(), &TLanProfile::ResourceReceived, this, [&] { ++received; });
        // A hand-made client that holds the share key and completes TLS straight to b's stream
        // port.
        RawPeer raw(b.manager->BoundStreamPort(), ShareKey());
        QVERIFY(raw.Encrypted());
        // b sends its hello first. The 16-byte profile id it carries becomes the destination in
        // Begin.
        const QByteArray to = raw.ReadHelloProfileId();
        QCOMPARE(to.size(), 16);
        // Starting a stream before sending its own hello makes b close the link without listing
        // the peer.
        if (kind == 3) {
            raw.Begin(1, to, "Note", 10);
            QVERIFY(raw.WaitClosed(5000));
            QVERIFY(b.manager->RemoteProfiles().isEmpty());
            return;
        }
        // After the raw peer's hello, b lists its profile. This proves the link is up before the
        // violation.
        raw.Hello();
        QVERIFY(QTest::qWaitFor([&] { return b.manager->RemoteProfiles().size() == 1; }, 5000));
        if (kind == 0) {
            // Sends only a header announcing 2097153 bytes, one over 2 << 20, followed by type
            // byte 3. b must close on the header alone, without waiting for a body.
            raw.sock.write(RawPeer::U32((2 << 20) + 1) + char(3));
            raw.sock.flush();
            QVERIFY(raw.WaitClosed(5000));
            QVERIFY(b.manager->RemoteProfiles().isEmpty());
        } else {
            const QByteArray data = RandomBytes(100);
            // kind 1 declares 50 bytes but sends 100. kind 2 declares and sends 100, but its
            // digest covers data + "x", so the check fails.
            raw.Begin(1, to, "Note", kind == 1 ? 50 : 100);
            // Both frames lead with stream number 1, matching Begin's first argument. The second
            // frame carries the SHA-256 digest.
            raw.Frame(3, RawPeer::U32(1) + data);
            lancrypto::Sha256 h;
            h.Add(kind == 1 ? data : data + "x");
            raw.Frame(4, RawPeer::U32(1) + h.Result());
            // The acknowledgement refuses the stream; the link stays.
            QByteArray answer;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    answer += raw.sock.readAll();
                    // Collects replies until a byte of value 5 appears, which this test treats as
                    // the acknowledgement.
                    return answer.contains(char(5));
                },
                5000));
            // Extra time so that a late ResourceReceived would still be counted.
            QTest::qWait(100);
            QCOMPARE(received, 0);
            QCOMPARE(b.manager->RemoteProfiles().size(), 1);
        }
    }

    void handshakesAreLimited()
    {
        Node b{kPassword, QStringLiteral("Larkdex2:b"), [](TLanOptions &o) {
                   // Two handshake places and a 400 ms time-out, so both eviction and expiry
                   // happen quickly.
                   o.MaxHandshakes = 2;
                   o.HandshakeTimeoutMs = 400;
               }};
        QVERIFY(b.WaitListening());
        // Connections that never start TLS: two places; the third takes the place of the
        // oldest, which is closed at once; the others wait for the time-out.
        QTcpSocket s1, s2, s3;
        for (QTcpSocket *s : {&s1, &s2}) {
            s->connectToHost(QHostAddress::LocalHost, b.manager->BoundStreamPort());
            QVERIFY(s->waitForConnected(3000));
        }
        // Ensures b has accepted s1 and s2 before s3 connects, so s1 is the oldest.
        QTest::qWait(100);
        s3.connectToHost(QHostAddress::LocalHost, b.manager->BoundStreamPort());
        QVERIFY(s3.waitForConnected(3000));
        // s1 must close within 300 ms, under the 400 ms time-out, which shows it was evicted
        // rather than timed out.
        QVERIFY(QTest::qWaitFor([&] { return s1.state() == QAbstractSocket::UnconnectedState; }, 300));
        QVERIFY(s2.state() == QAbstractSocket::ConnectedState);
        QVERIFY(s3.state() == QAbstractSocket::ConnectedState);
        // s2 and s3 never start TLS, so the handshake time-out ends both.
        QVERIFY(QTest::qWaitFor(
            [&] { return s2.state() == QAbstractSocket::UnconnectedState && s3.state() == QAbstractSocket::UnconnectedState; },
            3000));
    }

    void idleStrangersCannotBlockPairing()
    {
        Node a{kPassword};
        Node b{kPassword};   // the default number of handshakes, and their default time
        QVERIFY(a.WaitListening() && b.WaitListening());
        // A stranger without the key fills every place and keeps it.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Eight raw TCP connections that never speak. Each new connection evicts the oldest
        // waiting handshake, so a's attempt still finds a place.
        for (int i = 0; i < 8; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, b.manager->BoundStreamPort());
            QVERIFY(idle.back()->waitForConnected(3000));
        }
        QTest::qWait(100);
        QSignalSpy failed(a.manager.get(), &TLanManager::PairingFailed);
        QVERIFY(Pair(a, b));
        QVERIFY(failed.isEmpty());
        // The first stranger must be gone within 3 s, whether evicted or timed out.
        QVERIFY(QTest::qWaitFor([&] { return idle.front()->state() == QAbstractSocket::UnconnectedState; }, 3000));
    }

    void pairingFailureSaysWhat_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("why");
        // clang-format off
        QTest::newRow("wrong key") << "password" << "wrong key: the share passwords differ";
        QTest::newRow("closed by the other side") << "closing" << "closed the connection during the pairing handshake";
        QTest::newRow("no answer") << "silent" << "timed out";
        // clang-format on
    }

    void pairingFailureSaysWhat()
    {
        QFETCH(QString, other);
        QFETCH(QString, why);
        // A 500 ms handshake time-out keeps the "no answer" row well inside the 5 s wait.
        Node a{kPassword, QStringLiteral("Larkdex2:a"), [](TLanOptions &o) { o.HandshakeTimeoutMs = 500; }};
        QVERIFY(a.WaitListening());
        std::unique_ptr<Node> b;
        QTcpServer plain;
        QList<QTcpSocket *> held;
        TLanRemoteManager target;
        target.Address = QHostAddress::LocalHost;
        // The key row uses a real node with another password. The other rows use a plain TCP
        // server that never speaks TLS.
        if (other == "password") {
            b = std::make_unique<Node>(QStringLiteral("another password"));
            QVERIFY(b->WaitListening());
            target = b->Target();
        } else {
            // The server's accepted sockets are its children, so held ones are freed along with
            // plain.
            QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
            connect(&plain, &QTcpServer::newConnection, this, [&] {
                QTcpSocket *s = plain.nextPendingConnection();
                // A socket closed at once gives the "closed the connection" reason. One kept open
                // and silent leaves a to time out.
                if (other == "closing")
                    s->close();
                else
                    held << s;
            });
            target.Port = plain.serverPort();
        }
        QSignalSpy failed(a.manager.get(), &TLanManager::PairingFailed);
        a.manager->PairManager(target);
        QVERIFY(failed.wait(5000));
        const QString reason = failed.first().at(1).toString();
        QVERIFY2(reason.contains(why), qPrintable(reason));
        // The same reason must also be kept in LastError, not only in the signal.
        QVERIFY(a.manager->LastError().contains(why));
    }

    void streamsAndSessionsAreCapped()
    {
        fixture::TempDataFolder temp;
        Node b{kPassword, QStringLiteral("Larkdex2:b"), [&](TLanOptions &o) {
                   // Allows 1 MiB of declared stream bytes in total across sessions, and three
                   // paired sessions.
                   o.MaxStreamBytes = 1 << 20;
                   o.MaxPairedSessions = 3;
                   o.TempFolder = temp.Path();
               }};
        QVERIFY(b.WaitListening());
        QSignalSpy refused(b.manager.get(), &TLanManager::SessionRefused);
        // Keyed peers, each of its own manager id; the fourth finds every place taken.
        std::vector<std::unique_ptr<RawPeer>> peers;
        QByteArray to;
        for (int i = 0; i < 4; ++i) {
            peers.push_back(std::make_unique<RawPeer>(b.manager->BoundStreamPort(), ShareKey()));
            RawPeer &p = *peers.back();
            // Each peer gets its own 16-byte manager id, such as sixteen 'a' bytes, so b counts
            // four separate instances.
            p.managerId = QByteArray(16, char('a' + i));
            QVERIFY(p.Encrypted());
            to = p.ReadHelloProfileId();
            p.Hello();
            // The fourth peer is not waited on, because it is expected to be refused.
            if (i < 3)
                QVERIFY(QTest::qWaitFor([&] { return b.manager->PairedManagers().size() == i + 1; }, 5000));
        }
        QVERIFY(peers[3]->WaitClosed(5000));
        QCOMPARE(b.manager->PairedManagers().size(), 3);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().first().toString().contains("3 other instances are paired already"),
                 qPrintable(refused.first().first().toString()));

        // Streams stalled half-way hold what they declared: together no more than the cap.
        peers[0]->Begin(1, to, "Note", 700 * 1024);
        peers[0]->Frame(3, RawPeer::U32(1) + QByteArray(1000, 'x'));
        // Declaring 400 KiB more gives 700 + 400 = 1100 KiB, over the 1024 KiB cap, so b refuses
        // it.
        peers[1]->Begin(2, to, "Note", 400 * 1024);
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += peers[1]->sock.readAll();
                return answer.contains("already hold");
            },
            5000));
        // 700 / 1024 is about 0.68, which the message shows as 0.7 MiB.
        QVERIFY2(answer.contains("0.7 MiB of the 1 MiB taken at once"), answer.constData());
        // What is left under the cap is still taken.
        peers[2]->Begin(3, to, "Note", 300 * 1024);
        QTest::qWait(100);
        QByteArray third = peers[2]->sock.readAll();
        // No byte of value 5 means no refusal came back.
        QVERIFY2(!third.contains(char(5)), third.constData());
        // A refused stream does not end its session, so all three pairings remain.
        QCOMPARE(b.manager->PairedManagers().size(), 3);
    }

    void staleStreamFoldersRemovedAtStart()
    {
        fixture::TempDataFolder temp;
        // A folder a killed run left (its lock held by nobody), one of a run still going (its
        // lock held), and one being made (no lock yet).
        const QString stale = temp.Path() + "/larkdex-lan-Kd93Lq";
        const QString live = temp.Path() + "/larkdex-lan-P0wXe2";
        const QString fresh = temp.Path() + "/larkdex-lan-Zz81Ab";
        for (const QString &f : {stale, live, fresh})
            QVERIFY(QDir().mkpath(f));
        for (const QString &f : {stale + "/lock", stale + "/stream-abc123", live + "/lock", live + "/stream-def456"}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QFile holder(live + "/lock");
        QVERIFY(holder.open(QIODevice::ReadWrite));
        // Takes an exclusive, non-blocking flock. 0 means this process now holds the lock, so b
        // finds it taken.
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
        // Constructing b runs the cleanup of TempFolder.
        Node b{kPassword, QStringLiteral("Larkdex2:b"), [&](TLanOptions &o) { o.TempFolder = temp.Path(); }};
        // The stale folder's lock is free, so the whole folder goes. The live one keeps its files,
        // and the fresh one, with no lock file, is left alone.
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live + "/stream-def456"));
        QVERIFY(QFileInfo::exists(fresh));
    }

    void shutdownIsNoticed_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("goodbye") << false;
        QTest::newRow("silence past the idle time-out") << true;
    }

    void shutdownIsNoticed()
    {
        QFETCH(bool, silent);
        Node b{kPassword};
        // A 600 ms idle time-out, so the silent row ends in well under the 3 s wait.
        b.manager->Options.IdleTimeoutMs = 600;
        QVERIFY(b.WaitListening());
        QSignalSpy down(b.manager.get(), &TLanManager::RemoteManagerShutdown);
        if (!silent) {
            auto a = std::make_unique<Node>(kPassword);
            QVERIFY(a->WaitListening());
            QVERIFY(Pair(*a, b));
            int streamResult = -1;
            connect(b.profile.get(), &TLanProfile::StreamSent, this, [&](int, bool ok) { streamResult = ok; });
            // Destroying a's node makes its manager send a goodbye, which b reports as a shutdown.
            a.reset();   // the manager says goodbye as it goes
            QVERIFY(down.wait(3000));
        } else {
            RawPeer raw(b.manager->BoundStreamPort(), ShareKey());
            QVERIFY(raw.Encrypted());
            // The raw peer says hello and then stays silent, so only b's idle timer can end the
            // link.
            raw.Hello();
            QVERIFY(QTest::qWaitFor([&] { return b.manager->RemoteProfiles().size() == 1; }, 5000));
            QElapsedTimer t;
            t.start();
            QVERIFY(down.wait(3000));
            // At least 400 ms, which shows the idle timer caused it rather than an early close.
            // The gap below 600 ms allows for timer slack.
            QVERIFY(t.elapsed() >= 400);
        }
        // Exactly one shutdown per case, so the close that follows a goodbye is not reported a
        // second time.
        QCOMPARE(down.size(), 1);
        QVERIFY(b.manager->RemoteProfiles().isEmpty());
    }

    void wireShowsNoSecrets()
    {
        Node a{kPassword};
        Node b{kPassword};
        QVERIFY(a.WaitListening() && b.WaitListening());
        // A relay between the two records every byte that crosses.
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost, 0));
        QByteArray wire;
        QList<QTcpSocket *> ends;
        connect(&relay, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *in = relay.nextPendingConnection();
            // out is a child of in, so it is deleted along with in.
            auto *out = new QTcpSocket(in);
            out->connectToHost(QHostAddress::LocalHost, b.manager->BoundStreamPort());
            // Each lambda's context is the socket it writes to, so the connection is dropped once
            // that socket is destroyed.
            connect(in, &QTcpSocket::readyRead, out, [&wire, in, out] {
                const QByteArray x = in->readAll();
                wire += x;
                out->write(x);
            });
            connect(out, &QTcpSocket::readyRead, in, [&wire, in, out] {
                const QByteArray x = out->readAll();
                wire += x;
                in->write(x);
            });
        });
        TLanRemoteManager via;
        via.Address = QHostAddress::LocalHost;
        via.Port = relay.serverPort();
        // a pairs with the relay's address, so all of a's traffic to b passes through the relay.
        a.manager->PairManager(via);
        QVERIFY(QTest::qWaitFor([&] { return a.manager->RemoteProfiles().size() == 1; }, 10000));
        QByteArray received;
        connect(b.profile.get(), &TLanProfile::ResourceReceived, this,
                [&](const TLanResource &r) { received = r.Value->readAll(); });
        // Recognizable plaintext repeated 200 times. Any of it crossing in the clear would show up
        // in the search below.
        const QByteArray record = QByteArray("Zebediah Quartermaine - private note text ").repeated(200);
        const Sent s = SendAndWait(a, QStringLiteral("Note"), record);
        QVERIFY2(s.ok, qPrintable(s.error));
        QVERIFY(QTest::qWaitFor([&] { return received == record; }, 5000));
        // The wire must carry more than the record itself, which shows the stream really passed
        // through the relay.
        QVERIFY(wire.size() > record.size());
        // Neither the password, the derived key, the note text nor the profile-text prefix may
        // appear among the recorded bytes.
        QVERIFY(!wire.contains(kPassword.toUtf8()));
        QVERIFY(!wire.contains(ShareKey()));
        QVERIFY(!wire.contains("Zebediah"));
        QVERIFY(!wire.contains("Larkdex2:"));
        QVERIFY(fixture::RefusedDestinations().isEmpty());
    }
};

LARKDEX_TEST_MAIN(TestLanTransport)
#include "tst_lantransport.moc"
