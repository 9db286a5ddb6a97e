// Session controls: error reporting and the character set.

#include "SimCharset.h"
#include "SimCommandTable.h"

namespace velmo::sim {

namespace {

SimResult SetCmee(SimContext &context, const SimCommand &command)
{
    int value = 0;
    // At most one parameter is accepted. An omitted one ("AT+CMEE=") counts as 0 through IntArg's
    // fallback, and any value outside 0-2 answers as incorrect parameters.
    if (command.args.size() > 1 || !IntArg(command.Arg(0), 0, 2, value, 0))
        return SimResult::CmeError(kCmeIncorrectParameters);
    context.profile.cmee = value;
    return SimResult::Ok();
}

SimResult ListCharsets(SimContext &context, const SimCommand &)
{
    QStringList quoted;
    for (const QString &name : context.profile.charsets)
        quoted.append('"' + name + '"');
    return SimResult::Ok({QStringLiteral("+CSCS: (%1)").arg(quoted.join(','))});
}

SimResult SetCharset(SimContext &context, const SimCommand &command)
{
    QString name;
    // Only one parameter is taken, its quotes must balance, and StringArg hands over the name
    // without the quotes.
    if (command.args.size() > 1 || !command.argsWellFormed || !StringArg(command.Arg(0), name))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // In UCS2 the name itself may come as UCS2 hex.
    QString decoded;
    // Hex decoding is tried only while the current set is UCS2, so "0055004300530032" then matches
    // "UCS2" as well.
    const bool hasDecoded = IsUcs2(context.profile.charset) && FromUcs2Hex(name, decoded);
    for (const QString &known : context.profile.charsets) {
        if (known.compare(name, Qt::CaseInsensitive) == 0
            || (hasDecoded && known.compare(decoded, Qt::CaseInsensitive) == 0)) {
            // The profile keeps the spelling from its own list, not the case the command used.
            context.profile.charset = known;
            return SimResult::Ok();
        }
    }
    // A name missing from the list answers as not supported, unlike a malformed parameter.
    return SimResult::CmeError(kCmeNotSupported);
}

} // namespace

void AddControlCommands(CSimCommandTable &table)
{
    // Neither command gets an exec handler; only their read, test and set forms are answered here.
    table.Add("+CMEE",
              {.read = [](SimContext &c, const SimCommand &) {
                   return SimResult::Ok({QStringLiteral("+CMEE: %1").arg(c.profile.cmee)});
               },
               .test = [](SimContext &, const SimCommand &) { return SimResult::Ok({"+CMEE: (0-2)"}); },
               .set = SetCmee});
    table.Add("+CSCS",
              {.read = [](SimContext &c, const SimCommand &) {
                   return SimResult::Ok({QStringLiteral("+CSCS: \"%1\"").arg(c.profile.charset)});
               },
               .test = ListCharsets,
               .set = SetCharset});
}

} // namespace velmo::sim
