#pragma once
// What every velmo-cli command shares: its exit statuses and UTF-8 output.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace velmo::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Writes `text` as UTF-8 and flushes, so output and errors keep their order.
inline void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace velmo::cli
