#pragma once
// "Add Template" / "Update Template": one template text of at most 1600
// characters. A blank text or a duplicate of another row keeps the dialog
// open; the row being updated may keep its own text.

#include "app/MessageService.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace velmo::ui {

class CLimitedTextEdit;

class CUpdateTemp : public QDialog {
    Q_OBJECT
public:
    // `row` < 0: a new template; else the row of `rows` being updated.
    CUpdateTemp(const QStringList &rows, int row, app::CMessageService &messages, QWidget *parent = nullptr);

    QString Text() const;
    CLimitedTextEdit *TextEdit() const { return m_text; }
    QLabel *CharactersLabel() const { return m_characters; }
    QPushButton *ConfirmButton() const { return m_confirm; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnConfirm();

    const QStringList &m_rows;
    int m_row;
    app::CMessageService &m_messages;
    CLimitedTextEdit *m_text = nullptr;
    QLabel *m_characters = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
