#pragma once
// Shared by the fuzz targets: the input goes to a file, the file is opened
// and every sheet is read, as an import would.

#include "workbook/XlsxLimits.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace velmo::fuzz {

// A file of this process for the current input ("xlsx" or "xls" in its name).
QString InputPath(const char *suffix);
bool WriteInput(const QString &path, const QByteArray &bytes);
// How one input is read, taken from its last byte so that the seeds stay
// valid and the fuzzer can change it: where the sink stops reading (the
// emitter's stop-early paths), whether each sheet is read in two passes (as
// sheets too large to keep in memory are), and, for .xlsx, the scanner's
// chunk and text piece sizes (its buffer-boundary paths, which large inputs
// reach otherwise).
struct ReadKnobs {
    int stopAtRow = 0; // the sink returns false on this row of a sheet (1-based); 0 = never
    bool twoPasses = false;
    workbook::XlsxLimits limits;
};
ReadKnobs KnobsFrom(const uint8_t *data, size_t size);

// Opens the workbook and reads the range and rows of every sheet.
void ReadEverything(const QString &path, const ReadKnobs &knobs = {});

} // namespace velmo::fuzz
