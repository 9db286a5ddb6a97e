#include "FuzzCommon.h"

#include "workbook/WorkbookReader.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace velmo::fuzz {

QString InputPath(const char *suffix)
{
    static QString path;
    path = QDir::temp().filePath(QStringLiteral("velmo-fuzz-%1.%2").arg(getpid()).arg(QLatin1String(suffix)));
    // libFuzzer ends with exit(): the file goes with the process.
    std::atexit([] { QFile::remove(path); });
    return path;
}

bool WriteInput(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void ReadEverything(const QString &path)
{
    QString error;
    auto reader = workbook::CWorkbookReader::Open(path, &error);
    if (!reader) {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return;
    }
    const int sheets = int(reader->SheetNames().size());
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const workbook::UsedRange range = reader->Range(sheet);
        long rows = 0;
        const bool ok = reader->ReadRows(sheet, [&](int row, const QStringList &cells) {
            // Rows come in order, inside the range, each as wide as the range.
            if (row < range.firstRow || row > range.lastRow || cells.size() != range.ColumnCount())
                __builtin_trap();
            ++rows;
            return true;
        }, &error);
        if (ok && rows != range.RowCount())
            __builtin_trap();
        if (!ok && error.isEmpty())
            __builtin_trap();
    }
}

} // namespace velmo::fuzz
