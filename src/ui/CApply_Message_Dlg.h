#pragma once
// "Apply message to list items": the choice of which rows take the composer
// text. OK hands the choice to the owner, which asks and applies; the dialog
// closes only when the owner says the work was done.

#include "messages/RecipientList.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QRadioButton;

namespace velmo::ui {

class CApply_Message_Dlg : public QDialog {
    Q_OBJECT
public:
    using ApplyHandler = std::function<bool(messages::ApplyScope)>;
    explicit CApply_Message_Dlg(ApplyHandler onApply, QWidget *parent = nullptr);

    messages::ApplyScope Scope() const;
    QRadioButton *AllButton() const { return m_all; }
    QRadioButton *SelectedButton() const { return m_selected; }
    QRadioButton *BlankButton() const { return m_blank; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    ApplyHandler m_onApply;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_selected = nullptr;
    QRadioButton *m_blank = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
