#include "sending/RowSender.h"

#include "modem/CSMSException.h"
#include "modem/ModemReady.h"

namespace velmo::sending {

namespace {
constexpr int kOpenTimeoutMs = 5000;
}

CModemRowSender::CModemRowSender(const platform::CSerialOpener *opener, const modem::Pacing &pacing, unsigned port,
                                 int smsMode, bool nonOverlapped, const modem::CSendEnvironment &environment)
    : m_port(port), m_smsMode(smsMode), m_nonOverlapped(nonOverlapped),
      // With scaled-down pacing the channel's quiet time follows it, so a
      // modem that stops answering is given up on in test time.
      m_openTimeoutMs(std::min(kOpenTimeoutMs, pacing.quietTimeMs)), m_environment(environment),
      m_channel(opener, pacing), m_direct(opener, pacing)
{
}

QString CModemRowSender::Open()
{
    // Readied before the job's first word: a modem left at a message prompt
    // would otherwise send our commands as a message to someone else.
    if (m_nonOverlapped) {
        if (!m_direct.Open(int(m_port)))
            return QStringLiteral("The port could not be opened.");
        return modem::ReadyModem(m_direct, m_direct.GetPacing().readyDeadlineMs);
    }
    try {
        m_channel.Open(unsigned(m_openTimeoutMs), m_port);
        return modem::ReadyModem(m_channel, m_channel.GetPacing().readyDeadlineMs);
    } catch (const modem::CSMSException &error) {
        return modem::ErrorTextOf(error);
    }
}

void CModemRowSender::Close()
{
    m_channel.Close();
    m_direct.Close();
}

void CModemRowSender::Send(const modem::OutgoingSms &sms)
{
    try {
        SendOnChannel(sms);
    } catch (const modem::CSMSException &error) {
        const auto code = error.Code();
        if (code && (*code & 0xFFFF0000u) == modem::CSMSException::kSystemErrorBase)
            m_lineLost = true;
        throw;
    }
}

void CModemRowSender::SendOnChannel(const modem::OutgoingSms &sms)
{
    if (m_smsMode != 1 && m_smsMode != 2)
        throw modem::CSMSException::ModemError(QStringLiteral("+CMS ERROR: 500"));
    const bool pdu = m_smsMode == 1;
    if (m_nonOverlapped) {
        if (pdu)
            modem::SendPduSmsDirect(m_direct, sms, m_environment);
        else
            modem::SendTextSmsDirect(m_direct, sms, m_environment);
    } else if (pdu) {
        modem::SendPduSms(m_channel, sms, m_environment);
    } else {
        modem::SendTextSms(m_channel, sms, m_environment);
    }
}

} // namespace velmo::sending
