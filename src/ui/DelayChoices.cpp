/*
 * Builds the three fixed choice tables, each once on its first call, and returns them by reference
 * for the rest of the program. Pause counts and retry counts are their own values. Pause durations
 * are converted to seconds as they are listed, in ascending order.
 */
#include "ui/DelayChoices.h"

namespace velmo::ui {

namespace {

// One-digit amounts are shown as " 5  Seconds": a leading blank and two
// blanks before the unit, so the units line up with "10 Seconds".
QString Amount(int amount, const char *unit)
{
    const QString name = QString::fromLatin1(unit);
    // E.g. Amount(5, "Seconds") gives " 5  Seconds" and Amount(12, "Hours") gives "12 Hours". This
    // spacing is also what lets kDefaultPauseDuration, " 2  Minutes", match its entry.
    return amount < 10 ? QStringLiteral(" %1  %2").arg(amount).arg(name) : QStringLiteral("%1 %2").arg(amount).arg(name);
}

} // namespace

const std::vector<DelayChoice> &PauseCountChoices()
{
    // The lambda runs on the first call only; later calls return the same vector.
    static const std::vector<DelayChoice> choices = [] {
        std::vector<DelayChoice> list;
        for (int count : {1, 2, 3, 4, 5, 10, 15, 20, 25, 50, 75, 100, 150, 200, 250, 300, 400, 500, 1000})
            list.push_back({QString::number(count), count});
        return list;
    }();
    return choices;
}

const std::vector<DelayChoice> &PauseDurationChoices()
{
    static const std::vector<DelayChoice> choices = [] {
        std::vector<DelayChoice> list;
        // Eleven entries, from 5 to 55 seconds. Minute and hour entries follow, e.g. 20 minutes is
        // 1200 and 8 hours is 28800.
        for (int seconds = 5; seconds <= 55; seconds += 5)
            list.push_back({Amount(seconds, "Seconds"), seconds});
        // The singular entries sit between the plural loops, so the list stays in ascending order.
        list.push_back({Amount(1, "Minute"), 60});
        for (int minutes : {2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50})
            list.push_back({Amount(minutes, "Minutes"), minutes * 60});
        list.push_back({Amount(1, "Hour"), 3600});
        for (int hours : {2, 4, 5, 8, 10, 12})
            list.push_back({Amount(hours, "Hours"), hours * 3600});
        return list;
    }();
    return choices;
}

const std::vector<DelayChoice> &RetryChoices()
{
    static const std::vector<DelayChoice> choices = [] {
        std::vector<DelayChoice> list;
        for (int attempts = 1; attempts <= 10; ++attempts)
            list.push_back({QString::number(attempts), attempts});
        return list;
    }();
    return choices;
}

} // namespace velmo::ui
