// Network and device status. The simulated modem is always registered
// (automatically) with its one operator.

#include "SimCommandTable.h"

namespace velmo::sim {

namespace {

// Format 2 gives the numeric operator code. Formats 0 and 1 both give the same operator name, so
// the long and short alphanumeric forms never differ here.
QString OperatorIn(const SimProfile &p, int format)
{
    return format == 2 ? p.operatorCode : p.operatorName;
}

// The mode is always reported as 0 (automatic). The operator is shown in the profile's current
// format, so with operatorFormat 2 the answer is +COPS: 0,2,"<operatorCode>".
SimResult ReadOperator(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    return SimResult::Ok({QStringLiteral("+COPS: 0,%1,\"%2\"").arg(p.operatorFormat).arg(OperatorIn(p, p.operatorFormat))});
}

// Lists exactly one operator, with status 2, its name as both the long and short form, and its
// code. It then advertises modes 0-4 and formats 0-2, although SetOperator takes only modes 0 and
// 3.
SimResult ListOperators(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    return SimResult::Ok({QStringLiteral("+COPS: (2,\"%1\",\"%1\",\"%2\"),,(0-4),(0-2)").arg(p.operatorName, p.operatorCode)});
}

// Mode 0 (automatic, optionally with a format) and 3 (format only) are
// accepted; manual selection and deregistration are not simulated.
SimResult SetOperator(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    int mode = 0;
    // The mode must parse within 0-4 before it is narrowed further. A malformed argument list
    // fails here, before any profile field is touched.
    if (!command.argsWellFormed || !IntArg(command.Arg(0), 0, 4, mode, 0))
        return SimResult::CmeError(kCmeIncorrectParameters);
    if (mode != 0 && mode != 3)
        return SimResult::CmeError(kCmeNotSupported);
    // A third argument would be an operator to select manually, which neither accepted mode uses.
    if (command.args.size() > 2)
        return SimResult::CmeError(kCmeIncorrectParameters);
    int format = p.operatorFormat;
    // In mode 0 an omitted format falls back to the current one. Mode 3 passes -1 as its fallback,
    // a value outside 0-2.
    if (!IntArg(command.Arg(1), 0, 2, format, mode == 0 ? p.operatorFormat : -1))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // The format changes only after every check has passed, so a rejected command leaves the
    // profile as it was.
    p.operatorFormat = format;
    return SimResult::Ok();
}

// The line is captured by value. The handler ignores both the context and the command, and answers
// with the same text every time.
SimHandler Fixed(const QString &line)
{
    return [line](SimContext &, const SimCommand &) { return SimResult::Ok({line}); };
}

} // namespace

// +COPS has read, test and set forms. +CSQ and +CBC have execute and test forms, and read the
// signal and battery values straight from the profile at each call.
void AddNetworkCommands(CSimCommandTable &table)
{
    table.Add("+COPS", {.read = ReadOperator, .test = ListOperators, .set = SetOperator});
    table.Add("+CSQ",
              {.exec = [](SimContext &c, const SimCommand &) {
                   return SimResult::Ok({QStringLiteral("+CSQ: %1,%2").arg(c.profile.rssi).arg(c.profile.ber)});
               },
               .test = Fixed("+CSQ: (0-31,99),(0-7,99)")});
    table.Add("+CBC",
              {.exec = [](SimContext &c, const SimCommand &) {
                   return SimResult::Ok(
                       {QStringLiteral("+CBC: %1,%2").arg(c.profile.batteryStatus).arg(c.profile.batteryLevel)});
               },
               .test = Fixed("+CBC: (0-3),(0-100)")});
}

} // namespace velmo::sim
