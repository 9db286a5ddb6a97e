#pragma once
// What the velmo-cli commands share: their exit statuses and how they print.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace velmo::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the input could not be read or the output not written
constexpr int kExitUsage = 2;

// Text as UTF-8, flushed at once.
inline void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// "velmo-cli: <text>" on the error stream; kExitFailed.
inline int Fail(const QString &text)
{
    Print(stderr, QStringLiteral("velmo-cli: %1\n").arg(text));
    return kExitFailed;
}

} // namespace velmo::cli
