#include "modem/SmsLine.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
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
            // "+CMGS: <mr>" is enough; take its OK off the line if it comes soon.
            const int shortWait = port.GetPacing().directLineTimeoutMs / 10;
            port.ReadLine(line, shortWait, shortWait);
            return verdict;
        }
    }
    return verdict; // no verdict line, only silence or noise: it may have gone out
}

} // namespace

void CSerialSmsLine::Begin()
{
    Transact(m_port, "AT\r");
    Transact(m_port, "AT+CSMS=0\r");
}

bool CSerialSmsLine::Command(const QByteArray &command, QString *answer)
{
    const bool ok = Transact(m_port, (command + '\r').constData());
    if (answer)
        *answer = m_port.LastResponse();
    return ok;
}

void CSerialSmsLine::KeepFormat(bool textMode)
{
    const QString format = QueryMessageFormat(m_port);
    if (textMode && format == QLatin1String("0"))
        SetTextFormat(m_port);
    else if (!textMode && format == QLatin1String("1"))
        SetPduFormat(m_port);
}

SubmitVerdict CSerialSmsLine::Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs)
{
    SubmitVerdict verdict;
    const bool prompted = Transact(m_port, (command + '\r').constData(), ">");
    const QString promptAnswer = m_port.LastResponse();
    if (!prompted && RefusedAtPrompt(promptAnswer, verdict))
        return verdict;
    SleepMs(promptSleepMs);
    try {
        m_port.WriteCommand(body + kTerminator);
        SleepMs(m_port.GetPacing().submitAnswerSleepMs);
        verdict = m_port.ReadVerdict();
    } catch (const CSMSException &error) {
        // The body (or part of it, with its Ctrl-Z) may be with the modem.
        throw error.AfterBody();
    }
    if (verdict.kind == SubmitVerdict::NoAnswer && verdict.text.isEmpty() && !prompted)
        verdict.text = promptAnswer;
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
    QString line;
    TransactDirect(m_port, QString::fromLatin1(command), QStringLiteral("ERROR"), QStringLiteral("OK"), line, false);
    if (answer)
        *answer = line;
    return line == QLatin1String("OK");
}

SubmitVerdict CDirectSmsLine::Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs)
{
    SubmitVerdict verdict;
    QString answer;
    const bool prompted =
        TransactDirect(m_port, QString::fromLatin1(command), QStringLiteral("ERROR"), QStringLiteral(">"), answer, true);
    if (!prompted && RefusedAtPrompt(answer, verdict))
        return verdict;
    SleepMs(promptSleepMs);
    try {
        const QByteArray bytes = body + '\x1A';
        m_port.WriteAll(bytes.constData(), std::size_t(bytes.size()));
        SleepMs(m_port.GetPacing().submitAnswerSleepMs);
        return ReadDirectVerdict(m_port);
    } catch (const CSMSException &error) {
        throw error.AfterBody(); // the body may be with the modem
    }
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
