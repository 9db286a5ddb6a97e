#include "ui/CLimitedTextEdit.h"

#include <QTextCursor>

namespace velmo::ui {

CLimitedTextEdit::CLimitedTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &CLimitedTextEdit::OnTextChanged);
}

void CLimitedTextEdit::SetMaxLength(int maxLength)
{
    m_maxLength = maxLength < 0 ? 0 : maxLength;
    OnTextChanged();
}

void CLimitedTextEdit::OnTextChanged()
{
    const QString text = toPlainText();
    int length = int(text.size());
    if (m_maxLength > 0 && length > m_maxLength) {
        // The excess is what was just inserted, which ends at the cursor.
        QTextCursor cursor = textCursor();
        int end = cursor.position();
        int excess = length - m_maxLength;
        if (end < excess)
            end = length; // a text set from code: cut the tail
        int start = end - excess;
        // Never leave half of a surrogate pair behind.
        if (start > 0 && text.at(start - 1).isHighSurrogate())
            --start;
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText(); // re-enters with the shorter text
        setTextCursor(cursor);
        return;
    }
    if (length != m_length) {
        m_length = length;
        Q_EMIT LengthChanged(length);
    }
}

} // namespace velmo::ui
