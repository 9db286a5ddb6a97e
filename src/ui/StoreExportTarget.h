#pragma once
// The save dialog of the store exports (templates, exclusion numbers): the
// formats offered, the extension of the chosen one added when the name lacks
// it, and the capacity question of .xls for long lists.

#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "records/StoreExport.h"

#include <QList>
#include <QString>

namespace velmo::ui {

// The path to write with its format, or an empty path when the user
// cancelled or answered No.
QString ChooseStoreExportTarget(app::CFileDialogService &files, app::CMessageService &messages,
                                const QList<records::StoreExportFormat> &formats, qsizetype rows,
                                records::StoreExportFormat *format);

} // namespace velmo::ui
