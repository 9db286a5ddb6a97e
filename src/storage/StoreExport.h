#pragma once
// What the exports of the stores (templates, exclusion numbers) share: the
// four formats and their extensions, the rule line of the text layouts, and
// the one escaping of text put into an HTML page.

#include "workbook/WorkbookWriter.h"

#include <QString>
#include <optional>

namespace velmo::storage {

inline const char *const kExportWriteFailedText = "Error in file.\n\nOR\n\nThere is not enough space on the disk.";

enum class StoreExportFormat { Xls, Xlsx, Txt, Html };

QString ExtensionOf(StoreExportFormat format);
// The format a name asks for by its extension (any case).
std::optional<StoreExportFormat> StoreExportFormatOf(const QString &path);
// `path` with the extension of `format` appended unless it already has it.
QString WithStoreExtension(const QString &path, StoreExportFormat format);

// 132 "=".
QString RuleLine();

// Message text for an HTML page: "&", "<", ">" and '"' escaped first, so text
// stays text; then each line feed becomes "<br>" and each blank "&nbsp;".
QString HtmlText(const QString &text);

// A one-column table of `rows` under `header`, as .xls or .xlsx. With
// `numbers`, digit strings the spreadsheet keeps exactly become numbers.
workbook::WriteResult WriteOneColumnTable(const QString &path, StoreExportFormat format, const QString &header,
                                          const QStringList &rows, bool numbers);

} // namespace velmo::storage
