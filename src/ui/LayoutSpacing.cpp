/*
 * Works out the style's gap between push buttons and gives it to layouts whose spacing is unset or
 * zero. GiveLayoutsSpacing reads the gap once from the window and applies it to every nested
 * layout.
 */
#include "ui/LayoutSpacing.h"

#include <QGridLayout>
#include <QLayout>
#include <QSizePolicy>
#include <QStyle>
#include <QWidget>

namespace velmo::ui {

int ButtonSpacing(const QWidget *widget)
{
    const QStyle *style = widget->style();
    int spacing = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    // A negative metric means the style leaves spacing to layoutSpacing, which is asked for two
    // push buttons side by side.
    if (spacing < 0)
        spacing = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal, nullptr,
                                       widget);
    return spacing > 0 ? spacing : 6;
}

void GiveLayoutsSpacing(QWidget *window)
{
    const int spacing = ButtonSpacing(window);
    for (QLayout *layout : window->findChildren<QLayout *>()) {
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            if (grid->horizontalSpacing() < 1)
                grid->setHorizontalSpacing(spacing);
            if (grid->verticalSpacing() < 1)
                grid->setVerticalSpacing(spacing);
        } else if (layout->spacing() < 1) {
            layout->setSpacing(spacing);
        }
    }
}

} // namespace velmo::ui
