/*
 * A table view set up for whole-row, multi-row selection with no in-place editing and fixed row
 * heights. It adds row-level helpers for callers and turns a bare Delete key into the
 * DeleteKeyPressed signal, leaving every other key to QTableView. It can optionally select row 0
 * when it gains focus.
 */
#include "ui/CListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace velmo::ui {

CListView::CListView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are walked with the arrow keys; Tab leaves the list (a table's Tab
    // goes round its cells for ever, and a keyboard user never got out).
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height is the font height plus 6 pixels and is set once; for example, a 16-pixel font
    // gives 22-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // Interactive resizing with no last-section stretch keeps each column at the width it was
    // given.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
}

std::vector<int> CListView::SelectedRows() const
{
    std::vector<int> rows;
    // With no model attached there is no selection model, so an empty list is returned.
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    // Ranges can overlap (one per column when selected cell-wise) and come in
    // the order they were made.
    std::sort(rows.begin(), rows.end());
    // Sorting and then removing adjacent duplicates merges overlapping ranges; for example, 3..5
    // and 4..6 give 3, 4, 5, 6.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool CListView::HasSelectedRows() const
{
    return selectionModel() && selectionModel()->hasSelection();
}

void CListView::SelectRow(int row)
{
    // A missing model or an out-of-range row is silently ignored.
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    // The whole selection is replaced by this row, and the row becomes current so that arrow keys
    // continue from it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CListView::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Delete is taken and accepted; Shift+Delete and other combinations still reach
    // QTableView.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT DeleteKeyPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CListView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // The base handler runs first, and an existing selection survives the refocus because row 0 is
    // chosen only when nothing is selected.
    if (m_selectFirstOnFocus && model() && model()->rowCount() > 0 && !HasSelectedRows())
        SelectRow(0);
}

} // namespace velmo::ui
