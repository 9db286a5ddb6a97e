#pragma once
// The checks "Send" makes before a job starts, in their order, as functions
// of what the main window holds. The window shows the refusal and moves the
// focus; the questions of the last two checks are asked by the caller.

#include <QString>

namespace velmo::sending {

struct SendStartInputs {
    bool sendingActive = false;  // a job (or its launcher) runs
    bool quotaSwitch = false;
    QString deviceChoice;        // the device selector's text
    int deviceCount = 0;         // entries of the device list
    bool deviceSelectionExists = false; // the selected-device record (quota switch on)
    QString numberField;
    int rowCount = 0;
    QString firstRowNumber;
    bool messageSourceList = true; // each row its own message
    QString composer;
    bool delayedDelivery = false;
    QString pauseEvery;
    QString delaySetting;
    bool everyRowMessageEmpty = false;
    QString previousComposer;    // the composer text of the previous job
};

enum class StartFocus { None, NumberField, Composer, PauseEvery, DelaySetting };

struct StartCheck {
    enum class Kind { Go, Ignore, Refuse } kind = Kind::Go;
    QString text;                // the refusal, shown with the caption "Message"
    StartFocus focus = StartFocus::None;
};

// Checks 1 to 7: Ignore (a job runs), a refusal, or Go.
StartCheck CheckSendStart(const SendStartInputs &inputs);
// Check 8: every message and the composer are empty; ask kBlankMessageQuestion.
bool NeedsBlankMessageQuestion(const SendStartInputs &inputs);
// Check 9: the composer changed since the last job; open the apply window.
bool NeedsComposerQuestion(const SendStartInputs &inputs);

inline const char *const kBlankMessageQuestion =
    "You have composed no text message yet for any of the contacts in the entire list. This action will send "
    "blank message to all the contacts in list.\n\nAre you sure you want to continue?";

// The last question, with "Save Sent Items" on and a store that cannot be
// written (`unsaved`: records::SentItemsUnsavedText). Yes sends; No, the
// default, goes back to the window.
QString UnsavedSentItemsQuestion(const QString &unsaved);

} // namespace velmo::sending
