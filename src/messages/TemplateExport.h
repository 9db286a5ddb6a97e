#pragma once
// "Export Templates": the template list, top row first, as an .xls or .xlsx
// table "Template Message", a text report or an HTML page. The same code
// serves the window and velmo-cli.

#include "storage/StoreExport.h"

#include <QString>
#include <QStringList>

namespace velmo::messages {

// The text report's and the page's layouts.
QString TemplatesTextReport(const QStringList &rows);
QString TemplatesHtmlPage(const QStringList &rows);

// Writes the file in place of `path` (a failed write leaves an older file as
// it was). False with *error: the user's text for a failed write.
bool ExportTemplates(const QString &path, storage::StoreExportFormat format, const QStringList &rows,
                     QString *error);

} // namespace velmo::messages
