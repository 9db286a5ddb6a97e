#pragma once
// "Select Excel Sheet To Open": the sheet of a workbook and the columns of it
// whose cells are taken as phone numbers. Choosing a sheet reads its header
// row (on a worker, the dialog disabled meanwhile) to name the columns.

#include "app/MessageService.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <atomic>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace velmo::ui {

inline const char *const kNoColumnText = "There is no column.\n\nOR\n\nNo column is selected.";
inline const char *const kNoColumnSelectedText = "No column is selected.";

class CSelect_Excel_Sheet_Dlg : public QDialog {
    Q_OBJECT
public:
    CSelect_Excel_Sheet_Dlg(const QString &path, const QStringList &sheets, app::CMessageService &messages,
                            QWidget *parent = nullptr);

    // The chosen sheet (0-based), -1 when none.
    int ChosenSheet() const;
    // The checked columns (0-based within the sheet's used range), left to right.
    QList<int> ChosenColumns() const;

    QListWidget *SheetList() const { return m_sheets; }
    QListWidget *ColumnList() const { return m_columns; }
    QCheckBox *SelectAllBox() const { return m_selectAll; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnSheetChosen(int sheet);
    void OnSelectAll(bool checked);
    void OnColumnChecked();
    void OnOk();

    QString m_path;
    app::CMessageService &m_messages;
    QListWidget *m_sheets = nullptr;
    QListWidget *m_columns = nullptr;
    QCheckBox *m_selectAll = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Reads the sheet names of `path` on a worker (`window` disabled, `busy` set
// meanwhile), then lets the user choose a sheet and its columns. False when
// the workbook could not be read (its message shown) or the user cancelled.
bool ChooseSheetColumns(const QString &path, QWidget *window, std::atomic<bool> *busy,
                        app::CMessageService &messages, int *sheet, QList<int> *columns);

} // namespace velmo::ui
