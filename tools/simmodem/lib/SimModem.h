#pragma once
// The simulated modem itself: received bytes in, timed bytes out. No threads
// and no I/O, so the command handling can be tested by feeding it directly;
// CSimModemServer puts it on a line.

#include "SimCommandTable.h"
#include "SimFaults.h"
#include "SimIncoming.h"
#include "SimNetwork.h"
#include "SimPduEncoder.h"
#include "SimProfile.h"
#include "SimSmsStore.h"
#include "SimSubmission.h"
#include "SimSubmit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace velmo::sim {

class CSimModem {
public:
    struct Output {
        int delayMs = 0; // wait this long ...
        QByteArray bytes;// ... then send these
        bool dropInputFirst = false; // what arrived during the wait is lost (SimFaults::bodyBeforePromptLost)
    };

    explicit CSimModem(SimProfile profile = SimProfile::Default());

    // `input` may hold part of a line or several lines. The echo of each
    // byte comes before the answer to the line it completes. After AT+CMGS's
    // prompt the bytes are a message body up to Ctrl-Z (sent) or ESC
    // (cancelled); CR and LF straight after the Ctrl-Z are ignored.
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

    // The messages answered "+CMGS: <mr>", in order.
    QList<SimSubmission> Submissions() const;
    // The messages that got an error or no answer (accepted == false), in order.
    QList<SimSubmission> Refused() const;
    // True between AT+CMGS's prompt and the end of the body.
    bool AwaitingBody() const;
    // True once the faults say the line is to go away now (vanishAfterMessages).
    bool VanishDue() const { return m_vanish; }
    // Puts the modem where a program that stopped after AT+CMGS's prompt
    // leaves it: waiting for a body, so the next bytes written become the
    // text of a message. In text mode (AT+CMGF=1) the message is for
    // kStrangerNumber, in PDU mode for a TPDU of kStrangerPduLength octets.
    // Ctrl-Z sends it, ESC cancels it, as after a real prompt.
    void LeaveAtPrompt();
    static constexpr const char *kStrangerNumber = "+15559999999";
    static constexpr int kStrangerPduLength = 24;

    // The commands it understands; add to it to teach it more.
    CSimCommandTable &CommandTable();

    // The next unsolicited line, framed, as the modem sends it (new
    // message, ring, registration, signal, status report in turn).
    QByteArray NextUnsolicited();

    // The network side. A message that asked for a status report (TP-SRR,
    // 0x20 in its first octet, or AT+CSMP's <fo> in text mode) gets one
    // reportAfterMs after its "+CMGS: <mr>", saying what the network's
    // OutcomeFor gives; it goes where AT+CNMI's <ds> says.
    void SetNetwork(const SimNetwork &network);
    const SimNetwork &Network() const;
    // The clock of time stamps and of everything scheduled; the real time by default.
    void SetClock(std::function<QDateTime()> utcNow);

    // A message arrives from the network: its parts, the first at once and
    // each next one message.gapMs later, go where AT+CNMI's <mt> says. The
    // count of parts; 0 with the reason in *error when it cannot be made.
    int Receive(const SimIncomingMessage &message, QString *error = nullptr);
    // The message came while no program listened: its parts are stored
    // unread and unannounced (held back if the storage is full). The count
    // of parts, 0 on error.
    int Preload(const SimIncomingMessage &message, QString *error = nullptr);
    // What the network has for the program by now: arrivals and reports whose
    // time has come, framed, in order ("+CMTI: ...", "+CMT: ...\r\n<pdu>",
    // "+CDSI: ...", "+CDS: ..."). Arrivals held back by a full storage go in
    // first once there is room again. Empty while a message body is typed.
    QByteArray DueUnsolicited();
    // True while arrivals or reports are scheduled or held back.
    bool ArrivalsWaiting() const { return !m_scheduled.empty() || !m_heldBack.empty(); }

    // The SIM's message storage.
    const CSimSmsStore &Store() const;
    // Arrivals (message parts and status reports) refused by the full
    // storage, counted each time; and those still held back by the network.
    int Rejected() const { return m_rejected; }
    int HeldBack() const { return int(m_heldBack.size()); }
    // Every status report the network made so far, in order (one per report,
    // wherever it went).
    QList<SimStatusReport> Reports() const { return m_reports; }

private:
    // Something the network hands the modem at a set time.
    struct Arrival {
        qint64 dueMs = 0;
        bool isReport = false;
        SimDeliverPart part;
        SimStatusReport report;
        bool counted = false; // already in m_reports
    };
    qint64 NowMs() const;
    SimTimestamp Now() const;
    void Schedule(Arrival arrival);
    // An arrival handed on as AT+CNMI says: the unsolicited bytes, if any.
    QByteArray Arrive(Arrival arrival);
    // Into the storage, or held back when it is full; false then.
    bool Keep(const Arrival &arrival, int &index);
    void PlanReport(const SimSubmission &submission);
    bool SplitFor(const SimIncomingMessage &message, std::vector<SimDeliverPart> &parts, QString *error);

    void AnswerLine(const QByteArray &line, bool overflow, std::vector<Output> &out);
    // The faults that follow an answer: bytes after a prompt, a repeated final result.
    void AfterAnswer(const QString &line, const QByteArray &answer, std::size_t first, std::vector<Output> &out);
    void FeedBody(char byte, QByteArray &echo, std::vector<Output> &out);
    void FinishBody(std::vector<Output> &out);
    // Puts an answer on the line with the faults' garbage, delay and chunks.
    void Shape(QByteArray answer, int delayMs, std::vector<Output> &out) const;
    QString InjectedSubmitError(const SimSubmission &submission) const;
    // Puts an unsolicited line before an answer when the faults or the profile ask for one.
    void MaybeUnsolicited(std::vector<Output> &out);
    QByteArray Prompt() const;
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
    bool m_dropRestOfInput = false; // the prompt went out after these bytes had come
    QStringList m_commands;

    std::optional<SimPendingMessage> m_pending; // set while a body is awaited
    QByteArray m_body;
    bool m_bodyOverflow = false;
    bool m_afterBody = false;                   // swallowing CR/LF after Ctrl-Z
    int m_bodiesReceived = 0;
    int m_nextReference = 1;
    QList<SimSubmission> m_submissions;
    QList<SimSubmission> m_refused;
    bool m_stalled = false;     // stallAfterMessages reached: silent from now on
    bool m_vanishArmed = false; // vanishAfterMessages reached: the next input ends the line
    bool m_vanish = false;
    int m_unsolicitedTurn = 0;
    CSimSmsStore m_store;
    SimNetwork m_network;
    std::function<QDateTime()> m_clock;
    std::vector<Arrival> m_scheduled; // by due time; equal times in the order scheduled
    std::deque<Arrival> m_heldBack;
    QList<SimStatusReport> m_reports;
    int m_reportsAsked = 0;
    int m_rejected = 0;
    int m_nextConcat8 = 0x2A;   // the references of long messages that arrive
    int m_nextConcat16 = 0x1C2A;
    quint32 m_random = 12345; // a fixed seed: the same session misbehaves the same way every run
};

} // namespace velmo::sim
