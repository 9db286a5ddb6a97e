#pragma once
// The save dialog of the store exports (templates, exclusion numbers): the
// formats offered, the extension of the chosen one added when the name lacks
// it, and the capacity question of .xls for long lists.

#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "storage/StoreExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class QWidget;

namespace velmo::ui {

// The path to write with its format, or an empty path when the user
// cancelled or answered No.
QString ChooseStoreExportTarget(app::CFileDialogService &files, app::CMessageService &messages,
                                const QList<storage::StoreExportFormat> &formats, qsizetype rows,
                                storage::StoreExportFormat *format);

struct CStoreExportWindow {
    QWidget *window;          // disabled while the file is written
    std::atomic<bool> *busy;  // set meanwhile
    app::CFileDialogService &files;
    app::CMessageService &messages;
};
using StoreExportWriter =
    std::function<bool(const QString &path, storage::StoreExportFormat format, const QStringList &rows, QString *error)>;

// The whole export command after its own checks: the save dialog, the
// writing on a worker with the wait window, then the error or the export
// completion dialog with `doneText`.
void RunStoreExport(const CStoreExportWindow &from, const QList<storage::StoreExportFormat> &formats,
                    const QStringList &rows, const StoreExportWriter &write, const QString &doneText);

} // namespace velmo::ui
