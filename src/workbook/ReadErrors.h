#pragma once
// The sentences the readers give the user. One place, so both formats say the
// same thing about the same trouble.

#include <QString>

namespace velmo::workbook::detail {

QString CannotOpenText(const QString &path, const QString &reason);
QString NotWorkbookText(const QString &path);
QString DamagedText(const QString &path, const QString &detail = {});
QString PasswordText(const QString &path);
QString OldFormatText(const QString &path);
QString TooLargeText(const QString &path);
// A part that unpacks to more than `ratio` times its packed size.
QString InflatedText(const QString &path, const QString &part, qint64 ratio);
QString NoSuchSheetText(int sheet);

} // namespace velmo::workbook::detail
