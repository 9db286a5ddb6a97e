/*
 * Shows the application's messages as Qt message boxes. All three public calls end in Run, which
 * maps the application's icon, buttons and default answer onto a QMessageBox, runs it modally and
 * maps the result back.
 */
#include "ui/QtMessageService.h"

#include <QMessageBox>
#include <QPushButton>

namespace velmo::ui {

app::MessageAnswer CQtMessageService::Show(const QString &text, const QString &caption, app::MessageIcon icon,
                                           app::MessageButtons buttons)
{
    // When no default is given, it is the first button. Ok and OkCancel default to Ok; YesNo and
    // YesNoCancel default to Yes.
    const app::MessageAnswer first = buttons == app::MessageButtons::Ok       ? app::MessageAnswer::Ok
                                     : buttons == app::MessageButtons::OkCancel ? app::MessageAnswer::Ok
                                                                                : app::MessageAnswer::Yes;
    return ShowWithDefault(text, caption, icon, buttons, first);
}

app::MessageAnswer CQtMessageService::ShowWithDefault(const QString &text, const QString &caption,
                                                      app::MessageIcon icon, app::MessageButtons buttons,
                                                      app::MessageAnswer defaultAnswer)
{
    // Plain boxes keep Qt's own button texts, so empty texts are passed.
    return Run(text, caption, icon, buttons, defaultAnswer, QString(), QString());
}

app::MessageAnswer CQtMessageService::ShowNamed(const QString &text, const QString &caption, app::MessageIcon icon,
                                                const QString &yesText, const QString &noText,
                                                app::MessageAnswer defaultAnswer)
{
    // Named buttons always come as a Yes/No pair.
    return Run(text, caption, icon, app::MessageButtons::YesNo, defaultAnswer, yesText, noText);
}

app::MessageAnswer CQtMessageService::Run(const QString &text, const QString &caption, app::MessageIcon icon,
                                          app::MessageButtons buttons, app::MessageAnswer defaultAnswer,
                                          const QString &yesText, const QString &noText)
{
    // The box is modal over `m_parent`, or has no parent when that is null.
    QMessageBox box(m_parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case app::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case app::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case app::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case app::MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case app::MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case app::MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case app::MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case app::MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Non-empty texts arrive only through ShowNamed, whose buttons are always YesNo, so both
    // buttons exist here to be renamed.
    if (!yesText.isEmpty())
        box.button(QMessageBox::Yes)->setText(yesText);
    if (!noText.isEmpty())
        box.button(QMessageBox::No)->setText(noText);
    switch (defaultAnswer) {
    case app::MessageAnswer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case app::MessageAnswer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case app::MessageAnswer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case app::MessageAnswer::No: box.setDefaultButton(QMessageBox::No); break;
    }
    // Yes, No and Cancel map back one to one; any other result, the Ok button among them, becomes
    // Ok.
    switch (box.exec()) {
    case QMessageBox::Yes: return app::MessageAnswer::Yes;
    case QMessageBox::No: return app::MessageAnswer::No;
    case QMessageBox::Cancel: return app::MessageAnswer::Cancel;
    default: return app::MessageAnswer::Ok;
    }
}

} // namespace velmo::ui
