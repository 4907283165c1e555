#pragma once
// The key of LAN sharing and the checksum of every stream it carries.
//
// The pre-shared key of the TLS sessions is PBKDF2-HMAC-SHA256 of the share password
// (its UTF-8 bytes) with a fixed salt and iteration count, so that every instance holding
// the same password derives the same key without the password ever being sent.

#include <QByteArray>
#include <QString>
#include <memory>

namespace lancrypto {

inline constexpr const char *KeySalt = "Larkdex Desk LAN share key 1";
inline constexpr int KeyIterations = 600000;
inline constexpr int KeyBytes = 32;

// Slow on purpose (a few hundred milliseconds): run it away from the user-interface thread.
QByteArray DeriveShareKey(const QString &password);

// SHA-256 over data given in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void Add(const char *data, qsizetype size);
    void Add(const QByteArray &data) { Add(data.constData(), data.size()); }
    QByteArray Result();   // 32 bytes; the object starts over afterwards

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}   // namespace lancrypto
