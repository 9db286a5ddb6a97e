#pragma once
// Some styles give nested layouts no spacing of their own, so buttons in a
// row touch. These give such layouts the style's spacing between buttons.

class QLayout;
class QWidget;

namespace velmo::ui {

// The style's horizontal gap between two push buttons (6 when it names none).
int ButtonSpacing(const QWidget *widget);
// Every layout under `window` that has no spacing gets ButtonSpacing.
void GiveLayoutsSpacing(QWidget *window);

} // namespace velmo::ui
