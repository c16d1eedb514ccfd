#include "Secrets.h"

#include <sodium.h>

#include <array>

namespace operators {
namespace {

const QByteArray kDigestPrefix = "$blake2b$";
constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kDigestBytes = crypto_generichash_BYTES;

void StartSodium() {
    static const int started = sodium_init();
    if (started < 0) {
        throw SecretsError("libsodium could not start");
    }
}

QByteArray Hex(const unsigned char* bytes, std::size_t size) {
    QByteArray text(static_cast<qsizetype>(size * 2 + 1), '\0');
    sodium_bin2hex(text.data(), static_cast<std::size_t>(text.size()), bytes, size);
    text.chop(1);
    return text;
}

} // namespace

QByteArray HashPassword(const QByteArray& password, PasswordCost cost) {
    StartSodium();
    std::array<char, crypto_pwhash_argon2id_STRBYTES> hash{};
    if (crypto_pwhash_argon2id_str(hash.data(), password.constData(),
                                   static_cast<unsigned long long>(password.size()), cost.opsLimit,
                                   cost.memLimit) != 0) {
        throw SecretsError("not enough memory to hash the password");
    }
    return QByteArray(hash.data());
}

bool PasswordMatches(const QByteArray& hash, const QByteArray& password) {
    StartSodium();
    if (!IsArgon2idHash(hash)) {
        return false;
    }
    return crypto_pwhash_argon2id_str_verify(hash.constData(), password.constData(),
                                             static_cast<unsigned long long>(password.size())) == 0;
}

bool IsArgon2idHash(const QByteArray& hash) {
    StartSodium();
    if (!hash.startsWith(crypto_pwhash_argon2id_STRPREFIX) ||
        hash.size() >= static_cast<qsizetype>(crypto_pwhash_argon2id_STRBYTES)) {
        return false;
    }
    // -1: libsodium cannot read it; 0 or 1: a hash it can verify.
    return crypto_pwhash_argon2id_str_needs_rehash(hash.constData(), kPasswordCost.opsLimit,
                                                   kPasswordCost.memLimit) != -1;
}

QByteArray RandomSecret() {
    StartSodium();
    std::array<unsigned char, kSecretBytes> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    const QByteArray text = Hex(bytes.data(), bytes.size());
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

QByteArray SecretDigest(const QByteArray& secret) {
    StartSodium();
    std::array<unsigned char, kDigestBytes> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(secret.constData()),
                       static_cast<unsigned long long>(secret.size()), nullptr, 0);
    return kDigestPrefix + Hex(digest.data(), digest.size());
}

bool IsSecretDigest(const QByteArray& digest) {
    if (!digest.startsWith(kDigestPrefix) ||
        digest.size() != kDigestPrefix.size() + static_cast<qsizetype>(kDigestBytes * 2)) {
        return false;
    }
    for (const char c : digest.mid(kDigestPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool SecretsEqual(const QByteArray& given, const QByteArray& expected) {
    StartSodium();
    return given.size() == expected.size() &&
           sodium_memcmp(given.constData(), expected.constData(),
                         static_cast<std::size_t>(given.size())) == 0;
}

} // namespace operators
