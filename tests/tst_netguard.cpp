/*
 * Checks the test fixture's network guard: datagrams and TCP connections to the loopback address
 * go through, while other destinations and name lookups are refused, and each refusal is recorded
 * as text in the list that RefusedDestinations returns. init clears that list, so every case sees
 * only its own refusals. A refused connect reads as "connect host:port" and a refused lookup as
 * "lookup name".
 */
#include "fixture/Fixture.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

class TestNetGuard : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture::ClearRefusedDestinations(); }

    void guardIsOn() { QVERIFY(fixture::NetGuardOn()); }

    void loopbackDatagramArrives()
    {
        QUdpSocket receiver;
        // Port 0 lets the system choose a free port, which is read back through localPort.
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        QUdpSocket sender;
        const QByteArray payload("larkdex loopback");
        QCOMPARE(sender.writeDatagram(payload, QHostAddress::LocalHost, receiver.localPort()), qint64(payload.size()));
        // Waits up to 5 seconds, but only when the datagram is not already pending.
        QVERIFY(receiver.hasPendingDatagrams() || receiver.waitForReadyRead(5000));
        QByteArray got(int(receiver.pendingDatagramSize()), '\0');
        QCOMPARE(receiver.readDatagram(got.data(), got.size()), qint64(payload.size()));
        QCOMPARE(got, payload);
        QVERIFY(fixture::RefusedDestinations().isEmpty());
    }

    void otherDatagramsRefused_data()
    {
        QTest::addColumn<QString>("address");
        // clang-format off
        QTest::newRow("test-net") << "192.0.2.1";
        QTest::newRow("broadcast") << "255.255.255.255";
        QTest::newRow("ipv6 documentation") << "2001:db8::1";
        // clang-format on
    }

    void otherDatagramsRefused()
    {
        QFETCH(QString, address);
        QUdpSocket sender;
        const QHostAddress to(address);
        // The sender binds to the wildcard address of the destination's family, IPv4 or IPv6, so
        // the write is attempted in that family.
        QVERIFY(sender.bind(to.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                           : QHostAddress(QHostAddress::AnyIPv4),
                            0));
        // A return of -1 means nothing was sent.
        QCOMPARE(sender.writeDatagram(QByteArray("x"), to, 9), qint64(-1));
        const QStringList refused = fixture::RefusedDestinations();
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(address), qPrintable(refused.first()));
    }

    void tcpConnectRefusedAtOnce()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QStringLiteral("192.0.2.1")), 80);
        // The refusal comes from the connect call itself, not from a time-out.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(!socket.waitForConnected(5000));
        // If the socket was still connecting, the 5-second wait above must have failed; in either
        // case the error is SocketAccessError.
        QCOMPARE(socket.error(), QAbstractSocket::SocketAccessError);
        const QStringList refused = fixture::RefusedDestinations();
        QVERIFY(!refused.isEmpty());
        // The refusal may be recorded more than once, and each entry must name this exact connect.
        for (const QString &r : refused)
            QCOMPARE(r, QStringLiteral("connect 192.0.2.1:80"));
    }

    void tcpLoopbackConnects()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        QVERIFY(fixture::RefusedDestinations().isEmpty());
    }

    void nameLookupRefused()
    {
        // A blocking lookup that must return no addresses.
        const QHostInfo info = QHostInfo::fromName(QStringLiteral("example.org"));
        QVERIFY(info.addresses().isEmpty());
        QCOMPARE(fixture::RefusedDestinations(), QStringList{"lookup example.org"});
    }
};

LARKDEX_TEST_MAIN(TestNetGuard)
#include "tst_netguard.moc"
