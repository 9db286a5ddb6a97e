#pragma once
// The main window's options that other threads read at the moment of use.
// The window writes them as the user changes its controls; every field is an
// atomic, so a device thread always sees a whole value without a lock.

#include "modem/OutgoingSms.h"

#include <atomic>

namespace velmo::settings {

class CMainOptions : public modem::CMessageOptions {
public:
    std::atomic<bool> SkipDuplicates{false};        // "Skip Duplicate Numbers"
    std::atomic<bool> UseExclusion{false};          // "Use Exclusion Rules"
    std::atomic<bool> Unicode{false};               // "Enable non-English (Unicode) characters support"
    std::atomic<bool> Flash{false};                 // message type "Notification" (else "Standard SMS")
    std::atomic<int> RetryAttempts{0};              // "Retry attempts on Failed SMS": 0 = off, else 1..10
    std::atomic<bool> ResendUnknown{false};         // "Resend messages whose sending is unknown": the retry
                                                    // passes take them too (a duplicate rather than a gap)
    std::atomic<int> PauseEvery{0};                 // "Delayed Delivery Option": 0 = off, else every N SMS ...
    std::atomic<int> PauseSeconds{0};               // ... pause this long (0 = no duration chosen)
    std::atomic<bool> SaveSentItems{true};          // "Save Sent Items"
    std::atomic<bool> SaveToTemplates{false};       // "Save sent message to Templates"
    std::atomic<bool> SentNonOverlapped{false};     // hidden "Sent Non Overlapped": the byte-wise channel
    std::atomic<bool> UseQuota{false};              // quota switch
    std::atomic<bool> MessageSourceList{true};      // hidden message-source switch: each row its own message
    std::atomic<bool> FastSending{false};           // "Fast sending (wait for the modem, not fixed pauses)"
    std::atomic<int> PruneJobsAfterDays{0};         // at start, jobs that ended more than N days ago are
                                                    // deleted from the job store; 0 = keep them all
    std::atomic<bool> DeliveryReports{false};       // "Ask for delivery reports"

    bool FlashSelected() const override { return Flash.load(); }
    bool UnicodeSelected() const override { return Unicode.load(); }
    bool ReportsRequested() const override { return DeliveryReports.load(); }
};

} // namespace velmo::settings
