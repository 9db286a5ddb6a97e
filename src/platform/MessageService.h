#pragma once
// Every message the user sees goes through one replaceable service, so that
// windows never open message boxes themselves and tests can answer questions
// and record what was shown.

#include <QString>

namespace velmo::platform {

enum class MessageIcon { Information, Question, Warning, Error };
enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class CMessageService {
public:
    virtual ~CMessageService() = default;
    virtual MessageAnswer Show(const QString &text, const QString &caption, MessageIcon icon,
                               MessageButtons buttons) = 0;
    // As Show, with the button that Enter presses. A service that has no
    // default button of its own may ignore it.
    virtual MessageAnswer ShowWithDefault(const QString &text, const QString &caption, MessageIcon icon,
                                          MessageButtons buttons, MessageAnswer defaultAnswer)
    {
        (void)defaultAnswer;
        return Show(text, caption, icon, buttons);
    }
    // A Yes/No question whose two buttons are named by what they do ("Stop
    // sending" / "Keep sending"): Yes is the first, No the second, and Escape
    // answers No. A service without named buttons may show Yes and No.
    virtual MessageAnswer ShowNamed(const QString &text, const QString &caption, MessageIcon icon,
                                    const QString &yesText, const QString &noText, MessageAnswer defaultAnswer)
    {
        (void)yesText;
        (void)noText;
        return ShowWithDefault(text, caption, icon, MessageButtons::YesNo, defaultAnswer);
    }

    // The fixed captions of the program.
    // "Message": refusals and results.
    void Inform(const QString &text) { Show(text, QStringLiteral("Message"), MessageIcon::Information, MessageButtons::Ok); }
    // "Confirm": a Yes/No question; true for Yes.
    bool AskYesNo(const QString &text)
    {
        return Show(text, QStringLiteral("Confirm"), MessageIcon::Question, MessageButtons::YesNo) == MessageAnswer::Yes;
    }
    // "Confirm": a Yes/No question whose Yes destroys something (exit, clear,
    // replace): No is the default, so a stray Enter keeps what the user has.
    bool AskYesNoDefaultNo(const QString &text, MessageIcon icon = MessageIcon::Question)
    {
        return ShowWithDefault(text, QStringLiteral("Confirm"), icon, MessageButtons::YesNo, MessageAnswer::No)
               == MessageAnswer::Yes;
    }
    // "Confirm": a question whose first button does what the text says
    // (`yesText`) and whose second keeps things as they are (`noText`, the
    // default); true for the first.
    bool AskNamedDefaultNo(const QString &text, const QString &yesText, const QString &noText,
                           MessageIcon icon = MessageIcon::Question)
    {
        return ShowNamed(text, QStringLiteral("Confirm"), icon, yesText, noText, MessageAnswer::No)
               == MessageAnswer::Yes;
    }
    // "Confirm": an OK/Cancel question; true for OK.
    bool AskOkCancel(const QString &text)
    {
        return Show(text, QStringLiteral("Confirm"), MessageIcon::Question, MessageButtons::OkCancel) == MessageAnswer::Ok;
    }
    // "Confirm": an OK/Cancel question whose OK sends or destroys something:
    // Cancel is the default.
    bool AskOkCancelDefaultCancel(const QString &text)
    {
        return ShowWithDefault(text, QStringLiteral("Confirm"), MessageIcon::Question, MessageButtons::OkCancel,
                               MessageAnswer::Cancel)
               == MessageAnswer::Ok;
    }
    // "Warning": file problems.
    void Warn(const QString &text) { Show(text, QStringLiteral("Warning"), MessageIcon::Warning, MessageButtons::Ok); }
    // "Information": hints.
    void Hint(const QString &text) { Show(text, QStringLiteral("Information"), MessageIcon::Information, MessageButtons::Ok); }
};

} // namespace velmo::platform
