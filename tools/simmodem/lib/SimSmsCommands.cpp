// SMS settings: message format and the service centre address.

#include "SimCharset.h"
#include "SimCommandTable.h"

#include <QRegularExpression>

namespace velmo::sim {

namespace {

SimResult ListFormats(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    // Lists the formats the profile enables: both gives "(0,1)", PDU alone gives "(0)", and any
    // other case gives "(1)".
    const QString formats = p.pduMode && p.textMode ? "0,1" : p.pduMode ? "0" : "1";
    return SimResult::Ok({QStringLiteral("+CMGF: (%1)").arg(formats)});
}

SimResult SetFormat(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    int format = 0;
    // More than one argument, or a value outside 0..1, is refused with +CME ERROR 50.
    if (command.args.size() > 1 || !IntArg(command.Arg(0), 0, 1, format, 0))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // A format that is in range but disabled in the profile is refused as unsupported. For
    // example, AT+CMGF=1 with textMode false gives +CME ERROR 4, and messageFormat keeps its old
    // value.
    if (!(format == 0 ? p.pduMode : p.textMode))
        return SimResult::CmeError(kCmeNotSupported);
    p.messageFormat = format;
    return SimResult::Ok();
}

SimResult ReadServiceCentre(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    // The address goes through EncodeForCharset with the session's AT+CSCS charset. The type
    // follows it without quotes.
    return SimResult::Ok({QStringLiteral("+CSCA: \"%1\",%2")
                              .arg(EncodeForCharset(p.serviceCentre, p.charset))
                              .arg(p.serviceCentreType)});
}

SimResult SetServiceCentre(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    QString sent;
    QString number;
    // The quoted argument is decoded from the session charset first, so the dial-string check
    // below sees the plain number.
    if (command.args.size() > 2 || !command.argsWellFormed || !StringArg(command.Arg(0), sent)
        || !DecodeFromCharset(sent, p.charset, number))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // Compiled once. It accepts an optional leading '+' followed by digits, '*' and '#', so
    // "+447785016005" passes while "" and "07 70" do not.
    static const QRegularExpression dialString(QStringLiteral("^\\+?[0-9*#]+$"));
    if (!dialString.match(number).hasMatch())
        return SimResult::CmeError(kCmeIncorrectParameters);
    int type = 0;
    // A given type must lie in 0..255. The fallback passed to IntArg depends on the number: 145
    // when it starts with '+', otherwise 129.
    if (!IntArg(command.Arg(1), 0, 255, type, number.startsWith('+') ? 145 : 129))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // Both fields are written only after every check has passed, so a refused command leaves the
    // profile untouched.
    p.serviceCentre = number;
    p.serviceCentreType = type;
    return SimResult::Ok();
}

} // namespace

void AddSmsCommands(CSimCommandTable &table)
{
    table.Add("+CMGF",
              {.read = [](SimContext &c, const SimCommand &) {
                   return SimResult::Ok({QStringLiteral("+CMGF: %1").arg(c.profile.messageFormat)});
               },
               .test = ListFormats,
               .set = SetFormat});
    table.Add("+CSCA",
              {.read = ReadServiceCentre,
               .test = [](SimContext &, const SimCommand &) { return SimResult::Ok(); },
               .set = SetServiceCentre});
}

} // namespace velmo::sim
