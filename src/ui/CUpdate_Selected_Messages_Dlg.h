/*
 * Declares the dialog that applies one message text to a set of chosen recipient rows. It takes
 * the rows by value and keeps them, along with references to the recipient list and the message
 * service, which must outlive it. The accessors expose its controls, and the private OnApply is
 * the single path that writes to the list.
 */
#pragma once
// "Update Selected Messages": one new text for the selected rows, with the
// selected numbers shown read-only above it.

#include "app/MessageService.h"
#include "messages/RecipientList.h"

#include <QDialog>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace velmo::ui {

class CLimitedTextEdit;

class CUpdate_Selected_Messages_Dlg : public QDialog {
    Q_OBJECT
public:
    CUpdate_Selected_Messages_Dlg(messages::CRecipientList &list, std::vector<int> rows,
                                  app::CMessageService &messages, QWidget *parent = nullptr);

    QListView *NumbersList() const { return m_numbers; }
    QLabel *TotalLabel() const { return m_total; }
    CLimitedTextEdit *MessageEdit() const { return m_message; }
    QLabel *CharactersLabel() const { return m_characters; }
    QPushButton *ApplyButton() const { return m_apply; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnApply();

    messages::CRecipientList &m_list;
    // The numbers model reads this vector through a reference, so it stays here for the dialog's
    // whole life.
    std::vector<int> m_rows;
    app::CMessageService &m_messages;
    QListView *m_numbers = nullptr;
    QLabel *m_total = nullptr;
    CLimitedTextEdit *m_message = nullptr;
    QLabel *m_characters = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
