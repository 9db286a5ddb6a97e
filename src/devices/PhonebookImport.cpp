/*
 * Reads a device's contacts over the query channel of CDeviceTables, first closing every port the
 * tables hold. It also builds the message shown when the device cannot be read.
 */
#include "devices/PhonebookImport.h"

#include "devices/DeviceSelection.h"
#include "modem/CSMSException.h"
#include "modem/ModemReady.h"
#include "modem/Phonebook.h"

namespace velmo::devices {

PhonebookOutcome ReadDevicePhonebook(CDeviceTables &tables, unsigned port, unsigned openTimeoutMs,
                                     bool nonOverlapped, const std::function<void(const PhonebookContact &)> &contactRead)
{
    PhonebookOutcome outcome;
    // Every port is closed before the query channel opens `port`.
    tables.CloseAllPorts(nonOverlapped);
    modem::CSMSSerialPort &channel = tables.QueryChannel();
    try {
        channel.Open(openTimeoutMs, port);
        modem::ReadyModemOrRaise(channel);
        modem::ReadPhonebook(channel, [&](const QString &number, const QString &name) {
            // An empty place of the book (the echo of its command is no entry).
            if (number.isEmpty() && name.isEmpty())
                return;
            outcome.contacts.append({number, name});
            if (contactRead)
                contactRead(outcome.contacts.back());
        });
        // Set only when the open, the readying and the whole read finish without a CSMSException.
        outcome.ok = true;
    } catch (const modem::CSMSException &error) {
        outcome.errorText = modem::ErrorTextOf(error);
    }
    // Closed on both the success and the failure path.
    channel.Close();
    return outcome;
}

// With an empty errorText, only the base not-working text is returned.
QString PhonebookFailureText(const QString &errorText)
{
    QString text = QLatin1String(kDeviceNotWorkingText);
    if (!errorText.isEmpty())
        text += QStringLiteral("\n\nOR\n\nDevice Connection Error : ") + errorText;
    return text;
}

} // namespace velmo::devices
