#pragma once
// Delivery reports applied to the job store: by the running job as its
// devices hear them, and by whoever finds them later in a device's storage
// (the inbox sweep) or after a restart.

#include "modem/IncomingPdu.h"
#include "modem/Unsolicited.h"
#include "sending/JobStore.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmo::sending {

// Applies `reports`, heard from or read on the device on `port`, to the
// job store (CJobStore::ApplyReports). Returns how many matched a part, or
// -1 with *error when the store failed (nothing of the batch is then
// kept). What it applied is on disk when it returns.
int ApplyStatusReports(CJobStore &store, unsigned port, const std::vector<modem::StatusReport> &reports,
                       QString *error = nullptr);

// The sink the inbox sweep hands the reports it finds on a device to:
// ApplyStatusReports on `store`, which must outlive it; nothing when the
// store failed (the reports then stay on the device).
std::function<std::optional<int>(unsigned port, const std::vector<modem::StatusReport> &reports)>
StoreReportSink(CJobStore &store);

// The number a report names and the number a part was sent to are one
// recipient when their digits agree, or when one is international ("+" or
// "00" then the country code) and the other national: the national number
// without its leading zeros (the trunk prefix) ends the international one
// after a country code of one to three digits. Blanks and separators do
// not count.
bool SameRecipient(const QString &sent, const QString &reported);
// The index key of a number: its last seven digits (all of them when it has
// fewer), which both forms of one number share.
qint64 RecipientKey(const QString &number);

// The report an unsolicited line carries: "+CDS: <length>" with its PDU as
// body, or a text-mode "+CDS: <fo>,<mr>,..."; nothing for any other line or
// one that does not decode.
std::optional<modem::StatusReport> ReportOfLine(const modem::UnsolicitedLine &line);

// A running job's ear on its devices' channels: each report a device gives
// directly goes to `sink` (the job's journal). A report the device keeps
// (+CDSI) stays in its storage for the inbox sweep; it is only traced here.
// Heard on the device threads; the sink must not block for long.
class CDeliveryReportEar final : public modem::CUnsolicitedListener {
public:
    using Sink = std::function<void(unsigned port, std::vector<modem::StatusReport> reports)>;
    explicit CDeliveryReportEar(Sink sink) : m_sink(std::move(sink)) {}
    void Heard(unsigned portNumber, const modem::UnsolicitedLine &line) override;

private:
    Sink m_sink;
};

} // namespace velmo::sending
