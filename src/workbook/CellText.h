#pragma once
// How cell values become the texts the importers see. Both readers use these,
// so a cell reads the same whichever format it came from.

#include <QString>
#include <QStringView>

namespace velmo::workbook {

// A whole number below 2^53 becomes its digits without exponent or ".0" (every
// digit of a 15-digit phone number survives); any other number becomes the
// text a spreadsheet shows for it, 15 significant digits
// ("1.23456789012346E+19", "0.1"), never digits the double does not hold.
QString NumberCellText(double value);

// "TRUE" / "FALSE".
QString BoolCellText(bool value);

// The text of a BIFF error code ("#N/A", "#DIV/0!", ...); unknown codes give "#N/A".
QString BiffErrorText(unsigned code);

// Office Open XML strings carry characters XML cannot hold as "_xHHHH_";
// this turns them back into characters ("_x005F_" is a literal "_").
QString DecodeOoxmlEscapes(QStringView text);
// What a writer must escape itself before handing a text to a library that
// escapes the rest: a literal "_x" followed by four hex digits and "_" would
// be read as an escape, so its underscore becomes "_x005F_"; U+0000, which a
// C string cannot carry, becomes "_x0000_".
QString EscapeForOoxml(const QString &text);

} // namespace velmo::workbook
