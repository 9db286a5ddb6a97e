#pragma once
// The simulated modem itself: received bytes in, timed bytes out. No threads
// and no I/O, so the command handling can be tested by feeding it directly;
// CSimModemServer puts it on a line.

#include "SimCommandTable.h"
#include "SimFaults.h"
#include "SimProfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmo::sim {

class CSimModem {
public:
    struct Output {
        int delayMs = 0; // wait this long ...
        QByteArray bytes;// ... then send these
    };

    explicit CSimModem(SimProfile profile = SimProfile::Default());

    // `input` may hold part of a line or several lines. The echo of each
    // byte comes before the answer to the line it completes.
    std::vector<Output> Feed(QByteArrayView input);

    void SetFaults(const SimFaults &faults);
    const SimFaults &Faults() const;

    // The running values; commands change the session settings in here.
    SimProfile &Profile();
    const SimProfile &Profile() const;
    // The values the session settings return to on ATZ / AT&F.
    const SimProfile &StartProfile() const;
    // Reconfigures the device: `change` is applied to the running values and
    // to the start values alike.
    void UpdateProfile(const std::function<void(SimProfile &)> &change);

    // Every non-blank command line received, in order, without the CR.
    QStringList Commands() const;

    // The commands it understands; add to it to teach it more.
    CSimCommandTable &CommandTable();

private:
    void AnswerLine(const QByteArray &line, bool overflow, std::vector<Output> &out);
    QByteArray Execute(const QString &line, bool overflow);
    QByteArray FinalOnly(const QString &finalLine) const;
    bool Matches(const QString &prefix, const QString &line) const;

    SimProfile m_profile;
    SimProfile m_start;
    SimFaults m_faults;
    CSimCommandTable m_table;
    QByteArray m_line;
    bool m_overflow = false;
    bool m_afterCr = false;
    QStringList m_commands;
};

} // namespace velmo::sim
