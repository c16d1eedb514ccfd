#pragma once
// The token every request to the panel must carry. It comes from a file
// (--token-file: its first line, blanks around it dropped; the file must not
// be open to every user of the machine, and holds at most kMaxTokenFileBytes)
// or is drawn from the system's random source at start.

#include <QString>

#include <stdexcept>

namespace panel {

inline constexpr qint64 kMaxTokenFileBytes = 4096;
inline constexpr int kMinTokenLength = 16;

class TokenFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws TokenFileError naming the file and why (never its contents).
QString ReadTokenFile(const QString& path);

// 32 random bytes as 64 hexadecimal digits.
QString GenerateToken();

// Compares in a time that depends only on the lengths.
bool TokensEqual(const QString& given, const QString& expected);

} // namespace panel
