#pragma once
// Shared by the fuzz targets: the input goes to a file, the file is opened
// and every sheet is read, as an import would.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace velmo::fuzz {

// A file of this process for the current input ("xlsx" or "xls" in its name).
QString InputPath(const char *suffix);
bool WriteInput(const QString &path, const QByteArray &bytes);
// Opens the workbook and reads the range and rows of every sheet.
void ReadEverything(const QString &path);

} // namespace velmo::fuzz
