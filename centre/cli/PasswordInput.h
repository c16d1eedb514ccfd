#pragma once
// A password from standard input: on a terminal it is asked for twice with
// the echo off (the prompts on standard error), otherwise it is the first
// line read (a script pipes it in). The line's ending is not part of it.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <optional>

namespace centre::cli {

inline constexpr qsizetype kMinPasswordLength = 8;
inline constexpr qsizetype kMaxPasswordLength = 1024;

struct PasswordAnswer {
    QByteArray password; // empty when refused
    QString problem;     // why it was refused
};

PasswordAnswer ReadNewPassword(const QString& forWhom, std::FILE* in, std::FILE* prompts);

} // namespace centre::cli
