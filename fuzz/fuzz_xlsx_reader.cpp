// Any bytes as an .xlsx file: mostly exercises the zip handling.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = velmo::fuzz::InputPath("xlsx");
    if (velmo::fuzz::WriteInput(path, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        velmo::fuzz::ReadEverything(path, velmo::fuzz::KnobsFrom(data, size));
    return 0;
}
