#pragma once
// "Add or Paste numbers Manually": numbers typed or pasted one per line or
// separated by Tabs (as cells copied from a spreadsheet arrive), inserted at
// the top of the list with the composer text as their message.

#include "ui/ListContext.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmo::ui {

inline const char *const kNoItemToInsertText = "No item to insert in list.";

class CAdd_Paste_Numbers_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CAdd_Paste_Numbers_Dlg(const CListContext &ctx, QWidget *parent = nullptr);

    QPlainTextEdit *NumbersEdit() const { return m_numbers; }
    QLabel *TotalRowsLabel() const { return m_totalRows; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    // Rows added by OK.
    int Added() const { return m_added; }

private:
    void OnOk();
    void RefreshTotalRows();

    CListContext m_ctx;
    QPlainTextEdit *m_numbers = nullptr;
    QLabel *m_totalRows = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    int m_added = 0;
};

// The main window's "Add or Paste numbers Manually".
void AddOrPasteNumbers(const CListContext &ctx);

} // namespace velmo::ui
