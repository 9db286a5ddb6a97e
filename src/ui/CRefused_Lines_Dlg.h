#pragma once
// "Refused Lines": what the last import refused, one row each (where it
// stood, its text, why), opened from the "Show" link of the import status
// line, and written to a text file with "Export".

#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "messages/NumberImport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace velmo::ui {

class CRefused_Lines_Dlg : public QDialog {
    Q_OBJECT
public:
    CRefused_Lines_Dlg(const messages::ImportCounts &counts, app::CMessageService &messages,
                       app::CFileDialogService &files, QWidget *parent = nullptr);

    QTableWidget *Table() const { return m_table; }
    QLabel *Heading() const { return m_heading; }
    QPushButton *ExportButton() const { return m_export; }
    QPushButton *CloseButton() const { return m_close; }
    // "Export": asks for a file and writes one tab-separated line per row.
    void Export();

private:
    messages::ImportCounts m_counts;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    QLabel *m_heading = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace velmo::ui
