#include "ui/CRefused_Lines_Dlg.h"

#include "storage/CStdioFileEx.h"
#include "ui/LayoutSpacing.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmo::ui {

CRefused_Lines_Dlg::CRefused_Lines_Dlg(const messages::ImportCounts &counts, app::CMessageService &messages,
                                       app::CFileDialogService &files, QWidget *parent)
    : QDialog(parent), m_counts(counts), m_messages(messages), m_files(files)
{
    setObjectName(QStringLiteral("CRefused_Lines_Dlg"));
    setWindowTitle(QStringLiteral("Refused Lines"));
    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(messages::RefusedHeadingText(counts), this);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    m_table = new QTableWidget(int(counts.refused.size()), 3, this);
    m_table->setObjectName(QStringLiteral("refusedLines"));
    m_table->setHorizontalHeaderLabels({messages::RefusedPlaceHeading(counts), QStringLiteral("Text"),
                                        QStringLiteral("Reason")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < counts.refused.size(); ++row) {
        const messages::RefusedLine &line = counts.refused[row];
        auto *place = new QTableWidgetItem(QString::number(line.line));
        place->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 0, place);
        m_table->setItem(row, 1, new QTableWidgetItem(line.text));
        m_table->setItem(row, 2, new QTableWidgetItem(messages::RefusalReasonText(line.reason)));
    }
    m_table->setColumnWidth(0, 70);
    m_table->setColumnWidth(1, 220);
    layout->addWidget(m_table, 1);

    auto *row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(this));
    m_export = new QPushButton(QStringLiteral("Export..."), this);
    m_export->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setDefault(true);
    row->addWidget(m_export);
    row->addStretch(1);
    row->addWidget(m_close);
    layout->addLayout(row);
    connect(m_export, &QPushButton::clicked, this, &CRefused_Lines_Dlg::Export);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 420);
}

void CRefused_Lines_Dlg::Export()
{
    QString path = m_files.SaveFileName(QStringLiteral("Export Refused Lines"), QString(),
                                        QStringLiteral("Text Files(*.txt)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".txt");
    storage::CStdioFileEx file;
    const bool written = file.Open(path, storage::CStdioFileEx::modeWrite | storage::CStdioFileEx::modeCreate
                                             | storage::CStdioFileEx::typeUnicode)
        && file.WriteString(messages::RefusedLinesText(m_counts)) && file.Close();
    m_messages.Inform(written ? QStringLiteral("The refused lines have been exported.")
                              : QStringLiteral("Error in file.\n\nOR\n\nThere is not enough space on the disk."));
}

} // namespace velmo::ui
