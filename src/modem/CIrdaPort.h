#pragma once
// The simple byte-wise channel: plain writes, one-byte non-blocking reads and
// polling. Used for sending when the "Sent Non Overlapped" switch is on.

#include "modem/AnswerLines.h"
#include "modem/ChannelSetup.h"
#include "modem/Pacing.h"
#include "platform/SerialDevice.h"

#include <QString>
#include <memory>

namespace velmo::modem {

class CIrdaPort {
public:
    explicit CIrdaPort(const platform::CSerialOpener *opener = nullptr,
                       const Pacing &pacing = Pacing::Default());
    virtual ~CIrdaPort();
    CIrdaPort(const CIrdaPort &) = delete;
    CIrdaPort &operator=(const CIrdaPort &) = delete;

    void SetOpener(const platform::CSerialOpener *opener) { m_opener = opener; }
    void SetPacing(const Pacing &pacing) { m_pacing = pacing; }
    const Pacing &GetPacing() const { return m_pacing; }

    // Closes first; never throws.
    bool Open(int port);
    // Purges both directions and closes; errors are swallowed.
    void Close();
    bool IsOpen() const { return m_device != nullptr; }

    // One non-blocking read of one byte: 1 when a byte came, else 0.
    int ReadByte(unsigned char &byte);
    // Throws CSMSException with the system's text when the byte cannot be written.
    void WriteByte(unsigned char byte);
    // False when no byte could be written for longer than the write time-out.
    bool WriteAll(const char *bytes, std::size_t count);
    // The next answer line, without its framing: the echo of what was written
    // and unsolicited lines are skipped, and a prompt ("> ", which has no line
    // end) counts as the line ">" once nothing follows it. False when nothing
    // came within the line time-out since the last byte, or the read deadline
    // passed with the line still talking.
    bool ReadLine(QString &line);
    // The same, waiting up to `quietMs` since the last byte and `deadlineMs` in all.
    bool ReadLine(QString &line, int quietMs, int deadlineMs);
    // Drops what is unread (traced), appends CR when `appendCr` is 1, writes
    // the text in the ANSI code page.
    bool SendLine(const QString &text, int appendCr);
    // Drops what is already waiting on the line and was never read, traces
    // it, and purges both directions. Returns the number of bytes dropped.
    int DiscardUnread();
    // Drops what arrives until the line has been quiet for `quietMs`; false
    // when it was still talking after `limitMs`.
    bool DiscardUntilQuiet(int quietMs, int limitMs);

    int PortNumber() const { return m_port; }
    // Who hears the lines the modem sends unasked (null: nobody; they are
    // dropped). Set by the thread that uses the channel, before it reads.
    void SetUnsolicitedListener(CUnsolicitedListener *listener) { m_tap.SetListener(listener); }
    // What fast sending has set on the modem; forgotten on Open and Close.
    CChannelSetup &Setup() { return m_setup; }
    // The direct sender probes with "AT" only while this is 0.
    int UseCounter = 0;

private:
    const platform::CSerialOpener *m_opener;
    Pacing m_pacing;
    std::unique_ptr<platform::CSerialDevice> m_device;
    int m_port = 0;
    CEchoSkipper m_echo;  // what the modem will echo of the writes since the last read
    QByteArray m_command; // the last command line sent
    CChannelSetup m_setup;
    CUnsolicitedTap m_tap;
};

} // namespace velmo::modem
