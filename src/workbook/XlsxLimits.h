#pragma once
// The bounds an .xlsx is read within: what a part may unpack to, what its
// shared texts may take in memory, and the sizes the XML is read in.

#include <QtGlobal>

namespace velmo::workbook {

constexpr qint64 kMaxPartSize = qint64(1) << 30; // 1 GiB
// What the shared texts of a workbook may take in memory, entries and their
// characters: a small part of empty entries would otherwise cost gigabytes.
constexpr qint64 kMaxKeptBytes = qint64(1) << 30; // 1 GiB

// The bounds an .xlsx is read within. Tests and fuzzers shrink them to reach
// the guards and the buffer edges with small inputs.
struct XlsxLimits {
    qint64 partBytes = kMaxPartSize;   // what one part may unpack to
    qint64 keptBytes = kMaxKeptBytes;  // what the shared texts may take in memory
    qint64 chunkBytes = 256 * 1024;    // what the XML scanner unpacks at a time
    qint64 textPiece = 64 * 1024;      // long character data is handed out in pieces of about this
};

} // namespace velmo::workbook
