#pragma once
// The choices of the main window's delayed-delivery and retry lists, with the
// values they stand for. The texts are shown exactly as listed here, their
// odd spacing included.

#include <QString>
#include <vector>

namespace velmo::ui {

struct DelayChoice {
    QString text;
    int value; // SMS count, seconds or attempts
};

// "Pause every" N "SMS": 1, 2, ... 1000.
const std::vector<DelayChoice> &PauseCountChoices();
// "for": " 5  Seconds" ... "12 Hours", the value in seconds.
const std::vector<DelayChoice> &PauseDurationChoices();
// "Retry attempts on Failed SMS": 1 to 10.
const std::vector<DelayChoice> &RetryChoices();

// Preselected when "Delayed Delivery Option" is switched on.
inline const char *const kDefaultPauseCount = "15";
inline const char *const kDefaultPauseDuration = " 2  Minutes";

} // namespace velmo::ui
