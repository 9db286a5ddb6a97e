/*
 * Lets the user pick one sheet of a workbook and some of its columns. ChooseSheetColumns reads the
 * sheet names on a worker thread, then runs the dialog. Selecting a sheet reads that sheet's
 * column names on a worker while the dialog is disabled, and fills a checkable list. "Select All"
 * and the items are kept in step without setting each other off. OK needs at least one checked
 * column, and the caller gets the sheet row and the checked column indices.
 */
#include "ui/CSelect_Excel_Sheet_Dlg.h"

#include "ui/DialogButtons.h"
#include "messages/WorkbookImport.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>

namespace velmo::ui {
CSelect_Excel_Sheet_Dlg::CSelect_Excel_Sheet_Dlg(const QString &path, const QStringList &sheets,
                                                 app::CMessageService &messages, QWidget *parent)
    : QDialog(parent), m_path(path), m_messages(messages)
{
    setObjectName(QStringLiteral("CSelect_Excel_Sheet_Dlg"));
    setWindowTitle(QStringLiteral("Select Excel Sheet To Open"));
    auto *grid = new QGridLayout(this);

    grid->addWidget(new QLabel(QStringLiteral("Sheets"), this), 0, 0);
    m_sheets = new QListWidget(this);
    m_sheets->addItems(sheets);
    grid->addWidget(m_sheets, 1, 0, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("Columns"), this), 0, 1);
    m_columns = new QListWidget(this);
    grid->addWidget(m_columns, 1, 1);
    m_selectAll = new QCheckBox(QStringLiteral("Select All"), this);
    grid->addWidget(m_selectAll, 2, 1);

    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    grid->addLayout(buttons.row, 3, 0, 1, 2);

    // A sheet counts as chosen once selected; the focus alone (which makes
    // the first row current) does not read anything.
    m_sheets->setSelectionMode(QAbstractItemView::SingleSelection);
    // A cleared selection gives -1, which empties the column list.
    connect(m_sheets, &QListWidget::itemSelectionChanged, this, [this] { OnSheetChosen(ChosenSheet()); });
    // `clicked`, not `toggled`: the box also follows the items, without acting.
    connect(m_selectAll, &QCheckBox::clicked, this, &CSelect_Excel_Sheet_Dlg::OnSelectAll);
    // Fires on check-state changes; bulk changes block it with a QSignalBlocker.
    connect(m_columns, &QListWidget::itemChanged, this, &CSelect_Excel_Sheet_Dlg::OnColumnChecked);
    connect(m_ok, &QPushButton::clicked, this, &CSelect_Excel_Sheet_Dlg::OnOk);
    resize(480, 340);
    // The first sheet is chosen when the dialog shows, so its columns are there at once.
    if (m_sheets->count() > 0)
        m_sheets->setCurrentRow(0);
}

// Row of the selected sheet, or -1 when none is selected.
int CSelect_Excel_Sheet_Dlg::ChosenSheet() const
{
    const QList<QListWidgetItem *> selected = m_sheets->selectedItems();
    return selected.isEmpty() ? -1 : m_sheets->row(selected.first());
}

// Indices of the checked items in list order: items 0 and 2 checked give {0, 2}.
QList<int> CSelect_Excel_Sheet_Dlg::ChosenColumns() const
{
    QList<int> columns;
    for (int i = 0; i < m_columns->count(); ++i)
        if (m_columns->item(i)->checkState() == Qt::Checked)
            columns << i;
    return columns;
}

void CSelect_Excel_Sheet_Dlg::OnSheetChosen(int sheet)
{
    {
        // Silenced so clearing the list does not run OnColumnChecked.
        const QSignalBlocker quiet(m_columns);
        m_columns->clear();
    }
    m_selectAll->setChecked(false);
    if (sheet < 0)
        return;

    QStringList names;
    QString error;
    // Disabled so no other sheet can be chosen while this one is read.
    setEnabled(false);
    {
        // Made after the dialog is disabled, so it is not disabled with it.
        CWaitWindow wait(this);
        wait.ShowWith(QString::fromLatin1(messages::kReadingSheetText));
        // Copied, so the worker's lambda captures the path by value.
        const QString path = m_path;
        RunOnWorker([&names, &error, path, sheet] { names = messages::ReadSheetColumns(path, sheet, &error); });
    }
    setEnabled(true);
    m_sheets->setFocus();
    // On a read error the column list stays empty.
    if (!error.isEmpty()) {
        ShowWorkbookError(m_messages, error);
        return;
    }
    const QSignalBlocker quiet(m_columns);
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, m_columns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Silenced so OnColumnChecked does not run once per item.
void CSelect_Excel_Sheet_Dlg::OnSelectAll(bool checked)
{
    const QSignalBlocker quiet(m_columns);
    for (int i = 0; i < m_columns->count(); ++i)
        m_columns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CSelect_Excel_Sheet_Dlg::OnColumnChecked()
{
    // Checked only when the list is not empty and every item is checked; 3 of 4 checked unchecks
    // the box. setChecked does not emit clicked, so OnSelectAll is not triggered.
    m_selectAll->setChecked(m_columns->count() > 0 && ChosenColumns().size() == m_columns->count());
}

// An empty sheet and no ticked column get different messages; either way the dialog stays open.
void CSelect_Excel_Sheet_Dlg::OnOk()
{
    if (m_columns->count() == 0) {
        m_messages.Inform(QString::fromLatin1(kNoColumnText));
        return;
    }
    if (ChosenColumns().isEmpty()) {
        m_messages.Inform(QString::fromLatin1(kNoColumnSelectedText));
        return;
    }
    accept();
}

// Writes *sheet and *columns only when it returns true. A read error or a cancelled dialog returns
// false.
bool ChooseSheetColumns(const QString &path, QWidget *window, std::atomic<bool> *busy,
                        app::CMessageService &messages, int *sheet, QList<int> *columns)
{
    messages::SheetOutline outline;
    {
        CWindowWork work(window, busy, QString::fromLatin1(messages::kReadingSheetText));
        RunOnWorker([&outline, path] { outline = messages::ReadSheetNames(path); });
    }
    if (!outline.error.isEmpty()) {
        messages.Inform(outline.error);
        return false;
    }
    CSelect_Excel_Sheet_Dlg dialog(path, outline.sheets, messages, window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *sheet = dialog.ChosenSheet();
    *columns = dialog.ChosenColumns();
    return true;
}

} // namespace velmo::ui
