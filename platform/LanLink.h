#pragma once
// LAN link between running instances: a manager that finds other managers on the local
// network and pairs with them, and app profiles that send each other streams.
//
// Discovery: a probe datagram goes to every target (by default the broadcast address of
// each network adapter that is up); a manager that hears it answers the prober with its
// manager text and its stream port. A peer's address is the datagram's source address.
// Pairing and every later byte: TLS 1.2 restricted to the ECDHE-PSK cipher suites, the key
// derived from the share password (LanCrypto.h); no certificates. A wrong password fails
// the handshake. After the handshake each side sends a hello with its profiles.
// Streams: begin (description, declared size), data frames, end (SHA-256); the receiver
// holds the stream in a temporary file, checks size and checksum, lets its profile check
// the contents, answers with an acknowledgement (or a refusal with its reason) and only
// then hands the stream to its profile. Handlers of received streams are called one at a
// time, never nested. The bytes of every stream being received or waiting for its handler
// are capped together at MaxStreamBytes.
// A session belongs to the manager that paired first: a second one claiming the same
// manager id is refused while the first is up (two managers pairing with each other at the
// same moment keep one of their two sessions). A peer that says goodbye, drops the
// connection or stays silent past the idle time-out is reported as shut down.
// Received streams are held in a folder of the run ("larkdex-lan-XXXXXX" in the temporary
// folder), locked while the run lasts; folders left by a run that was killed are removed
// when a manager is next enabled.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFile;
class QIODevice;
class TLanProfile;

struct TLanRemoteManager {
    QByteArray ManagerId;   // random, one per run of a manager
    QString ManagerText;
    QHostAddress Address;
    quint16 Port = 0;   // stream port
};

struct TLanRemoteProfile {
    QByteArray ManagerId;
    QByteArray ProfileId;
    QString ProfileText;
    QString ProfileGroup;
};

// A received stream, checked: declared and actual size agree, the checksum matches.
struct TLanResource {
    QString Hint;                   // the sender's description
    TLanRemoteProfile From;         // the profile that sent it, on the session it came over
    std::shared_ptr<QFile> Value;   // the stream's bytes, open for reading at the start
    qint64 Size = 0;
    // What the profile's check (OnCheckResource) made for the handler, kept with the resource,
    // and the bytes it holds on disk, counted with the stream's against the cap.
    std::shared_ptr<void> Checked;
    qint64 CheckedBytes = 0;
};

// End points, time-outs and limits (installation settings, see the README).
struct TLanOptions {
    QList<QPair<QHostAddress, quint16>> DiscoveryTargets;   // empty: broadcast addresses
    quint16 DiscoveryPort = 28340;                          // 0: any free port (tests)
    quint16 StreamPort = 0;                                 // 0: any free port
    int DiscoveryTimeoutMs = 3000;
    int HandshakeTimeoutMs = 10000;
    int IdleTimeoutMs = 30000;
    qint64 MaxStreamBytes = qint64(1024) << 20;
    int MaxHandshakes = 8;        // connections still handshaking at once; a new one takes
                                  // the place of the oldest
    int MaxPairedSessions = 16;   // other managers paired at once
    int MaxQueuedResources = 8;   // received streams waiting for their handler
    QString TempFolder;           // where received streams are held; empty: the system's
    QStringList Problems;         // settings that could not be read, in words

    static TLanOptions FromInstallSettings();
};

Q_DECLARE_METATYPE(TLanRemoteManager)
Q_DECLARE_METATYPE(TLanRemoteProfile)
Q_DECLARE_METATYPE(TLanResource)

class TLanManager : public QObject {
    Q_OBJECT
public:
    explicit TLanManager(QObject *parent = nullptr);
    ~TLanManager() override;   // says goodbye to every paired manager

    QString Text;          // manager text offered to others
    TLanOptions Options;   // read when the manager is enabled and at each discovery

    // Asked whenever the key is needed (enabling, each discovery); the handler puts the
    // share password into the argument.
    std::function<void(QString &password)> OnRequestManagerPassword;

    // Enabling asks the password and derives the key (in the background); the manager
    // listens once the key is there. An empty password leaves it disabled.
    void SetEnabled(bool on);
    bool Enabled() const;
    bool Listening() const;      // the key is there and the sockets are bound
    QString LastError() const;   // the last failure, in words

    void DiscoverManagers();   // ends with EndManagersDiscovery
    void PairManager(const TLanRemoteManager &manager);
    QList<TLanRemoteManager> PairedManagers() const;
    void UnPairManager(const TLanRemoteManager &manager);
    QList<TLanRemoteProfile> RemoteProfiles() const;

    quint16 BoundDiscoveryPort() const;
    quint16 BoundStreamPort() const;

signals:
    void EndManagersDiscovery(const QList<TLanRemoteManager> &managers);
    void EndProfilesDiscovery();
    void RemoteManagerShutdown(const TLanRemoteManager &manager);
    void PairingFailed(const TLanRemoteManager &manager, const QString &reason);
    // A session another manager opened was refused (it claimed the id of a manager paired
    // already, or too many are paired); said once per cause.
    void SessionRefused(const QString &reason);
    void ListeningChanged();

private:
    friend class TLanProfile;
    friend class LanSession;
    friend class LanServer;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TLanProfile : public QObject {
    Q_OBJECT
public:
    explicit TLanProfile(TLanManager &manager, QObject *parent = nullptr);
    ~TLanProfile() override;

    QString Text;
    QString Group;
    // Streams with another description are refused before any of their bytes is kept
    // (empty: every description is taken).
    QStringList AcceptedDescriptions;
    // Asked when a stream has arrived whole and intact, before it is acknowledged: an empty
    // answer takes it, any other text refuses it and goes back to the sender as the reason.
    // It must not wait for the user.
    std::function<QString(TLanResource &resource)> OnCheckResource;

    void SetEnabled(bool on);
    bool Enabled() const;

    // True when the profile's manager is paired and its session is up.
    bool Connect(const TLanRemoteProfile &profile);
    // Queues the whole stream (read from where it stands to its end); returns the
    // stream's number, or 0 when it cannot be sent (LastError says why). StreamSent
    // tells the outcome once the receiver has checked it.
    int SendStream(const TLanRemoteProfile &profile, const QString &description, std::unique_ptr<QIODevice> stream);
    QString LastError() const;

    QByteArray Id() const;

signals:
    void ResourceReceived(const TLanResource &resource);
    void StreamSent(int stream, bool ok, const QString &error);

private:
    friend class TLanManager;
    friend class LanSession;
    QPointer<TLanManager> manager;
    QByteArray id;
    bool enabled = false;
    QString lastError;
};
