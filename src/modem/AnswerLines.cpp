/*
 * Splits a modem's byte stream into lines and sorts them. CUnsolicitedTap takes the unsolicited
 * lines and holds a +CMT or PDU-mode +CDS head until its body line arrives, while CAnswerText
 * keeps only the lines that answer the current command. A line cut at the end of one read passes
 * from HandBackPartial to the tap and is replayed by the next CAnswerText's constructor, so the
 * tap must outlive single answers. CEchoSkipper drops the echo of written bytes, and
 * JudgeSubmitLine folds the lines of a submit's answer into one SubmitVerdict.
 */
#include "modem/AnswerLines.h"

#include <utility>

namespace velmo::modem {

namespace {

// Prefixes of the unsolicited result codes modems commonly send.
constexpr const char *kUnsolicited[] = {
    "+CMTI:", "+CMT:",  "+CDSI:", "+CDS:",  "+CBM:",  "+CBMI:", "+CRING:", "+CLIP:",  "+CREG:",  "+CGREG:",
    "+CEREG:", "+CIEV:", "+CUSD:", "^RSSI:", "^BOOT:", "^MODE:", "^SRVST:", "^SIMST:", "^HCSQ:", "^DSFLOWRPT:",
    "RING",
};

QByteArrayView Trimmed(QByteArrayView line)
{
    return line.trimmed();
}

// `partial`: the line may still grow, so the start of a prefix counts too.
bool Unsolicited(QByteArrayView line, QByteArrayView command, bool partial)
{
    const QByteArrayView text = partial ? line.trimmed() : Trimmed(line);
    if (text.isEmpty())
        return false;
    // The first prefix in table order that fits decides; with `partial`, "+CM" fits "+CMTI:"
    // because the rest may still arrive.
    for (const char *prefix : kUnsolicited) {
        const QByteArrayView p(prefix);
        const bool starts = text.startsWith(p) || (partial && text.size() < p.size() && p.startsWith(text));
        if (!starts)
            continue;
        // RING has no colon, so a whole line counts only when it is exactly RING, while a partial
        // line counts as soon as it starts with RING.
        if (p == "RING" && !partial && text != "RING")
            continue;
        if (p == "RING")
            return true;
        // "AT+CREG?" asks for "+CREG: ..."; the command names it without the colon.
        const QByteArray name = p.chopped(1).toByteArray();
        // Upper-casing the command lets a lower-case "at+creg?" still claim its answer; with no
        // command every matching line is unsolicited.
        return command.isEmpty() || !QByteArray(command.data(), command.size()).toUpper().contains(name);
    }
    return false;
}

} // namespace

bool IsUnsolicited(QByteArrayView line, QByteArrayView command)
{
    return Unsolicited(line, command, false);
}

FinalResult FinalResultOf(QByteArrayView line)
{
    const QByteArrayView text = Trimmed(line);
    if (text == "OK")
        return FinalResult::Ok;
    if (text == "ERROR" || text.startsWith("+CMS ERROR:") || text.startsWith("+CME ERROR:"))
        return FinalResult::Error;
    return FinalResult::None;
}

bool JudgeSubmitLine(QByteArrayView line, SubmitVerdict &verdict)
{
    const QByteArrayView text = Trimmed(line);
    switch (FinalResultOf(text)) {
    case FinalResult::Ok:
        // The reference of a "+CMGS: <mr>" before it stays.
        verdict = {SubmitVerdict::Accepted, {}, verdict.kind == SubmitVerdict::Accepted ? verdict.reference : -1};
        return true;
    case FinalResult::Error:
        verdict = {SubmitVerdict::Refused, QString::fromLatin1(text)};
        return true;
    case FinalResult::None:
        break;
    }
    // A +CMGS line marks acceptance; any other non-empty line is kept as the text only while no
    // verdict has formed, so a line after +CMGS leaves it alone.
    if (text.startsWith("+CMGS:")) {
        bool ok = false;
        // A reference that is not a number or lies outside 0..255 becomes -1; false is still
        // returned, so only the final OK or error decides.
        const int reference = text.sliced(6).toByteArray().trimmed().toInt(&ok);
        verdict = {SubmitVerdict::Accepted, {}, ok && reference >= 0 && reference <= 255 ? reference : -1};
    }
    else if (!text.isEmpty() && verdict.kind == SubmitVerdict::NoAnswer)
        verdict.text = QString::fromLatin1(text);
    return false;
}

bool CEchoSkipper::Skip(char byte)
{
    // Expected "AT\r" against received "AT\n": A and T are skipped; the LF does not match the CR,
    // which is passed over as unechoed, the end is reached, and the LF goes to the answer.
    while (m_at < m_expected.size()) {
        const char expected = m_expected[m_at];
        if (byte == expected) {
            ++m_at;
            return true;
        }
        if (expected == '\x1A' || expected == '\r' || expected == '\n') {
            ++m_at; // not echoed by this modem
            continue;
        }
        // The rest of the expected echo is abandoned, so every later byte is answer until Reset.
        m_at = m_expected.size(); // no (more) echo: this is the answer
    }
    return false;
}

bool HasBodyLine(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    if (text.startsWith("+CMT:"))
        return true;
    // Text mode gives a report's fields on its own line, after commas.
    return text.startsWith("+CDS:") && !text.contains(',');
}

void CUnsolicitedTap::Line(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    if (HasBodyLine(text)) {
        // The head is not reported yet; it goes out with its body from Body, and while it waits
        // WantsBody is true.
        m_head = text.toByteArray();
        return;
    }
    if (m_listener)
        m_listener->Heard(m_port, {text.toByteArray(), {}});
}

bool CUnsolicitedTap::Body(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    // The head is cleared whatever the line is, so a head whose body never came is dropped, not
    // reported.
    const QByteArray head = std::exchange(m_head, QByteArray());
    if (FinalResultOf(text) != FinalResult::None || IsUnsolicited(text))
        return false;
    if (m_listener)
        m_listener->Heard(m_port, {head, text.toByteArray()});
    return true;
}

void CUnsolicitedTap::Feed(QByteArrayView bytes)
{
    m_partial.append(bytes.data(), bytes.size());
    qsizetype start = 0;
    // Each CR or LF ends a line, so CR LF yields an empty line that is skipped; lines that are
    // neither a body nor unsolicited are dropped.
    for (qsizetype i = 0; i < m_partial.size(); ++i) {
        if (m_partial[i] != '\r' && m_partial[i] != '\n')
            continue;
        const QByteArrayView line = QByteArrayView(m_partial).sliced(start, i - start).trimmed();
        start = i + 1;
        if (line.isEmpty())
            continue;
        if (WantsBody() && Body(line))
            continue;
        if (IsUnsolicited(line))
            Line(line);
    }
    // Only the bytes after the last line end stay, to be joined by the next Feed.
    m_partial.remove(0, start);
    constexpr qsizetype kLongestLine = 1024; // a line never ended is noise, not a message
    if (m_partial.size() > kLongestLine)
        m_partial.clear();
}

CAnswerText::CAnswerText(QByteArray command, CUnsolicitedTap *tap) : m_command(std::move(command)), m_tap(tap)
{
    // Replaying the kept bytes through Append judges them as if they had just arrived, so a head
    // cut at the end of the last read still finds its body.
    if (m_tap)
        for (const char byte : m_tap->TakePartial())
            Append(byte);
}

void CAnswerText::HandBackPartial()
{
    if (!m_tap)
        return;
    const QByteArrayView tail = QByteArrayView(m_bytes).sliced(m_lineStart);
    if (tail.trimmed().isEmpty() || !(m_tap->WantsBody() || Unsolicited(tail, m_command, true)))
        return;
    m_tap->KeepPartial(tail);
    m_bytes.truncate(m_lineStart);
}

void CAnswerText::Append(char byte)
{
    // The terminator is appended too, so a kept line leaves its CR or LF in the answer, while a
    // removed line loses it with the truncate.
    m_bytes.append(byte == '\0' ? ' ' : byte);
    if (byte != '\n' && byte != '\r')
        return;
    const QByteArrayView line = QByteArrayView(m_bytes).sliced(m_lineStart, m_bytes.size() - 1 - m_lineStart);
    if (m_tap && m_tap->WantsBody()) {
        // A blank line here is the LF after a head's CR; a line Body refuses falls through, its
        // head dropped, to be judged as unsolicited or as answer.
        if (line.trimmed().isEmpty() || m_tap->Body(line)) {
            m_bytes.truncate(m_lineStart); // the line ends between a head and its body, or the body
            return;
        }
    }
    if (IsUnsolicited(line, m_command)) {
        if (m_tap)
            m_tap->Line(line);
        m_bytes.truncate(m_lineStart);
    } else {
        m_lineStart = m_bytes.size();
    }
}

QByteArrayView CAnswerText::Searchable() const
{
    if (m_tap && m_tap->WantsBody())
        return QByteArrayView(m_bytes).first(m_lineStart); // a body on its way is no answer
    const QByteArrayView tail = QByteArrayView(m_bytes).sliced(m_lineStart);
    // A tail such as "+CM" or "RI" could still grow into an unsolicited line, so a search for "OK"
    // must not see it yet.
    if (Unsolicited(tail, m_command, true))
        return QByteArrayView(m_bytes).first(m_lineStart);
    return m_bytes;
}

} // namespace velmo::modem
