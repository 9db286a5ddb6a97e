// Sending messages: AT+CMGS with its prompt, the text-mode parameters
// (AT+CSMP) and the message service (AT+CSMS).

#include "SimCharset.h"
#include "SimCommandTable.h"

#include <QRegularExpression>

namespace velmo::sim {

namespace {

// Default type-of-address values for the text-mode destination: 145 when the number starts with
// '+', 129 otherwise.
constexpr int kTypeInternational = 145;
constexpr int kTypeUnknown = 129;

SimResult SubmitPdu(SimContext &context, const SimCommand &command)
{
    int length = 0;
    // PDU mode takes exactly one argument, a TPDU length from 1 to 255; the pending record keeps
    // it with no destination, and the prompt then waits for the body.
    if (command.args.size() != 1 || !IntArg(command.Arg(0), 1, 255, length))
        return SimResult::CmsError(kCmsInvalidPduParameter);
    *context.pending = SimPendingMessage{true, length, QString(), 0};
    return SimResult::Prompt();
}

// The destination comes in the character set; an unquoted one is taken too,
// as modems do (so "AT+CMGS=23" in text mode prompts for a message to 23).
SimResult SubmitText(SimContext &context, const SimCommand &command)
{
    const SimProfile &p = context.profile;
    QString sent;
    QString number;
    // At most a destination and a type; the destination is decoded from the AT+CSCS character set
    // before it is checked.
    if (command.args.size() > 2 || !command.argsWellFormed || !StringArg(command.Arg(0), sent)
        || !DecodeFromCharset(sent, p.charset, number))
        return SimResult::CmsError(kCmsInvalidTextParameter);
    // A dial string is an optional leading '+' followed by digits, '*' or '#', so "23" and "+4477"
    // pass and an empty string or letters do not.
    static const QRegularExpression dialString(QStringLiteral("^\\+?[0-9*#]+$"));
    int type = 0;
    // An omitted type defaults from the '+'; any explicit type from 0 to 255 is taken as given.
    if (!dialString.match(number).hasMatch()
        || !IntArg(command.Arg(1), 0, 255, type, number.startsWith('+') ? kTypeInternational : kTypeUnknown))
        return SimResult::CmsError(kCmsInvalidTextParameter);
    // Recorded like a decoded PDU address: international numbers with '+'.
    if (type == kTypeInternational && !number.startsWith('+'))
        number.prepend('+');
    *context.pending = SimPendingMessage{false, 0, number, type};
    return SimResult::Prompt();
}

SimResult Submit(SimContext &context, const SimCommand &command)
{
    // Without a pending-message slot in the context no message can be held for its body, so the
    // command fails.
    if (!context.pending)
        return SimResult::CmsError(kCmsMeFailure);
    // The message format at the time of AT+CMGS decides the argument syntax and is stored in the
    // pending record.
    return context.profile.messageFormat == 0 ? SubmitPdu(context, command) : SubmitText(context, command);
}

// AT+CSMP=<fo>,<vp>,<pid>,<dcs>; omitted values stay. A quoted <vp> (the
// absolute form) is taken and not kept: only the relative octet is simulated.
SimResult SetTextParameters(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    if (command.args.size() > 4 || !command.argsWellFormed)
        return SimResult::CmsError(kCmsInvalidTextParameter);
    int fo = 0;
    // vp starts at the current value, so a quoted vp, which skips parsing, leaves smsValidity as
    // it was.
    int vp = p.smsValidity;
    int pid = 0;
    int dcs = 0;
    const bool vpQuoted = command.Arg(1).quoted;
    // Each value is 0-255 and falls back to the profile when omitted, e.g. AT+CSMP=,,0 only clears
    // the pid.
    if (!IntArg(command.Arg(0), 0, 255, fo, p.smsFirstOctet) || (!vpQuoted && !IntArg(command.Arg(1), 0, 255, vp, p.smsValidity))
        || !IntArg(command.Arg(2), 0, 255, pid, p.smsPid) || !IntArg(command.Arg(3), 0, 255, dcs, p.smsDcs))
        return SimResult::CmsError(kCmsInvalidTextParameter);
    // Nothing is stored until all four values have parsed, so a bad one changes none of them.
    p.smsFirstOctet = fo;
    p.smsValidity = vp;
    p.smsPid = pid;
    p.smsDcs = dcs;
    return SimResult::Ok();
}

SimResult ReadTextParameters(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    return SimResult::Ok({QStringLiteral("+CSMP: %1,%2,%3,%4").arg(p.smsFirstOctet).arg(p.smsValidity).arg(p.smsPid).arg(p.smsDcs)});
}

SimResult SetService(SimContext &context, const SimCommand &command)
{
    int service = 0;
    // Only services 0 and 1 are accepted; the answer reports all three support flags as 1 whatever
    // was chosen.
    if (command.args.size() != 1 || !IntArg(command.Arg(0), 0, 1, service))
        return SimResult::CmsError(kCmsNotSupported);
    context.profile.smsService = service;
    return SimResult::Ok({QStringLiteral("+CSMS: 1,1,1")});
}

SimHandler Fixed(const QString &line)
{
    // The line is captured by value; an empty line makes a handler that answers a bare OK.
    return [line](SimContext &, const SimCommand &) { return line.isEmpty() ? SimResult::Ok() : SimResult::Ok({line}); };
}

} // namespace

void AddSubmitCommands(CSimCommandTable &table)
{
    // The AT+CMGS test form answers a bare OK.
    table.Add("+CMGS", {.test = Fixed({}), .set = Submit});
    table.Add("+CSMP", {.read = ReadTextParameters, .test = Fixed({}), .set = SetTextParameters});
    table.Add("+CSMS",
              {.read = [](SimContext &c, const SimCommand &) {
                   // The chosen service first, then the three support flags, all fixed at 1.
                   return SimResult::Ok({QStringLiteral("+CSMS: %1,1,1,1").arg(c.profile.smsService)});
               },
               .test = Fixed(QStringLiteral("+CSMS: (0,1)")),
               .set = SetService});
}

} // namespace velmo::sim
