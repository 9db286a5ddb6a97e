#pragma once
// A multi-line text field with an optional limit on its length in UTF-16 code
// units, the unit the character counters show. Text typed or pasted past the
// limit is cut where it was inserted; the text before and after stays.

#include <QPlainTextEdit>

namespace velmo::ui {

class CLimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CLimitedTextEdit(QWidget *parent = nullptr);

    // 0: no limit.
    void SetMaxLength(int maxLength);
    int MaxLength() const { return m_maxLength; }
    // The text length in UTF-16 code units.
    int Length() const { return m_length; }

Q_SIGNALS:
    // After every change, with the new length.
    void LengthChanged(int length);

private:
    void OnTextChanged();
    int m_maxLength = 0;
    int m_length = 0;
};

} // namespace velmo::ui
