/*
 * Drives one serial-port modem for a job through one of two channels, chosen at construction: the
 * overlapped channel, or the byte-wise direct port when non-overlapped sending is set. Open keeps
 * any failure text, and Send reuses it as the NotOpen reason, so each later message fails with the
 * real cause. CheckReady and EndReports catch modem exceptions, turning them into a reason text or
 * into nothing.
 */
#include "sending/RowSender.h"

#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "modem/ReportRouting.h"
#include "modem/SmsLine.h"

namespace velmo::sending {

namespace {
// Upper bound only: the constructor takes the smaller of this and the pacing's quiet time, so a
// quiet time of 800 gives an 800 ms open timeout.
constexpr int kOpenTimeoutMs = 5000;
}

CModemRowSender::CModemRowSender(const platform::CSerialOpener *opener, const modem::Pacing &pacing, unsigned port,
                                 int smsMode, bool nonOverlapped, const modem::CSendEnvironment &environment)
    : m_port(port), m_smsMode(smsMode), m_nonOverlapped(nonOverlapped),
      // With scaled-down pacing the channel's quiet time follows it, so a
      // modem that stops answering is given up on in test time.
      m_openTimeoutMs(std::min(kOpenTimeoutMs, pacing.quietTimeMs)), m_readyDeadlineMs(pacing.readyDeadlineMs),
      m_environment(environment), m_channel(opener, pacing), m_direct(opener, pacing)
{
}

QString CModemRowSender::Open()
{
    // Cleared first, so a reopen that succeeds leaves no earlier error for Send to report.
    m_openError.clear();
    if (m_nonOverlapped) {
        // The direct port reports only success or failure, so its failure gets a fixed text.
        if (!m_direct.Open(int(m_port)))
            m_openError = QStringLiteral("The port could not be opened.");
        return m_openError;
    }
    try {
        m_channel.Open(unsigned(m_openTimeoutMs), m_port);
    } catch (const modem::CSMSException &error) {
        m_openError = modem::ErrorTextOf(error);
    }
    return m_openError;
}

void CModemRowSender::Close()
{
    m_channel.Close();
    m_direct.Close();
}

int CModemRowSender::Send(const modem::OutgoingSms &sms, modem::SendReceipt &receipt)
{
    using Kind = modem::CSMSException::Kind;
    // The mode is tested before the port, so an unsupported mode is reported as Unsupported even
    // when the port is closed.
    if (m_smsMode != 1 && m_smsMode != 2)
        throw modem::CSMSException::Failure(Kind::Unsupported,
                                            QStringLiteral("SMS mode %1 is not supported").arg(m_smsMode));
    if (m_nonOverlapped ? !m_direct.IsOpen() : !m_channel.IsOpen())
        throw modem::CSMSException::Failure(
            Kind::NotOpen, m_openError.isEmpty() ? QStringLiteral("the port is not open") : m_openError);
    const bool pdu = m_smsMode == 1;
    if (m_nonOverlapped)
        return pdu ? modem::SendPduSmsDirect(m_direct, sms, m_environment, &receipt)
                   : modem::SendTextSmsDirect(m_direct, sms, m_environment, &receipt);
    return pdu ? modem::SendPduSms(m_channel, sms, m_environment, &receipt)
               : modem::SendTextSms(m_channel, sms, m_environment, &receipt);
}

QString CModemRowSender::CheckReady()
{
    try {
        // Empty when the modem answered in time; a thrown error becomes the reason text, so the
        // caller sees it as not ready.
        return m_nonOverlapped ? modem::ReadyModem(m_direct, m_readyDeadlineMs)
                               : modem::ReadyModem(m_channel, m_readyDeadlineMs);
    } catch (const modem::CSMSException &error) {
        return modem::ErrorTextOf(error);
    }
}

void CModemRowSender::SetUnsolicitedListener(modem::CUnsolicitedListener *listener)
{
    // Both channels get the listener, whichever one this sender uses.
    m_channel.SetUnsolicitedListener(listener);
    m_direct.SetUnsolicitedListener(listener);
}

void CModemRowSender::EndReports()
{
    try {
        if (m_nonOverlapped) {
            if (!m_direct.IsOpen())
                return;
            // Unread input is cleared first, so the routing command's answers are not read behind
            // older bytes.
            m_direct.DiscardUnread();
            modem::CDirectSmsLine line(m_direct);
            modem::KeepReports(line);
            m_direct.DiscardUnread(); // what came during the routing's answers
        } else {
            if (!m_channel.IsOpen())
                return;
            m_channel.DiscardUnread();
            modem::CSerialSmsLine line(m_channel);
            modem::KeepReports(line);
            m_channel.DiscardUnread(); // what came during the routing's answers
        }
    } catch (const modem::CSMSException &) {
        // A device that is gone keeps nothing for us; the job is over either way.
    }
}

} // namespace velmo::sending
