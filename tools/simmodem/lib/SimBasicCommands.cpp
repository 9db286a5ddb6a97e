// V.250 basic commands: one letter (or '&' and a letter) and an optional number.

#include "SimCommandTable.h"

namespace velmo::sim {

namespace {

// The number after a basic command's letter; `fallback` when there is none.
bool BasicValue(const SimCommand &command, int max, int &value, int fallback = 0)
{
    return IntArg(command.Arg(0), 0, max, value, fallback);
}

SimResult Echo(SimContext &context, const SimCommand &command)
{
    int value = 0;
    if (!BasicValue(command, 1, value))
        return SimResult::CmeError(kCmeIncorrectParameters);
    context.profile.echo = value == 1;
    return SimResult::Ok();
}

// ATZ and AT&F: the session settings go back to their start values.
SimResult Reset(SimContext &context, const SimCommand &command)
{
    int value = 0;
    if (!BasicValue(command, 0, value))
        return SimResult::CmeError(kCmeIncorrectParameters);
    SimProfile &p = context.profile;
    p.echo = context.start.echo;
    p.cmee = context.start.cmee;
    p.messageFormat = context.start.messageFormat;
    p.charset = context.start.charset;
    p.smsFirstOctet = context.start.smsFirstOctet;
    p.smsValidity = context.start.smsValidity;
    p.smsPid = context.start.smsPid;
    p.smsDcs = context.start.smsDcs;
    p.phonebookStorage = context.start.phonebookStorage;
    p.cnmiMode = context.start.cnmiMode;
    p.cnmiMt = context.start.cnmiMt;
    p.cnmiBm = context.start.cnmiBm;
    p.cnmiDs = context.start.cnmiDs;
    p.cnmiBfr = context.start.cnmiBfr;
    return SimResult::Ok();
}

SimResult Information(SimContext &context, const SimCommand &command)
{
    int value = 0;
    if (!BasicValue(command, 9, value))
        return SimResult::CmeError(kCmeIncorrectParameters);
    const SimProfile &p = context.profile;
    return SimResult::Ok({QStringLiteral("Manufacturer: ") + p.manufacturer,
                          QStringLiteral("Model: ") + p.model,
                          QStringLiteral("Revision: ") + p.revision});
}

// Result code settings this modem cannot change: only the given value is fine.
SimHandler OnlyValue(int supported)
{
    return [supported](SimContext &, const SimCommand &command) {
        int value = 0;
        if (!BasicValue(command, 9, value))
            return SimResult::CmeError(kCmeIncorrectParameters);
        return value == supported ? SimResult::Ok() : SimResult::CmeError(kCmeNotSupported);
    };
}

} // namespace

void AddBasicCommands(CSimCommandTable &table)
{
    table.Add("E", {.exec = Echo});
    table.Add("Z", {.exec = Reset});
    table.Add("&F", {.exec = Reset});
    table.Add("I", {.exec = Information});
    table.Add("V", {.exec = OnlyValue(1)}); // verbose result codes only
    table.Add("Q", {.exec = OnlyValue(0)}); // result codes are always sent
}

} // namespace velmo::sim
