// The input is the Workbook stream; it is wrapped in a valid compound file,
// so every mutation reaches the BIFF record reader.

#include "FuzzCommon.h"

#include "workbook/OleFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = velmo::fuzz::InputPath("xls");
    QString error;
    const bool written = velmo::workbook::detail::WriteOleFile(path, "Workbook", [&](const auto &write) {
        return write(reinterpret_cast<const char *>(data), qint64(size));
    }, &error);
    if (written)
        velmo::fuzz::ReadEverything(path, velmo::fuzz::KnobsFrom(data, size));
    return 0;
}
