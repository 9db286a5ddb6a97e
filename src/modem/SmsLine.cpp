#include "modem/SmsLine.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "modem/SendRules.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace velmo::modem {

namespace {

const char kTerminator[] = "\x1A\r\n";

// The prompt answer holds a final error: the modem took no body.
bool RefusedAtPrompt(const QString &answer, SubmitVerdict &verdict)
{
    const QStringList lines = answer.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (FinalResultOf(line.toLatin1()) == FinalResult::Error) {
            verdict = {SubmitVerdict::Refused, line.trimmed()};
            return true;
        }
    }
    return false;
}

// Selects the message service; fast sending remembers it as the sign that
// the channel was set up.
const QByteArray kServiceCommand = "AT+CSMS=0";

// A command that sets something ("AT+CMGF=0") or asks what may be set
// ("AT+CSCS=?"): the modem keeps it until told otherwise, so fast sending
// need not say it twice.
bool IsSetting(const QByteArray &command)
{
    return command.contains('=') && !command.startsWith("AT+CMGS");
}

// Sends AT+CMGS on the byte-wise channel and reads until its prompt (true)
// or an error line (false, the line in `answer`). Other lines, an "OK"
// among them, are the late end of earlier answers: AT+CMGS is answered with
// its prompt or an error, never OK.
bool ReadDirectPrompt(CIrdaPort &port, const QByteArray &command, QString &answer)
{
    answer.clear();
    if (!port.SendLine(QString::fromLatin1(command), 1))
        return false;
    SleepMs(port.GetPacing().directSubmitSleepMs);
    QElapsedTimer elapsed;
    elapsed.start();
    QString line;
    for (;;) {
        const int left = int(port.GetPacing().readDeadlineMs - elapsed.elapsed());
        if (left <= 0 || !port.ReadLine(line, port.GetPacing().directLineTimeoutMs, left))
            return false;
        answer = line;
        if (FinalResultOf(line.toLatin1()) == FinalResult::Error)
            return false;
        if (line.contains(QLatin1Char('>')))
            return true;
    }
}

// The verdict on a body written on the byte-wise channel.
SubmitVerdict ReadDirectVerdict(CIrdaPort &port)
{
    SubmitVerdict verdict;
    // Lines until the verdict; a quiet line does not end the wait, the verdict time-out does.
    QElapsedTimer elapsed;
    elapsed.start();
    QString line;
    for (;;) {
        const int left = int(port.GetPacing().verdictTimeoutMs - elapsed.elapsed());
        if (left <= 0 || !port.ReadLine(line, left, left))
            break;
        if (JudgeSubmitLine(line.toLatin1(), verdict))
            return verdict;
        if (verdict.kind == SubmitVerdict::Accepted) {
            // "+CMGS: <mr>", then its final result: an error there refuses the
            // message, as on the other channel; silence leaves it accepted.
            const int quietMs = port.GetPacing().directLineTimeoutMs;
            if (port.ReadLine(line, quietMs, quietMs))
                JudgeSubmitLine(line.toLatin1(), verdict);
            return verdict;
        }
    }
    return verdict; // no verdict line, only silence or noise: it may have gone out
}

} // namespace

void CSerialSmsLine::Begin()
{
    if (SetUpOnce() && m_port.Setup().Known(kServiceCommand))
        return;
    Transact(m_port, "AT\r");
    Command(kServiceCommand);
}

bool CSerialSmsLine::Command(const QByteArray &command, QString *answer)
{
    CChannelSetup &setup = m_port.Setup();
    if (SetUpOnce()) {
        if (const std::optional<QString> known = setup.Known(command)) {
            if (answer)
                *answer = *known;
            return true;
        }
    }
    const bool ok = Transact(m_port, (command + '\r').constData());
    if (answer)
        *answer = m_port.LastResponse();
    if (!ok)
        setup.Forget(); // an error or a time-out: nothing set before is sure any more
    else if (SetUpOnce() && IsSetting(command))
        setup.Remember(command, m_port.LastResponse());
    return ok;
}

