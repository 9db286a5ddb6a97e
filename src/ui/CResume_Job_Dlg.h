#pragma once
// "Unfinished job": shown at start when a job was left unfinished (a crash,
// a kill, a power loss). It says when the job started and how its rows
// stand, and offers "Resume", "Show" (its rows as they stand, read only) and
// "Discard"; "Later" (or Escape) leaves it for the next start. Resume is the
// default button; Discard never is, and the window asks before it discards.

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmo::ui {

inline const char *const kResumeJobCaption = "Unfinished job";

class CResume_Job_Dlg : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Later, Resume, Show, Discard };
    // `text` is sending::ResumeOfferText of the offer.
    CResume_Job_Dlg(const QString &text, QWidget *parent = nullptr);

    Choice Chosen() const { return m_choice; }
    QLabel *Text() const { return m_text; }
    QPushButton *ResumeButton() const { return m_resume; }
    QPushButton *ShowButton() const { return m_show; }
    QPushButton *DiscardButton() const { return m_discard; }
    QPushButton *LaterButton() const { return m_later; }

private:
    void Choose(Choice choice);

    Choice m_choice = Choice::Later;
    QLabel *m_text = nullptr;
    QPushButton *m_resume = nullptr;
    QPushButton *m_show = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_later = nullptr;
};

} // namespace velmo::ui
