#pragma once
// The normal channel to a modem: commands are written whole, answers are
// collected until a token appears or the line stays quiet for the time-out.
// Used by one thread at a time; no lock.

#include "modem/AnswerLines.h"
#include "modem/ChannelSetup.h"
#include "modem/Pacing.h"
#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velmo::modem {

class CSMSSerialPort {
public:
    static constexpr int kChunkBytes = 4096;

    explicit CSMSSerialPort(const platform::CSerialOpener *opener = nullptr,
                            const Pacing &pacing = Pacing::Default());
    virtual ~CSMSSerialPort();
    CSMSSerialPort(const CSMSSerialPort &) = delete;
    CSMSSerialPort &operator=(const CSMSSerialPort &) = delete;

    void SetOpener(const platform::CSerialOpener *opener) { m_opener = opener; }
    void SetPacing(const Pacing &pacing) { m_pacing = pacing; }
    const Pacing &GetPacing() const { return m_pacing; }

    // Port 0 does nothing. Otherwise closes, opens COM<port> and keeps
    // `timeoutMs` as the quiet time of every read and the write time-out.
    // Throws CSMSException with the system error; closed afterwards.
    void Open(unsigned timeoutMs, unsigned port);
    // Returns whether a port was open.
    bool Close();
    bool IsOpen() const { return m_device != nullptr; }

    // Drops what is unread first (DiscardUnread), so the next read sees only
    // the answer to these bytes; then writes all of them (waiting at most the
    // time-out) and returns the count written.
    long WriteCommand(const char *bytes, std::size_t length);
    long WriteCommand(const QByteArray &bytes) { return WriteCommand(bytes.constData(), std::size_t(bytes.size())); }

    // Collects the answer until `token` (ASCII, may be null) appears in it:
    // true; or until the line has been quiet for the time-out, or the read
    // deadline has passed: false. The echo of what was written and
    // unsolicited lines never satisfy the search. LastResponse() holds the
    // collected text afterwards in both cases (echo included, unsolicited
    // lines left out).
    bool ReadUntil(const char *token);
    // The answer to AT+CMGS: true once the prompt (">") came. An error line
    // ends the wait at once (false); an "OK" does not, as AT+CMGS is never
    // answered OK: it is the late or repeated end of an earlier answer.
    bool ReadPrompt();
    // The modem's verdict on a body just written: the first final result,
    // or "+CMGS: <mr>", after the echo. A quiet line does not end the wait;
    // the verdict time-out does.
    SubmitVerdict ReadVerdict();
    // True when the last read ended at its deadline with the line still talking.
    bool LastReadOverran() const { return m_overran; }
    // Reads until a whole final result line (OK, ERROR, +CMS ERROR: n,
    // +CME ERROR: n) after the echo, or until `deadlineMs` has passed: a quiet
    // line does not end the wait. LastResponse() and LastReadOverran() as
    // for ReadUntil.
    FinalResult ReadFinalResult(int deadlineMs);

    // Drops what is already waiting on the line and was never read (the rest
    // of an earlier answer, a late or repeated line), and traces it. Does not
    // wait; returns the number of bytes dropped.
    int DiscardUnread();
    // Drops what arrives until the line has been quiet for `quietMs`; false
    // when it was still talking after `limitMs`.
    bool DiscardUntilQuiet(int quietMs, int limitMs);

    // The two steps of ReadUntil.
    bool WaitForData(int ms);
    long ReadChunk(char *buffer, std::size_t capacity);

    const QString &LastResponse() const { return m_lastResponse; }

    // Who hears the lines the modem sends unasked (null: nobody; they are
    // dropped). Set by the thread that uses the channel, before it reads.
    void SetUnsolicitedListener(CUnsolicitedListener *listener) { m_tap.SetListener(listener); }
    // What fast sending has set on the modem; forgotten on Open and Close.
    CChannelSetup &Setup() { return m_setup; }
    unsigned PortNumber() const { return m_port; }
    unsigned TimeoutMs() const { return m_timeoutMs; }
    // Why the last Open failed, for the port scan.
    platform::SerialOpenFailure LastOpenFailure() const { return m_lastOpenFailure; }

private:
    enum class FinalStop { Any, ErrorOnly };
    bool Collect(const char *token, FinalStop stop);

    const platform::CSerialOpener *m_opener;
    Pacing m_pacing;
    std::unique_ptr<platform::CSerialDevice> m_device;
    unsigned m_timeoutMs = 15000;
    unsigned m_port = 0;
    QString m_lastResponse;
    CEchoSkipper m_echo;     // what the modem will echo of the writes since the last read
    QByteArray m_command;    // the last command line written, for telling its answer from noise
    bool m_overran = false;
    platform::SerialOpenFailure m_lastOpenFailure = platform::SerialOpenFailure::None;
    CChannelSetup m_setup;
    CUnsolicitedTap m_tap;
};

// True when `collected` holds a complete final result line (OK, ERROR,
// +CMS ERROR: n, +CME ERROR: n; with `errorsOnly`, one of the errors)
// starting at or after `from`.
bool HasFinalResultCode(const QByteArray &collected, qsizetype from = 0, bool errorsOnly = false);

} // namespace velmo::modem
