#pragma once
// Reading what a modem says back: its echo of what we wrote, unsolicited
// lines that may arrive at any moment, and the lines that end an answer.
// Pure pieces, shared by both channel kinds.

#include "modem/Unsolicited.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>

namespace velmo::modem {

// Lines a modem may send at any moment (new message, ring, registration,
// signal, status report). `command` is the command being answered: a line
// it asks for ("+CREG: 0,1" after "AT+CREG?") is its answer, not noise.
bool IsUnsolicited(QByteArrayView line, QByteArrayView command = {});

enum class FinalResult { None, Ok, Error };
// "OK", "ERROR", "+CMS ERROR: ...", "+CME ERROR: ..." as a whole (trimmed) line.
FinalResult FinalResultOf(QByteArrayView line);

// The modem's verdict on a submitted message.
struct SubmitVerdict {
    enum Kind { NoAnswer, Accepted, Refused } kind = NoAnswer;
    QString text; // Refused: the error line; NoAnswer: what came instead, if anything
    int reference = -1; // Accepted: the <mr> of "+CMGS: <mr>", when the modem gave one
};

// Judges one whole line of the answer to a body. Returns true when the line
// decides the verdict (a final result); "+CMGS: <mr>" marks it accepted and
// leaves the final OK to come.
bool JudgeSubmitLine(QByteArrayView line, SubmitVerdict &verdict);

// Skips the modem's echo of the bytes we wrote. Modems differ in echoing
// Ctrl-Z, CR and LF, so those may be missing; the first byte that is not
// the echo ends it (echo off).
class CEchoSkipper {
public:
    void Expect(QByteArrayView written) { m_expected.append(written.data(), written.size()); }
    void Reset()
    {
        m_expected.clear();
        m_at = 0;
    }
    // True when `byte` is the echo and is to be left out of the answer.
    bool Skip(char byte);

private:
    QByteArray m_expected;
    qsizetype m_at = 0;
};

// A channel's ear for what the modem says unasked: each whole unsolicited
// line goes to the listener (if there is one); +CMT and a PDU-mode +CDS
// ("+CDS: <length>") keep the next line as their body. It lives as long as
// the channel, so a head read at the end of one answer finds its body in
// the next read. Used by the thread that reads the channel.
class CUnsolicitedTap {
public:
    void SetListener(CUnsolicitedListener *listener) { m_listener = listener; }
    void SetPort(unsigned port) { m_port = port; }
    bool HasListener() const { return m_listener != nullptr; }
    // A whole unsolicited line.
    void Line(QByteArrayView line);
    // The next line that is not blank is the body of the last head.
    bool WantsBody() const { return !m_head.isEmpty(); }
    // Takes `line` as that body: true; false when it cannot be one (a final
    // result or another unsolicited line: the body never came).
    bool Body(QByteArrayView line);
    // Bytes read outside any answer (the drain before a command): their
    // unsolicited lines and bodies are handed on; a line cut at the end is
    // kept for the next feed.
    void Feed(QByteArrayView bytes);
    // A line cut at the end of a read (a head, or a body on its way) waits
    // here for the rest, which the next read begins with.
    void KeepPartial(QByteArrayView bytes) { m_partial = bytes.toByteArray(); }
    QByteArray TakePartial() { return std::exchange(m_partial, QByteArray()); }
    void Reset()
    {
        m_head.clear();
        m_partial.clear();
    }

private:
    CUnsolicitedListener *m_listener = nullptr;
    unsigned m_port = 0;
    QByteArray m_head;    // a head waiting for its body
    QByteArray m_partial; // Feed: a line not yet ended
};

// A line that is a head with a body on the next line: +CMT, and +CDS in PDU mode.
bool HasBodyLine(QByteArrayView line);

// The answer as it arrives, with every unsolicited line taken out as soon
// as it is complete (and handed to `tap`, with its body, when given). NUL
// bytes become blanks.
class CAnswerText {
public:
    // With a tap, the answer begins with the line an earlier read cut short.
    explicit CAnswerText(QByteArray command = {}, CUnsolicitedTap *tap = nullptr);
    // At the end of a read: a line cut short that is unsolicited (or the body
    // of one) goes back to the tap for the next read, out of this answer.
    void HandBackPartial();
    void Append(char byte);
    const QByteArray &Bytes() const { return m_bytes; }
    // The bytes a token search may look at: all but a partial unsolicited line.
    QByteArrayView Searchable() const;
    // Where the line in progress starts.
    qsizetype LineStart() const { return m_lineStart; }

private:
    QByteArray m_command;
    CUnsolicitedTap *m_tap = nullptr;
    QByteArray m_bytes;
    qsizetype m_lineStart = 0;
};

} // namespace velmo::modem