void CSerialSmsLine::KeepFormat(bool textMode)
{
    if (SetUpOnce()) {
        Command(textMode ? "AT+CMGF=1" : "AT+CMGF=0"); // said only when it is not known to be set
        return;
    }
    const QString format = QueryMessageFormat(m_port);
    if (textMode && format == QLatin1String("0"))
        SetTextFormat(m_port);
    else if (!textMode && format == QLatin1String("1"))
        SetPduFormat(m_port);
}

SubmitVerdict CSerialSmsLine::Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs)
{
    SubmitVerdict verdict;
    m_port.WriteCommand(command + '\r');
    if (!m_port.ReadPrompt()) {
        if (RefusedAtPrompt(m_port.LastResponse(), verdict))
            return verdict;
        // No prompt: the body is not written, as it could become commands
        // or be lost; a prompt that comes late is cancelled. Nothing went out.
        CancelPrompt(m_port);
        throw CSMSException::NoResponse();
    }
    SleepMs(promptSleepMs);
    // Whatever came after the prompt is dropped before the body is written:
    // the verdict is only what the modem says after the body.
    try {
        m_port.WriteCommand(body + kTerminator);
        SleepMs(m_port.GetPacing().submitAnswerSleepMs);
        verdict = m_port.ReadVerdict();
    } catch (const CSMSException &error) {
        // The body (or part of it, with its Ctrl-Z) may be with the modem.
        throw error.AfterBody();
    }
    if (verdict.kind != SubmitVerdict::Accepted)
        m_port.Setup().Forget();
    return verdict;
}

void CDirectSmsLine::Begin()
{
    const QString error = ProbeDirectChannel(m_port);
    if (!error.isEmpty())
        throw CSMSException::Failure(CSMSException::Kind::NoAnswer, error);
}

bool CDirectSmsLine::Command(const QByteArray &command, QString *answer)
{
    CChannelSetup &setup = m_port.Setup();
    if (SetUpOnce()) {
        if (const std::optional<QString> known = setup.Known(command)) {
            if (answer)
                *answer = *known;
            return true;
        }
    }
    QString line;
    const bool answered =
        TransactDirect(m_port, QString::fromLatin1(command), QStringLiteral("ERROR"), QStringLiteral("OK"), line, false);
    if (answer)
        *answer = line;
    // One line is read: a question's first line is its information, not OK.
    if (!answered || FinalResultOf(line.toLatin1()) == FinalResult::Error)
        setup.Forget();
    else if (SetUpOnce() && IsSetting(command))
        setup.Remember(command, line);
    return line == QLatin1String("OK");
}

SubmitVerdict CDirectSmsLine::Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs)
{
    SubmitVerdict verdict;
    QString answer;
    if (!ReadDirectPrompt(m_port, command, answer)) {
        if (RefusedAtPrompt(answer, verdict))
            return verdict;
        CancelPrompt(m_port); // as on the other channel: no body without a prompt
        throw CSMSException::NoResponse();
    }
    SleepMs(promptSleepMs);
    // What came on the same read as the prompt ("> " then "OK") is no verdict.
    m_port.DiscardUnread();
    try {
        const QByteArray bytes = body + '\x1A';
        m_port.WriteAll(bytes.constData(), std::size_t(bytes.size()));
        SleepMs(m_port.GetPacing().submitAnswerSleepMs);
        verdict = ReadDirectVerdict(m_port);
    } catch (const CSMSException &error) {
        throw error.AfterBody(); // the body may be with the modem
    }
    if (verdict.kind != SubmitVerdict::Accepted)
        m_port.Setup().Forget();
    return verdict;
}

QString ProbeDirectChannel(CIrdaPort &port)
{
    if (port.UseCounter != 0)
        return {};
    const QString noResponse = QString::fromLatin1(kNoResponseText);
    QString line;
    if (!port.SendLine(QStringLiteral("AT"), 1))
        return noResponse;
    const bool answered = port.ReadLine(line);
    if (!answered || line.contains(QLatin1Char('>'))) {
        // Silence or a prompt: a previous message may have left the modem
        // waiting for its body. ESC cancels that body without sending it.
        port.SendLine(QStringLiteral("\x1B"), 0);
        port.ReadLine(line);
        if (!port.SendLine(QStringLiteral("AT"), 1) || !port.ReadLine(line))
            return noResponse;
    }
    ++port.UseCounter;
    return {};
}

} // namespace velmo::modem
