#pragma once
// The four senders against the simulated modem over a pty: a fixture that
// sends with either channel kind and either pacing preset, and helpers to
// read what the modem took.

#include "devices/DeviceTables.h"
#include "modem/CSMSException.h"
#include "modem/OutgoingSms.h"
#include "support/SimLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace velmo::test {

using namespace velmo::modem;


enum class Sender { Pdu, Text, PduDirect, TextDirect };

inline const char *NameOf(Sender sender)
{
    switch (sender) {
    case Sender::Pdu: return "Pdu";
    case Sender::Text: return "Text";
    case Sender::PduDirect: return "PduDirect";
    case Sender::TextDirect: return "TextDirect";
    }
    return "?";
}

inline void PrintTo(Sender sender, std::ostream *out)
{
    *out << NameOf(sender);
}

inline bool IsDirect(Sender sender)
{
    return sender == Sender::PduDirect || sender == Sender::TextDirect;
}

// The system's pacing (with short fixed waits) and the fast preset must give
// the same outcomes.
inline Pacing PacingFor(bool fast)
{
    Pacing pacing = velmo::test::TestPacing();
    if (fast) {
        pacing.submitAnswerSleepMs = pacing.betweenPartsSleepMs = pacing.textPromptSleepMs =
            pacing.directSubmitSleepMs = 0;
        pacing.endAtFinalResult = true;
        pacing.setUpOnce = true;
    }
    return pacing;
}

class SenderFixture {
public:
    explicit SenderFixture(bool fast, const sim::SimProfile &profile = sim::SimProfile::Default())
        : line(profile), pacing(PacingFor(fast)), tables(nullptr, pacing, nullptr), options(false, false)
    {
        environment.options = &options;
        environment.stopSendingFlag = &stop;
        environment.concatReference = &reference;
        environment.defaultServiceCentre = tables.DefaultServiceCentres();
        devices::DeviceSetting device;
        device.port = CSimLine::kPort;
        device.report.serviceCentre = QStringLiteral("+447785016005");
        tables.AddDevice(device);
    }

    // Sends and returns the error text, empty on success.
    QString Send(Sender sender, const OutgoingSms &sms)
    {
        const std::optional<CSMSException> error = SendRaising(sender, sms);
        return error ? ErrorTextOf(*error) : QString();
    }

    // Sends and returns what was raised; nothing when the modem took the message.
    std::optional<CSMSException> SendRaising(Sender sender, const OutgoingSms &sms)
    {
        try {
            if (IsDirect(sender)) {
                if (!direct.IsOpen() && !direct.Open(int(CSimLine::kPort)))
                    return CSMSException::Failure(CSMSException::Kind::NotOpen, QStringLiteral("(could not open)"));
                if (sender == Sender::PduDirect)
                    SendPduSmsDirect(direct, sms, environment);
                else
                    SendTextSmsDirect(direct, sms, environment);
            } else {
                if (!port.IsOpen())
                    port.Open(unsigned(pacing.quietTimeMs), CSimLine::kPort);
                if (sender == Sender::Pdu)
                    SendPduSms(port, sms, environment);
                else
                    SendTextSms(port, sms, environment);
            }
        } catch (const CSMSException &error) {
            return error;
        }
        return std::nullopt;
    }

    void SetOptions(bool flash, bool unicode) { options = CFixedMessageOptions(flash, unicode); }

    CSimLine line;
    Pacing pacing;
    devices::CDeviceTables tables;
    CFixedMessageOptions options;
    std::atomic<bool> stop{false};
    CConcatReference reference;
    CSendEnvironment environment;
    CSMSSerialPort port{line.opener.get(), pacing};
    CIrdaPort direct{line.opener.get(), pacing};
};

inline OutgoingSms Sms(const QString &number, const QString &text, const QString &serviceCentre = {})
{
    OutgoingSms sms;
    sms.Number = number;
    sms.Text = text;
    sms.ServiceCentre = serviceCentre;
    return sms;
}

// The texts the modem accepted, long messages joined by their parts.
inline QStringList DeliveredTexts(const QList<sim::SimSubmission> &submissions)
{
    QStringList texts;
    QList<sim::SimSubmission> parts;
    for (const sim::SimSubmission &s : submissions) {
        if (s.concatReference < 0) {
            texts << s.text;
            continue;
        }
        parts << s;
        if (parts.size() == s.concatTotal) {
            std::sort(parts.begin(), parts.end(),
                      [](const auto &a, const auto &b) { return a.concatIndex < b.concatIndex; });
            QString joined;
            for (const auto &p : parts)
                joined += p.text;
            texts << joined;
            parts.clear();
        }
    }
    return texts;
}

// How many AT+CMGS commands the modem was given: a message refused before
// sending must not even have started one.
inline int SubmitCommands(const QStringList &commands)
{
    return int(std::count_if(commands.begin(), commands.end(),
                             [](const QString &c) { return c.startsWith(QLatin1String("AT+CMGS")); }));
}

inline QString Repeat(const QString &unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out.left(count);
}

// A test run for each sender under each pacing preset.
class SenderPacingTest : public ::testing::TestWithParam<std::tuple<Sender, bool>> {
protected:
    Sender sender() const { return std::get<0>(GetParam()); }
    bool fast() const { return std::get<1>(GetParam()); }
};

inline std::string SenderPacingName(const ::testing::TestParamInfo<std::tuple<Sender, bool>> &info)
{
    return std::string(NameOf(std::get<0>(info.param))) + (std::get<1>(info.param) ? "_Fast" : "_Default");
}

} // namespace velmo::test
