/*
 * Declares the Qt message-box service. It has three public ways to show a box, all built on one
 * private Run.
 */
#pragma once
#include "app/MessageService.h"

class QWidget;

namespace velmo::ui {

// The real message boxes.
class CQtMessageService : public app::CMessageService {
public:
    // The parent may be given later through SetParent, so boxes can be made before the main window
    // exists.
    explicit CQtMessageService(QWidget *parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget *parent) { m_parent = parent; }
    app::MessageAnswer Show(const QString &text, const QString &caption, app::MessageIcon icon,
                            app::MessageButtons buttons) override;
    app::MessageAnswer ShowWithDefault(const QString &text, const QString &caption, app::MessageIcon icon,
                                       app::MessageButtons buttons, app::MessageAnswer defaultAnswer) override;
    app::MessageAnswer ShowNamed(const QString &text, const QString &caption, app::MessageIcon icon,
                                 const QString &yesText, const QString &noText,
                                 app::MessageAnswer defaultAnswer) override;

private:
    // One builder for all boxes; empty yes and no texts keep the standard labels.
    app::MessageAnswer Run(const QString &text, const QString &caption, app::MessageIcon icon,
                           app::MessageButtons buttons, app::MessageAnswer defaultAnswer, const QString &yesText,
                           const QString &noText);
    // Parent of every box shown; null leaves boxes without a parent.
    QWidget *m_parent;
};

} // namespace velmo::ui
