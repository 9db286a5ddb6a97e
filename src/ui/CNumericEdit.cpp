/*
 * Keeps a line edit to digits with a validator, reads it back as an int with a fallback and writes
 * negatives as zero.
 */
#include "ui/CNumericEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace velmo::ui {

CNumericEdit::CNumericEdit(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

int CNumericEdit::Value(int fallback) const
{
    bool ok = false;
    const int value = text().toInt(&ok);
    return ok ? value : fallback;
}

void CNumericEdit::SetValue(int value)
{
    // Zero, because the digits-only field cannot hold a minus sign.
    setText(QString::number(value < 0 ? 0 : value));
}

} // namespace velmo::ui
