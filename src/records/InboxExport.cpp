/*
 * Writes inbox messages, in the order of the given ids, as an Xls or Xlsx table through the
 * workbook writers, or as an HTML table or text report through RewriteTextFile. Both paths pull
 * messages from CPager, which loads up to kPage messages from the store at a time and hands them
 * out one by one. Each message becomes five cells from InboxRowCells, whose status cell joins
 * completeness and opt-out text. The result counts the rows written and carries the error of a
 * failed write.
 */
#include "records/InboxExport.h"

#include "storage/CStdioFileEx.h"
#include "storage/StoreFile.h"
#include "workbook/WorkbookWriter.h"

namespace velmo::records {
namespace {

// Ids per store load; 10000 ids take three loads: 4096, 4096 and 1808.
constexpr std::size_t kPage = 4096;

// Pages of messages in `ids` order, one at a time.
class CPager {
public:
    CPager(CInboxStore &store, const std::vector<qint64> &ids) : m_store(store), m_ids(ids) {}
    // The returned pointer points into m_page and is only good until the call that loads the next
    // page. A load that returns nothing is passed over by trying the next id range, and nullptr
    // means the ids are used up.
    const InboxMessage *Next()
    {
        if (m_at >= m_page.size()) {
            if (m_next >= m_ids.size())
                return nullptr;
            const std::size_t end = std::min(m_ids.size(), m_next + kPage);
            QString error;
            m_page = m_store.Load(std::vector<qint64>(m_ids.begin() + qsizetype(m_next), m_ids.begin() + qsizetype(end)), &error);
            m_next = end;
            m_at = 0;
            if (m_page.empty())
                return Next();
        }
        return &m_page[m_at++];
    }

private:
    CInboxStore &m_store;
    // Held by reference, so the ids vector must outlive the pager.
    const std::vector<qint64> &m_ids;
    std::vector<InboxMessage> m_page;
    std::size_t m_at = 0;
    std::size_t m_next = 0;
};

} // namespace

QString InboxStatusText(const InboxMessage &message, const QDateTime &now, int incompleteAfterMinutes)
{
    QStringList parts;
    // Parts that come out empty are left out, so the cell is "A; B" with both, one part alone with
    // no separator, or empty.
    const QString completeness = CompletenessText(message, message.CompletenessAt(now, incompleteAfterMinutes));
    if (!completeness.isEmpty())
        parts << completeness;
    const QString change = OptOutChangeText(message.optOut);
    if (!change.isEmpty())
        parts << change;
    return parts.join(QStringLiteral("; "));
}

QStringList InboxColumnNames()
{
    return {QStringLiteral("Sender"), QStringLiteral("Time Sent"), QStringLiteral("Device"), QStringLiteral("Message"),
            QStringLiteral("Status")};
}

QStringList InboxRowCells(const InboxMessage &message, const QDateTime &now, int incompleteAfterMinutes)
{
    return {message.sender, SentAtText(message.sentAt), message.device, message.text,
            InboxStatusText(message, now, incompleteAfterMinutes)};
}

InboxExportResult ExportInbox(const QString &path, storage::StoreExportFormat format, CInboxStore &store,
                              const std::vector<qint64> &ids, const QDateTime &now)
{
    InboxExportResult result;
    // The threshold is read once, so every row is judged by the same setting and the same now.
    const int incompleteAfter = store.ReadSettings().incompleteAfterMinutes;
    CPager pager(store, ids);
    const QStringList names = InboxColumnNames();
    if (format == storage::StoreExportFormat::Xls || format == storage::StoreExportFormat::Xlsx) {
        // The writers pull rows until this returns false, which happens when the pager runs out.
        const workbook::RowSource source = [&](QStringList &row) {
            const InboxMessage *message = pager.Next();
            if (!message)
                return false;
            row = InboxRowCells(*message, now, incompleteAfter);
            return true;
        };
        std::vector<workbook::Column> columns;
        // Only the Message column is memo; every other column, including Sender, is plain text.
        for (const QString &name : names)
            columns.push_back({name, name == QLatin1String("Message") ? workbook::ColumnType::Memo
                                                                       : workbook::ColumnType::Text});
        // Numbers stay text: a leading "+" or "0" is part of them.
        const workbook::WriteResult written = format == storage::StoreExportFormat::Xls
            ? workbook::WriteXlsTable(path, columns, source)
            : workbook::WriteXlsxTable(path, names, source, -1);
        result.ok = written.ok;
        // The row count comes from the writer, not from the pager.
        result.rows = written.rowsWritten;
        result.error = written.error;
        return result;
    }
    // Any format other than Xls or Xlsx comes here: Html gives a table and every other format
    // gives the text report.
    const bool html = format == storage::StoreExportFormat::Html;
    QString why;
    // Unicode text (UTF-16 with its mark): replies carry any script and emoji.
    result.ok = storage::RewriteTextFile(path, true, [&](storage::CStdioFileEx &file) {
        QString head;
        if (html) {
            head = QStringLiteral("<html><head><title>Velmo - Inbox</title></head><body>\r\n"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\r\n<tr>");
            for (const QString &name : names)
                head += QStringLiteral("<th>%1</th>").arg(storage::HtmlText(name));
            head += QStringLiteral("</tr>\r\n");
        } else {
            head = storage::RuleLine() + QStringLiteral("\r\n\t\t\t\t[ Velmo - Inbox ]\r\n\r\n") + storage::RuleLine()
                + QStringLiteral("\r\n\r\n");
        }
        // If the header cannot be written, no rows follow and the lambda reports failure.
        if (!file.WriteString(head))
            return false;
        while (const InboxMessage *message = pager.Next()) {
            const QStringList cells = InboxRowCells(*message, now, incompleteAfter);
            QString line;
            if (html) {
                line = QStringLiteral("<tr>");
                for (const QString &cell : cells)
                    line += QStringLiteral("<td>%1</td>").arg(storage::HtmlText(cell));
                line += QStringLiteral("</tr>\r\n");
            } else {
                // One text block a message: sender, time and device first, a Status line only when
                // the status is not empty, and the message last with its line breaks turned into
                // CRLF.
                line = QStringLiteral("Sender : %1\r\nTime Sent : %2\r\nDevice : %3\r\n").arg(cells[0], cells[1], cells[2]);
                if (!cells[4].isEmpty())
                    line += QStringLiteral("Status : %1\r\n").arg(cells[4]);
                line += QStringLiteral("Message : %1\r\n\r\n").arg(QString(cells[3]).replace(QLatin1Char('\n'), QLatin1String("\r\n")));
            }
            if (!file.WriteString(line))
                return false;
            // Counts only rows whose text reached the file.
            ++result.rows;
        }
        // Only HTML needs a closing tag; the text report writes an empty string so both paths end
        // in one write.
        return file.WriteString(html ? QStringLiteral("</table></body></html>\r\n") : QString());
    }, &why);
    if (!result.ok)
        result.error = why.isEmpty() ? QString::fromLatin1(storage::kExportWriteFailedText) : why;
    return result;
}

} // namespace velmo::records
