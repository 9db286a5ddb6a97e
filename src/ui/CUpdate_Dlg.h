#pragma once
// "Update": edits one row of the recipient list in place. A refused number
// keeps the dialog open with the focus in the number field.

#include "app/MessageService.h"
#include "messages/RecipientList.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmo::ui {

class CLimitedTextEdit;

class CUpdate_Dlg : public QDialog {
    Q_OBJECT
public:
    CUpdate_Dlg(messages::CRecipientList &list, int row, app::CMessageService &messages, QWidget *parent = nullptr);

    QLineEdit *NumberEdit() const { return m_number; }
    CLimitedTextEdit *MessageEdit() const { return m_message; }
    QLabel *CharactersLabel() const { return m_characters; }
    QPushButton *UpdateButton() const { return m_update; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnUpdate();

    messages::CRecipientList &m_list;
    int m_row;
    app::CMessageService &m_messages;
    QLineEdit *m_number = nullptr;
    CLimitedTextEdit *m_message = nullptr;
    QLabel *m_characters = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
