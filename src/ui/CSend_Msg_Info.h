/*
 * Declares the composer-changed question and the answer it leaves after exec.
 */
#pragma once
// "Information": the composer changed since the last job; should the list's
// messages take the new text before sending?

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace velmo::ui {

// Shown word-wrapped as the dialog's text.
inline const char *const kComposerChangedText =
    "You have made the changes in the text in message composer.\n\nDo you want to update the messages in list items?";

class CSend_Msg_Info : public QDialog {
    Q_OBJECT
public:
    // Cancel stays the answer until Yes or Continue Anyway is pressed.
    enum class Answer { Cancel, ApplyAll, ApplyBlank, ContinueAnyway };
    explicit CSend_Msg_Info(QWidget *parent = nullptr);

    // Read after exec; ApplyBlank only when Yes was pressed with the blank-items choice checked.
    Answer Result() const { return m_answer; }
    QRadioButton *AllButton() const { return m_all; }
    QRadioButton *BlankButton() const { return m_blank; }
    QPushButton *YesButton() const { return m_yes; }
    QPushButton *ContinueButton() const { return m_continue; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    Answer m_answer = Answer::Cancel;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_blank = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
