#pragma once
// OLE2 compound files (the container of .xls) through libgsf. The glib
// headers stay inside OleFile.cpp.

#include "workbook/ByteSource.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmo::workbook::detail {

enum class OleContent {
    Workbook,    // a "Workbook" stream (BIFF8)
    OldWorkbook, // only a "Book" stream (BIFF5 and older)
    Encrypted,   // an encrypted .xlsx package inside a compound file
    Other,       // a compound file, but no workbook in it
    Damaged,     // not readable as a compound file
};

// The workbook stream of the compound file at `path`; nullptr with *content
// telling why not (and *reason for a file that cannot be opened at all).
std::unique_ptr<CByteSource> OpenOleWorkbook(const QString &path, OleContent *content, QString *reason);

// Writes a compound file at `path` holding one stream called `streamName`;
// `produce` gets a writer function (false when writing failed) and returns
// false to abandon. False with *error on failure; the file is then unusable.
using OleStreamWriter = std::function<bool(const char *data, qint64 size)>;
bool WriteOleFile(const QString &path, const char *streamName,
                  const std::function<bool(const OleStreamWriter &write)> &produce, QString *error);

} // namespace velmo::workbook::detail
