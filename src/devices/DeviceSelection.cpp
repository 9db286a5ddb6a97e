/*
 * Checks each ticked row of the wizard's device list again and, once every ticked row is either
 * accepted or skipped, writes the selection into the device tables. ConfirmSelection first rejects
 * a list with no usable row and an invalid custom centre. It then runs CheckRow on each ticked
 * row, where the user may skip that row or end the whole confirmation. Writing happens only for
 * accepted rows: ApplyRowSettings sets each row's mode and centre, then SelectDevices marks the
 * chosen ports and resets their quotas.
 */
#include "devices/DeviceSelection.h"

#include "modem/AtCommands.h"
#include "modem/CSMSException.h"
#include "modem/DeviceQueries.h"
#include "modem/ModemReady.h"

#include <algorithm>

namespace velmo::devices {

namespace {

// Skip drops only this row; End abandons the whole confirmation and leaves the result at Stay.
enum class Check { Accepted, Skip, End };

// OK skips the row, Cancel ends the confirmation.
Check AskSkip(platform::CMessageService &messages, const QString &text)
{
    return messages.AskOkCancel(text) ? Check::Skip : Check::End;
}

// Leaves the channel open; CheckRow's guard closes it.
bool DeviceAnswers(CDeviceTables &tables, unsigned port, const SelectionRequest &request)
{
    modem::CSMSSerialPort &channel = tables.QueryChannel();
    try {
        tables.CloseAllPorts(request.nonOverlapped);
        channel.Open(request.openTimeoutMs, port);
        // Any non-empty text from ReadyModem counts as the device not answering.
        if (!modem::ReadyModem(channel, channel.GetPacing().readyDeadlineMs).isEmpty())
            return false;
        modem::ResetModem(channel);
        return true;
    } catch (const modem::CSMSException &) {
        return false;
    }
}

Check CheckRow(CDeviceTables &tables, const DeviceRow &row, const SelectionRequest &request,
               platform::CMessageService &messages)
{
    // Checks run in this order: a row with no port, a port name with no number, a device that does
    // not answer, a missing service centre, and a blank mode. The first failing check asks the
    // user.
    const QString prefix = row.comPort + QStringLiteral(" - ") + row.details + QStringLiteral("\r\n\r\n");
    const QString notWorking = prefix + QLatin1String(kDeviceNotWorkingText) + QLatin1String(kContinueWithoutText);
    if (row.comPort.isEmpty())
        return AskSkip(messages, prefix + QLatin1String(kNoDeviceSelectedText));
    const unsigned port = PortNumberOf(row.comPort);
    if (port == 0)
        return AskSkip(messages, notWorking);

    struct SCloses {
        modem::CSMSSerialPort &channel;
        ~SCloses() { channel.Close(); }
    } closes{tables.QueryChannel()};
    if (!DeviceAnswers(tables, port, request))
        return AskSkip(messages, notWorking);

    QString custom;
    // A default centre counts only when the tables' report has a non-blank one and the row shows
    // one too. Otherwise the tables must already hold a custom centre in use for this port.
    const bool hasDefault = !tables.DefaultServiceCentreOf(port).trimmed().isEmpty() && !row.defaultSmsc.isEmpty();
    if (!hasDefault && !tables.CustomNumberOf(row.comPort, custom))
        return AskSkip(messages, prefix + QString::fromUtf8(kNoDefaultSmscText) + QLatin1String(kContinueWithoutText));
    if (ModeCodeOf(row.smsMode) == kModeNone)
        return AskSkip(messages, prefix + QStringLiteral("SMS Mode details should not be blanked.")
                                     + QLatin1String(kContinueWithoutText));
    return Check::Accepted;
}

} // namespace

void ApplyRowSettings(CDeviceTables &tables, const DeviceRow &row)
{
    const unsigned port = PortNumberOf(row.comPort);
    // An unknown mode text leaves the stored mode unchanged.
    if (const SmsModeCode mode = ModeCodeOf(row.smsMode); mode != kModeNone)
        tables.SetMode(port, mode);
    // Any value other than "Y" switches the device back to its own centre and clears the stored
    // custom number.
    if (row.useCustom == QLatin1String("Y"))
        tables.UseCustomCentre(port, row.smsc);
    else
        tables.UseOwnCentre(port);
}

SelectionResult ConfirmSelection(CDeviceTables &tables, const SelectionRequest &request,
                                 platform::CMessageService &messages)
{
    SelectionResult result;
    const bool anyValid = std::any_of(request.rows.begin(), request.rows.end(), [](const DeviceRow &row) {
        return row.checked && !row.comPort.isEmpty() && PortNumberOf(row.comPort) > 0;
    });
    // Informs the user and returns at Stay when no row is ticked with a numbered port.
    if (!anyValid) {
        messages.Inform(QLatin1String(kSelectValidDeviceText));
        return result;
    }
    if (request.customTicked && !IsValidServiceCentre(request.customNumber)) {
        messages.Inform(QLatin1String(kInvalidSmscText));
        result.outcome = SelectionResult::Outcome::InvalidCustom;
        return result;
    }

    std::vector<const DeviceRow *> accepted;
    for (const DeviceRow &row : request.rows) {
        if (!row.checked)
            continue;
        const Check check = CheckRow(tables, row, request, messages);
        // Ending keeps the outcome at Stay, but rows accepted before this one have already set the
        // current device.
        if (check == Check::End)
            return result;
        if (check == Check::Skip)
            continue;
        // The check happens when a row beyond the 32nd would be accepted, so at most kMaxDevices
        // rows are ever accepted.
        if (accepted.size() == std::size_t(kMaxDevices)) {
            messages.Inform(QStringLiteral("You should not select more than 32 valid mobile phone device."));
            return result;
        }
        const unsigned port = PortNumberOf(row.comPort);
        // Called for each accepted row, so the last accepted row becomes the current device.
        tables.SetCurrentDevice(row.details, port);
        result.entries.push_back({row.comPort + QStringLiteral(" - ") + row.details, port});
        accepted.push_back(&row);
    }
    if (accepted.empty())
        return result;
    result.deviceCount = int(accepted.size());
    // With three accepted rows, the entries are those three plus "All Device" at index 3, and
    // `selected` is 3.
    if (accepted.size() == 1) {
        result.selected = 0;
    } else {
        result.entries.push_back({QLatin1String(kAllDeviceText), 0});
        result.selected = int(result.entries.size()) - 1;
    }

    // Settings are written only after every row has passed, so ending the loop early writes
    // nothing beyond the current device.
    std::vector<unsigned> ports;
    for (const DeviceRow *row : accepted) {
        ApplyRowSettings(tables, *row);
        ports.push_back(PortNumberOf(row->comPort));
    }
    tables.SelectDevices(ports);
    result.outcome = SelectionResult::Outcome::Accepted;
    return result;
}

} // namespace velmo::devices
