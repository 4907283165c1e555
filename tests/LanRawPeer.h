#pragma once
// A peer of the LAN link that speaks the wire by hand, as one that knows the share key
// but not the rules would. The other end runs in the test's own thread.

#include <QDirIterator>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslPreSharedKeyAuthenticator>
#include <QSslSocket>
#include <QtEndian>
#include <QtTest>

// A client that speaks the wire by hand, as a peer that knows the key but not the rules.
class RawPeer {
public:
    RawPeer(quint16 port, const QByteArray &key)
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setProtocol(QSsl::TlsV1_2);
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        c.setCiphers({QSslCipher(QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"))});
        sock.setSslConfiguration(c);
        QObject::connect(&sock, &QSslSocket::preSharedKeyAuthenticationRequired, [key](QSslPreSharedKeyAuthenticator *a) {
            a->setIdentity("Larkdex");
            a->setPreSharedKey(key);
        });
        sock.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("larkdex"));
    }
    // The other end runs in this thread: wait with the event loop running.
    bool Encrypted() { return QTest::qWaitFor([this] { return sock.isEncrypted(); }, 5000); }
    static QByteArray U16(quint16 v) { QByteArray b(2, '\0'); qToBigEndian(v, b.data()); return b; }
    static QByteArray U32(quint32 v) { QByteArray b(4, '\0'); qToBigEndian(v, b.data()); return b; }
    static QByteArray U64(quint64 v) { QByteArray b(8, '\0'); qToBigEndian(v, b.data()); return b; }
    static QByteArray Text(const QByteArray &t) { return U16(quint16(t.size())) + t; }
    void Frame(quint8 type, const QByteArray &payload) { sock.write(U32(quint32(payload.size() + 1)) + char(type) + payload); sock.flush(); }
    void Hello()
    {
        Frame(1, U16(1) + managerId + Text("Larkdex1") + U16(0) + char(1) + profileId + Text("Larkdex2:raw") + Text("a"));
    }
    void Begin(quint32 id, const QByteArray &to, const QByteArray &desc, quint64 size)
    {
        Frame(2, U32(id) + profileId + to + Text(desc) + U64(size));
    }
    // The target profile id: the one the real node announced in its hello.
    QByteArray ReadHelloProfileId()
    {
        QByteArray in;
        const bool whole = QTest::qWaitFor([&] {
            in += sock.readAll();
            return in.size() >= 5 && in.size() >= 4 + qsizetype(qFromBigEndian<quint32>(in.constData()));
        }, 5000);
        if (!whole)
            return {};
        // length, type, version, manager id, text, port, count, first profile id
        int pos = 5 + 2 + 16;
        const int textLen = qFromBigEndian<quint16>(in.constData() + pos);
        pos += 2 + textLen + 2 + 1;
        return in.mid(pos, 16);
    }
    bool WaitClosed(int ms)
    {
        return QTest::qWaitFor([this] { return sock.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    QSslSocket sock;
    QByteArray managerId = QByteArray(16, 'r');
    QByteArray profileId = QByteArray(16, 'p');
};

// Files a link left under its temporary folder, subfolders included (a running link's lock aside).
inline QStringList FilesLeftIn(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).fileName() != QLatin1String("lock"))
            out << f;
    }
    return out;
}
