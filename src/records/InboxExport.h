#pragma once
// The inbox written out, for its window and `velmo-cli inbox --export`: the
// four formats of the other stores (records/StoreExport.h), newest first,
// columns "Sender", "Time Sent", "Device", "Message", "Status". Rows are read
// from the store a page at a time, so a million messages never sit in memory.

#include "records/InboxStore.h"
#include "storage/StoreExport.h"

#include <QDateTime>
#include <QString>

namespace velmo::records {

inline const char *const kInboxExportedText = "Inbox has been exported successfully.";
inline const char *const kInboxEmptyText = "Inbox is empty.";

// The status cell of a message: its completeness, then its opt-out change.
QString InboxStatusText(const InboxMessage &message, const QDateTime &now, int incompleteAfterMinutes);
// The five cells of a row, in column order.
QStringList InboxRowCells(const InboxMessage &message, const QDateTime &now, int incompleteAfterMinutes);
QStringList InboxColumnNames();

struct InboxExportResult {
    bool ok = false;
    qint64 rows = 0;
    QString error;
};

// The messages of `ids` (as CInboxStore::MessageIds gives them) to `path`.
InboxExportResult ExportInbox(const QString &path, storage::StoreExportFormat format, CInboxStore &store,
                              const std::vector<qint64> &ids, const QDateTime &now);

} // namespace velmo::records
