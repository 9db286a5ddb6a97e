/*
 * Paints a check box centred in one header section and flips it on a left click there, emitting
 * CheckToggled with the new state. Every other section, and every other press, is painted and
 * handled by QHeaderView as usual. SetChecked only stores the state and repaints, so an owner can
 * keep the box in step with its rows without getting its own signal back.
 */
#include "ui/CCheckHeaderView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace velmo::ui {

CCheckHeaderView::CCheckHeaderView(int checkSection, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_section(checkSection)
{
    setSectionsClickable(true);
    // With highlighting off, selecting cells or rows does not draw the check section as
    // highlighted.
    setHighlightSections(false);
}

void CCheckHeaderView::SetChecked(bool checked)
{
    // An unchanged state returns early, so a repeated call costs no repaint.
    if (m_checked == checked)
        return;
    m_checked = checked;
    viewport()->update();
}

QRect CCheckHeaderView::CheckBoxRect(const QRect &sectionRect) const
{
    // The box takes the style's indicator size, so it matches ordinary check boxes; moveCenter
    // then centres it on the section.
    const QSize box(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                    style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
    QRect placed(QPoint(0, 0), box);
    placed.moveCenter(sectionRect.center());
    return placed;
}

void CCheckHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base painting may leave pen, brush or clip changed; save and restore hand the box
    // drawing a clean painter.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_section)
        return;
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = CheckBoxRect(rect);
    option.state |= m_checked ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

void CCheckHeaderView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A left press on the check section toggles the box and is accepted, and the return keeps
    // QHeaderView from also treating it as a section press. Any other button or section goes to
    // the base handler.
    if (event->button() == Qt::LeftButton && logicalIndexAt(at) == m_section) {
        m_checked = !m_checked;
        viewport()->update();
        Q_EMIT CheckToggled(m_checked);
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

} // namespace velmo::ui
