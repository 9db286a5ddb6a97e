#pragma once
// A one-line field that takes digits only, typed or pasted; anything else is
// refused as it is entered rather than reported later.

#include <QLineEdit>

namespace velmo::ui {

class CNumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumericEdit(QWidget *parent = nullptr);
    // The value, or `fallback` when the field is empty or out of int range.
    int Value(int fallback = 0) const;
    void SetValue(int value);
};

} // namespace velmo::ui
