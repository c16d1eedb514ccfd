#include "PasswordInput.h"

#include <termios.h>
#include <unistd.h>

namespace centre::cli {
namespace {

// One line of `in` without its ending; nothing at end of input or when it
// is longer than a password may be.
std::optional<QByteArray> ReadLine(std::FILE* in) {
    QByteArray line;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        // Room for the longest password and a CR: reading stops past that.
        if (line.size() > kMaxPasswordLength) {
            return std::nullopt;
        }
        line.append(static_cast<char>(c));
    }
    if (c == EOF && line.isEmpty()) {
        return std::nullopt;
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.size() > kMaxPasswordLength) {
        return std::nullopt;
    }
    return line;
}

// Asks with `prompt` and reads one line with the terminal's echo off.
std::optional<QByteArray> AskHidden(std::FILE* in, std::FILE* prompts, const QString& prompt) {
    std::fprintf(prompts, "%s", qPrintable(prompt));
    std::fflush(prompts);
    const int fd = ::fileno(in);
    termios before{};
    const bool canHide = ::tcgetattr(fd, &before) == 0;
    if (canHide) {
        termios hidden = before;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    auto line = ReadLine(in);
    if (canHide) {
        ::tcsetattr(fd, TCSAFLUSH, &before);
    }
    return line;
}

} // namespace

PasswordAnswer ReadNewPassword(const QString& forWhom, std::FILE* in, std::FILE* prompts) {
    std::optional<QByteArray> password;
    if (::isatty(::fileno(in)) != 0) {
        password = AskHidden(in, prompts, QStringLiteral("Password for %1: ").arg(forWhom));
        const auto again = AskHidden(in, prompts, QStringLiteral("The same again: "));
        if (password && again && *password != *again) {
            return {{}, QStringLiteral("the two passwords differ; nothing was changed")};
        }
    } else {
        password = ReadLine(in);
    }
    if (!password) {
        return {{},
                QStringLiteral("no password given (one line on standard input, at most %1 "
                               "bytes)")
                    .arg(kMaxPasswordLength)};
    }
    if (password->size() < kMinPasswordLength) {
        return {{},
                QStringLiteral("a password has at least %1 characters").arg(kMinPasswordLength)};
    }
    return {*password, {}};
}

} // namespace centre::cli
