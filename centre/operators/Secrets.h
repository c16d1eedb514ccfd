#pragma once
// Passwords, tokens and session ids, through libsodium alone: passwords
// hashed with Argon2id (crypto_pwhash_str), random secrets from its
// generator, a token kept only as its BLAKE2b digest (a token is 32 random
// bytes: a fast digest is as safe to keep as a slow one), and secrets
// compared in constant time.

#include <QByteArray>

#include <cstddef>
#include <stdexcept>

namespace operators {

// Argon2id's cost for a new password hash: 2 passes over 64 MiB
// (libsodium's "interactive" limits). On the two-core build host a login
// took 0.54 s when it was quiet and 0.9 s while builds ran beside it; 3
// passes took up to 1.1 s there (bench/LoginBench.cpp prints the figures),
// against the goal of a login within 1 s. A hash made with another cost
// still verifies, since the cost is written in the hash.
struct PasswordCost {
    unsigned long long opsLimit;
    std::size_t memLimit; // bytes
};
inline constexpr PasswordCost kPasswordCost{2, std::size_t{64} << 20};

class SecretsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoded Argon2id hash ("$argon2id$v=19$m=...,t=...,p=...$SALT$HASH")
// of `password`; throws SecretsError when libsodium cannot (out of memory).
QByteArray HashPassword(const QByteArray& password, PasswordCost cost = kPasswordCost);

// Whether `password` is the one `hash` was made from (false for a hash
// that is not a valid Argon2id hash).
bool PasswordMatches(const QByteArray& hash, const QByteArray& password);

// Whether `hash` is an encoded Argon2id hash that libsodium can verify.
bool IsArgon2idHash(const QByteArray& hash);

// 32 random bytes as 64 lowercase hexadecimal digits.
QByteArray RandomSecret();

// What is kept of a token or a session id: "$blake2b$" and the hex digest.
QByteArray SecretDigest(const QByteArray& secret);
bool IsSecretDigest(const QByteArray& digest);

// Compares in a time that depends only on the lengths.
bool SecretsEqual(const QByteArray& given, const QByteArray& expected);

} // namespace operators
