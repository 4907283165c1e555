/*
 * Derives the LAN share key from a password with PBKDF2-HMAC-SHA256 through OpenSSL, and wraps an
 * OpenSSL digest context for SHA-256 over data fed in pieces. Both throw std::runtime_error when
 * OpenSSL fails.
 */
#include "platform/LanCrypto.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace lancrypto {

QByteArray DeriveShareKey(const QString &password)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray salt(KeySalt);
    QByteArray key(KeyBytes, '\0');
    // The same password, salt and count give the same 32 bytes on every instance, which is what
    // lets two instances agree on the key.
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), KeyIterations, EVP_sha256(), KeyBytes,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw std::runtime_error("The LAN share key could not be derived.");
    return key;
}

struct Sha256::Impl {
    EVP_MD_CTX *ctx = nullptr;
};

Sha256::Sha256() : d(std::make_unique<Impl>())
{
    d->ctx = EVP_MD_CTX_new();
    if (!d->ctx || EVP_DigestInit_ex(d->ctx, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
}

Sha256::~Sha256() { EVP_MD_CTX_free(d->ctx); }

void Sha256::Add(const char *data, qsizetype size)
{
    if (size > 0)
        EVP_DigestUpdate(d->ctx, data, size_t(size));
}

QByteArray Sha256::Result()
{
    QByteArray out(32, '\0');
    unsigned int n = 0;
    EVP_DigestFinal_ex(d->ctx, reinterpret_cast<unsigned char *>(out.data()), &n);
    // Re-initialised after finishing, so the object can start the next sum; Result on an object
    // that was given no data gives the digest of no bytes.
    EVP_DigestInit_ex(d->ctx, EVP_sha256(), nullptr);
    return out;
}

}   // namespace lancrypto
