#pragma once
// Serves one simulated modem over a line on its own thread: a pseudo-terminal
// the program opens like a serial port, or an in-memory line. Every method is
// thread-safe.

#include "SimFaults.h"
#include "SimIncoming.h"
#include "SimModem.h"
#include "SimNetwork.h"
#include "SimProfile.h"

#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmo::sim {

class CSimLink;

class CSimModemServer {
public:
    // A pseudo-terminal; DevicePath() is its slave node (/dev/pts/N). With a
    // linkPath, a symbolic link there points to it (a stale link is
    // replaced, anything else there is an error). Null on failure, with the
    // reason in *error.
    static std::unique_ptr<CSimModemServer> StartOnPty(const SimProfile &profile, const QString &linkPath,
                                                       QString *error);
    // An in-memory line: *programSide receives the program's end.
    static std::unique_ptr<CSimModemServer> StartInMemory(const SimProfile &profile,
                                                          std::unique_ptr<velmo::platform::CSerialDevice> *programSide);

    // Stops the thread, closes the line and removes the link.
    ~CSimModemServer();
    // The modem goes away while the program talks: the line is closed (the
    // program's next read or poll sees a hang-up or EIO), its node is gone
    // (a new open finds nothing there, and no other line takes its number
    // while this server lives) and the server does nothing more. Not to be
    // called from the log callbacks.
    void Disconnect();
    CSimModemServer(const CSimModemServer &) = delete;
    CSimModemServer &operator=(const CSimModemServer &) = delete;

    QString DevicePath() const; // empty for in-memory
    QString LinkPath() const;   // empty without a link

    void SetFaults(const SimFaults &faults);
    SimFaults Faults() const;
    // Applied to the running and the start values (see CSimModem::UpdateProfile).
    void UpdateProfile(const std::function<void(SimProfile &)> &change);
    SimProfile Profile() const;
    QStringList Commands() const;
    // True once `count` command lines have arrived in all.
    bool WaitForCommands(int count, int timeoutMs) const;
    // Messages taken with AT+CMGS (see CSimModem): accepted, and refused.
    QList<SimSubmission> Submissions() const;
    QList<SimSubmission> Refused() const;
    // True between AT+CMGS's prompt and the end of the body.
    bool AwaitingBody() const;
    // Leaves the modem waiting for a body (see CSimModem::LeaveAtPrompt).
    void LeaveAtPrompt();
    // True once `count` messages have been accepted in all.
    bool WaitForSubmissions(int count, int timeoutMs) const;
    // Raw bytes to the program (unsolicited output), sent between answers.
    void Inject(const QByteArray &bytes);
    // Called on the serving thread with each command line as it arrives.
    void SetCommandLog(std::function<void(const QString &)> log);
    // Called on the serving thread with each message as it is accepted.
    void SetSubmissionLog(std::function<void(const SimSubmission &)> log);

    // The network behind the modem (see CSimModem): status reports, and
    // messages that arrive. What comes out of them is put on the line by the
    // ticking thread as soon as it is due, between answers or between a
    // command's echo and its answer.
    void SetNetwork(const SimNetwork &network);
    SimNetwork Network() const;
    int Receive(const SimIncomingMessage &message, QString *error = nullptr);
    int Preload(const SimIncomingMessage &message, QString *error = nullptr);
    // A control command (SimControl.h) and its answer line.
    QString Control(const QString &line);
    // Reads the modem under its lock, e.g. its Store(), Rejected() or Reports().
    void Inspect(const std::function<void(const CSimModem &)> &look) const;
    // True once `condition` holds of the modem (checked under its lock at
    // each change: a command, an answer, an arrival), false after `timeoutMs`.
    bool WaitFor(const std::function<bool(const CSimModem &)> &condition, int timeoutMs) const;

private:
    CSimModemServer(const SimProfile &profile, std::unique_ptr<CSimLink> link, QString devicePath, QString linkPath);
    void Run();
    // Unsolicited lines at random moments (urcEveryMs) and the endless talk
    // of a chatty port, on a thread of their own.
    void Tick();
    void StopThread();
    // Waits before a late answer; with `passOn`, unsolicited output that
    // comes meanwhile goes out during the wait, before the answer, as on a
    // real line. False when stopped during the wait.
    bool SleepPassingOn(int ms, bool passOn);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    CSimModem m_modem;
    std::unique_ptr<CSimLink> m_link;
    QList<QByteArray> m_injected;
    std::function<void(const QString &)> m_log;
    std::function<void(const SimSubmission &)> m_submissionLog;
    bool m_stop = false;
    char m_lastWritten = '\n'; // the serving thread's: the last byte it put on the line
    QString m_devicePath;
    QString m_linkPath;
    std::thread m_thread;
    std::thread m_ticker;
};

} // namespace velmo::sim
