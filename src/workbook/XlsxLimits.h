#pragma once
// The bounds an .xlsx is read within: what a part may unpack to and how far
// beyond its packed size, what its shared texts may take in memory, and the
// sizes the XML is read in.

#include <QtGlobal>

namespace velmo::workbook {

constexpr qint64 kMaxPartSize = qint64(1) << 30; // 1 GiB
// What the shared texts of a workbook may take in memory, entries and their
// characters: a small part of empty entries would otherwise cost gigabytes.
constexpr qint64 kMaxKeptBytes = qint64(1) << 30; // 1 GiB
// A part that has unpacked past kInflationGraceBytes to more than
// kMaxInflationRatio times the packed bytes it took is refused at once: a zip
// bomb (1.5 MB of repeated <si/> that would unpack to 1 GiB) is stopped after
// a few MiB instead of after the 1 GiB. Deflate reaches about 1030 to 1 on
// pure repetition; the rows of a real sheet differ at least in their cell
// references, which keeps them far below (lists of 200,000 rows written by
// openpyxl, numbers or texts, all alike or all different: 8 to 19 to 1).
// Apache POI refuses 100 to 1 past 100 KiB by default; this bound leaves real
// workbooks more room and still stops a 1.5 MB file at 6 MiB of XML.
constexpr qint64 kMaxInflationRatio = 250;
constexpr qint64 kInflationGraceBytes = qint64(4) << 20; // 4 MiB

// The bounds an .xlsx is read within. Tests and fuzzers shrink them to reach
// the guards and the buffer edges with small inputs.
struct XlsxLimits {
    qint64 partBytes = kMaxPartSize;   // what one part may unpack to
    qint64 keptBytes = kMaxKeptBytes;  // what the shared texts may take in memory
    qint64 inflationRatio = kMaxInflationRatio;  // unpacked / packed bytes a part may reach...
    qint64 inflationGrace = kInflationGraceBytes; // ...once it has unpacked this much
    qint64 chunkBytes = 256 * 1024;    // what the XML scanner unpacks at a time
    qint64 textPiece = 64 * 1024;      // long character data is handed out in pieces of about this
};

} // namespace velmo::workbook
