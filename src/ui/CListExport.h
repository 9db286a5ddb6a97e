#pragma once
// "Export": writes the recipient-message list to an .xls or .xlsx workbook,
// through the writer of records/ListExport.h that velmo-cli uses too.

#include "messages/RecipientList.h"
#include "records/ListExport.h"
#include "ui/ListContext.h"
#include "workbook/WorkbookWriter.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmo::ui {

inline const char *const kListExportedText = "Phone Number and Message List has been exported successfully.";
inline const char *const kXlsCapacityText =
    "Number of rows in table is greater than the capacity of MS Excel worksheet so remaining rows convert in new "
    "worksheet of same MS Excel File.\n\nAre you sure you want to continue?";
inline const char *const kXlsFilter = "Excel(97-2003) Files(*.xls)";
inline const char *const kXlsxFilter = "Excel Files(*.xlsx)";

// The format rules and the writer live in the logic; the window names them as before.
using records::ExportFormat;
using records::ExportFormatOf;
using records::ExtensionOf;
using records::WithExportExtension;
using records::WriteRecipientRows;

// Checks shared by every export after the save dialog.
// A name that got its extension only after the dialog may hit another
// existing file, which must not be replaced unasked: true to go on.
bool ConfirmReplaceExtended(const QString &chosen, const QString &path, app::CMessageService &messages);
// An existing target must open for writing; otherwise the system's text for
// the error is shown and false returned. Nothing in the file changes.
bool ExportTargetWritable(const QString &path, app::CMessageService &messages);

// The command, on the list of the context.
class CListExport {
public:
    explicit CListExport(const CListContext &ctx);
    CListExport(const CListExport &) = delete;
    CListExport &operator=(const CListExport &) = delete;

    // Asks for the file, checks it, writes on a worker while the window is
    // disabled and ends with the completion dialog. Returns whether a file
    // was written.
    bool Run();

    // What follows a written file: ShowExportDone over the context's window.
    std::function<void(const QString &text, const QString &path)> showDone;

private:
    // The path to write, or empty when the user cancelled or refused.
    QString ChooseTarget(ExportFormat &format);

    CListContext m_ctx;
};

// The main window's "Export".
void ExportRecipientList(const CListContext &ctx);

} // namespace velmo::ui
