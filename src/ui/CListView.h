#pragma once
// The program's list view over a table model: whole rows selected, grid
// lines, several rows at a time. Rows share one fixed height and columns keep
// the widths they are given, so a list of a million rows costs no more to show
// than a short one: nothing is measured per row.

#include <QTableView>
#include <vector>

namespace velmo::ui {

class CListView : public QTableView {
    Q_OBJECT
public:
    explicit CListView(QWidget *parent = nullptr);

    // Selected rows, ascending. Read from the selection ranges, not per index.
    std::vector<int> SelectedRows() const;
    bool HasSelectedRows() const;
    void SelectRow(int row);

    // When on, gaining the focus with no row selected selects row 0, so the
    // keyboard works at once.
    void SetSelectFirstRowOnFocus(bool on) { m_selectFirstOnFocus = on; }

Q_SIGNALS:
    void DeleteKeyPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_selectFirstOnFocus = false;
};

} // namespace velmo::ui
