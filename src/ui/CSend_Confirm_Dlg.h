#pragma once
// "Ready to Send": the last look before a job starts. Says what will happen
// (messages, message parts, devices), names the characters that would be
// lost without Unicode with a button that turns Unicode on, and lets the user
// set above how many messages Enter no longer sends.

#include "sending/SendPreview.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace velmo::ui {

class CSend_Confirm_Dlg : public QDialog {
    Q_OBJECT
public:
    // `preview` counts the job with the Unicode switch given.
    CSend_Confirm_Dlg(std::function<sending::SendPreview(bool unicode)> preview, bool unicode, int cancelAbove,
                      QWidget *parent = nullptr);

    bool UnicodeTurnedOn() const { return m_unicodeTurnedOn; }
    int CancelAbove() const;

    QLabel *SummaryLabel() const { return m_summary; }
    QLabel *LostLabel() const { return m_lost; }
    QPushButton *UnicodeButton() const { return m_turnOnUnicode; }
    QPushButton *SendButton() const { return m_send; }
    QPushButton *CancelButton() const { return m_cancel; }
    QSpinBox *CancelAboveBox() const { return m_cancelAbove; }

private:
    void Show(const sending::SendPreview &preview);
    void ChooseDefault(bool focus);

    std::function<sending::SendPreview(bool)> m_preview;
    qint64 m_messages = 0;
    bool m_unicodeTurnedOn = false;
    QLabel *m_summary = nullptr;
    QLabel *m_lost = nullptr;
    QPushButton *m_turnOnUnicode = nullptr;
    QSpinBox *m_cancelAbove = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
