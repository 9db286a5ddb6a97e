// Received messages and status reports: where they go (AT+CNMI, AT+CNMA)
// and the SIM storage they are kept in (AT+CPMS, AT+CMGL, AT+CMGR, AT+CMGD).
// Only "SM" exists; status reports are kept there too.

#include "SimCommandTable.h"

namespace velmo::sim {

namespace {

const QString kStorage = QStringLiteral("SM");

// "(0-3)", "(0,2)", "(0,1,3)": runs of three or more as ranges.
QString ListValues(const QList<int> &values)
{
    QStringList items;
    // Groups consecutive ascending values into runs, e.g. {0,1,3}: the run 0,1 has only two
    // values, so they stay separate, then 3 stands alone, giving "(0,1,3)"; an empty list gives
    // "()".
    for (qsizetype i = 0; i < values.size();) {
        qsizetype j = i;
        // A run grows only while each value is exactly one more than the last, so duplicates or
        // unsorted values simply start new runs.
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1)
            ++j;
        // j - i >= 2 means the run holds three or more values; two in a row are listed singly.
        if (j - i >= 2) {
            items.append(QStringLiteral("%1-%2").arg(values[i]).arg(values[j]));
        } else {
            for (qsizetype k = i; k <= j; ++k)
                items.append(QString::number(values[k]));
        }
        i = j + 1;
    }
    return '(' + items.join(',') + ')';
}

// PDU mode (messageFormat 0) answers malformed arguments with the PDU-parameter error, text mode
// with the text-parameter one; AT+CMGL, AT+CMGR and AT+CMGD share it.
SimResult CmsParameterError(const SimProfile &p)
{
    return SimResult::CmsError(p.messageFormat == 0 ? kCmsInvalidPduParameter : kCmsInvalidTextParameter);
}

// AT+CNMI=<mode>[,<mt>[,<bm>[,<ds>[,<bfr>]]]]; omitted values stay.
SimResult SetNewMessageIndications(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    int mode = 0, mt = 0, bm = 0, ds = 0, bfr = 0;
    // Each IntArg falls back to the profile's current value, so an omitted argument keeps it; more
    // than five arguments, or a value outside its syntax range, is refused.
    if (command.args.size() > 5 || !IntArg(command.Arg(0), 0, 3, mode, p.cnmiMode)
        || !IntArg(command.Arg(1), 0, 3, mt, p.cnmiMt) || !IntArg(command.Arg(2), 0, 3, bm, p.cnmiBm)
        || !IntArg(command.Arg(3), 0, 2, ds, p.cnmiDs) || !IntArg(command.Arg(4), 0, 1, bfr, p.cnmiBfr))
        return SimResult::CmsError(kCmsNotSupported);
    // The syntax ranges are wider than what is simulated: mode 3 is refused, bm must be 0 or 2,
    // and mt and ds must be in the profile's offered lists, the same lists the test form prints.
    if (mode > 2 || (bm != 0 && bm != 2) || !p.cnmiMtOffered.contains(mt) || !p.cnmiDsOffered.contains(ds))
        return SimResult::CmsError(kCmsNotSupported);
    // The profile changes only after every check has passed, so a refused command leaves all five
    // values as they were.
    p.cnmiMode = mode;
    p.cnmiMt = mt;
    p.cnmiBm = bm;
    p.cnmiDs = ds;
    p.cnmiBfr = bfr;
    return SimResult::Ok();
}

QString StorageCounts(const CSimSmsStore &store)
{
    // "<used>,<capacity>", e.g. "3,30" for three filled places out of thirty.
    return QStringLiteral("%1,%2").arg(store.Used()).arg(store.Capacity());
}

SimResult ReadStorages(SimContext &context, const SimCommand &)
{
    // Each memory reads as "SM",used,capacity, so the answer is e.g. +CPMS:
    // "SM",3,30,"SM",3,30,"SM",3,30.
    const QString one = QStringLiteral("\"%1\",%2").arg(kStorage, StorageCounts(*context.store));
    return SimResult::Ok({QStringLiteral("+CPMS: %1,%1,%1").arg(one)});
}

SimResult SelectStorages(SimContext &context, const SimCommand &command)
{
    // Between one and three names are taken. With only one storage nothing is switched, and the
    // answer just reports the counts three times, e.g. +CPMS: 3,30,3,30,3,30.
    if (command.args.isEmpty() || command.args.size() > 3 || !command.argsWellFormed)
        return SimResult::CmsError(kCmsNotAllowed);
    for (const SimArg &arg : command.args) {
        QString name;
        // An omitted position, as in AT+CPMS=,"SM", is skipped rather than refused.
        if (!arg.present)
            continue;
        if (!StringArg(arg, name) || name.compare(kStorage, Qt::CaseInsensitive) != 0)
            return SimResult::CmsError(kCmsNotAllowed);
    }
    const QString counts = StorageCounts(*context.store);
    return SimResult::Ok({QStringLiteral("+CPMS: %1,%1,%1").arg(counts)});
}

// The header line of a stored message: PDU mode "<stat>,,<length>", text
// mode "\"REC UNREAD\",<fields>".
QString Header(const SimProfile &p, const SimStoredMessage &message)
{
    // PDU mode gives the numeric stat, an empty alpha field and the TPDU length, e.g. "0,,23";
    // text mode gives the quoted stat name followed by the stored text fields.
    if (p.messageFormat == 0)
        return QStringLiteral("%1,,%2").arg(int(message.stat)).arg(message.tpduLength);
    return QStringLiteral("\"%1\",%2").arg(SimStatName(int(message.stat)), message.textFields);
}

QStringList Lines(const SimProfile &p, const QString &prefix, const SimStoredMessage &message)
{
    // The header line comes first. PDU mode adds the hex PDU, text mode adds a body line only for
    // Deliver messages, and other kinds get the header alone.
    QStringList lines{prefix + Header(p, message)};
    if (p.messageFormat == 0)
        lines.append(QString::fromLatin1(message.pdu));
    else if (message.kind == SimStoredKind::Deliver)
        lines.append(message.textBody);
    return lines;
}

// PDU mode: AT+CMGL[=<stat>] with <stat> 0-4 (0 when omitted); text mode:
// AT+CMGL[="REC UNREAD"|"REC READ"|"STO UNSENT"|"STO SENT"|"ALL"].
SimResult ListMessages(SimContext &context, const SimCommand &command)
{
    const SimProfile &p = context.profile;
    // stat stays 0 for the exec form AT+CMGL, so a bare list shows stat 0 in either mode.
    int stat = 0;
    if (command.args.size() > 1 || !command.argsWellFormed)
        return CmsParameterError(p);
    if (command.form == SimCommandForm::Set && p.messageFormat == 0) {
        // In PDU mode the stat must be a bare number: a quoted "4" is refused like any other bad
        // value.
        if (command.Arg(0).quoted || !IntArg(command.Arg(0), 0, kSimStatAll, stat, 0))
            return CmsParameterError(p);
    } else if (command.form == SimCommandForm::Set) {
        QString name;
        // SimStatFromName answers below zero for a name it does not know.
        if (!StringArg(command.Arg(0), name) || (stat = SimStatFromName(name)) < 0)
            return CmsParameterError(p);
    }
    QStringList lines;
    // Each stored message with the stat adds its lines under a "+CMGL: <index>," prefix; no
    // matches give a bare OK.
    for (const auto &[index, message] : context.store->List(stat))
        lines += Lines(p, QStringLiteral("+CMGL: %1,").arg(index), message);
    return SimResult::Ok(lines);
}

SimResult ListStats(SimContext &context, const SimCommand &)
{
    if (context.profile.messageFormat == 0)
        return SimResult::Ok({QStringLiteral("+CMGL: (0-4)")});
    QStringList names;
    // Text mode lists the names of stats 0 through kSimStatAll, each quoted.
    for (int stat = 0; stat <= kSimStatAll; ++stat)
        names.append('"' + SimStatName(stat) + '"');
    return SimResult::Ok({QStringLiteral("+CMGL: (%1)").arg(names.join(','))});
}

// AT+CMGR=<index>: an empty place answers OK alone, as many modems do; an
// index outside the storage is an error.
SimResult ReadMessage(SimContext &context, const SimCommand &command)
{
    const SimProfile &p = context.profile;
    int index = 0;
    // The wide parse range lets a large index pass parsing, so index 0 or one beyond the storage
    // gets the invalid-memory-index error below rather than a parameter error.
    if (command.args.size() != 1 || !IntArg(command.Arg(0), 0, 1000000, index))
        return CmsParameterError(p);
    if (index < 1 || index > context.store->Capacity())
        return SimResult::CmsError(kCmsInvalidMemoryIndex);
    // Read gives no value for an empty place, which then answers a bare OK.
    const std::optional<SimStoredMessage> message = context.store->Read(index);
    return message ? SimResult::Ok(Lines(p, QStringLiteral("+CMGR: "), *message)) : SimResult::Ok();
}

// AT+CMGD=<index>[,<delflag>]: with a flag above 0 the index is ignored (0 allowed).
SimResult DeleteMessage(SimContext &context, const SimCommand &command)
{
    const SimProfile &p = context.profile;
    int index = 0;
    int flag = 0;
    if (command.args.isEmpty() || command.args.size() > 2 || !IntArg(command.Arg(0), 0, 1000000, index)
        || !IntArg(command.Arg(1), 0, 4, flag, 0))
        return CmsParameterError(p);
    // The index is checked only when the flag is 0, so AT+CMGD=0,4 is accepted and the store
    // applies the flag.
    if (flag == 0 && (index < 1 || index > context.store->Capacity()))
        return SimResult::CmsError(kCmsInvalidMemoryIndex);
    context.store->Delete(index, flag);
    return SimResult::Ok();
}

SimResult ListDeletable(SimContext &context, const SimCommand &)
{
    QStringList used;
    // Lists the indexes of filled places, e.g. "+CMGD: (1,3),(0-4)", or "()" when the store is
    // empty.
    for (const int index : context.store->Indexes())
        used.append(QString::number(index));
    return SimResult::Ok({QStringLiteral("+CMGD: (%1),(0-4)").arg(used.join(','))});
}

SimResult Ok(SimContext &, const SimCommand &)
{
    return SimResult::Ok();
}

} // namespace

void AddStorageCommands(CSimCommandTable &table)
{
    // Handlers are registered per command form: read, test, set and exec.
    table.Add("+CNMI",
              {.read = [](SimContext &c, const SimCommand &) {
                   const SimProfile &p = c.profile;
                   return SimResult::Ok({QStringLiteral("+CNMI: %1,%2,%3,%4,%5")
                                             .arg(p.cnmiMode).arg(p.cnmiMt).arg(p.cnmiBm).arg(p.cnmiDs).arg(p.cnmiBfr)});
               },
               .test = [](SimContext &c, const SimCommand &) {
                   const SimProfile &p = c.profile;
                   // The mode, bm and bfr ranges are fixed, and they match what
                   // SetNewMessageIndications accepts; mt and ds come from the profile, e.g.
                   // offered mt {0,1,2,3} prints as "(0-3)".
                   return SimResult::Ok({QStringLiteral("+CNMI: (0-2),%1,(0,2),%2,(0,1)")
                                             .arg(ListValues(p.cnmiMtOffered), ListValues(p.cnmiDsOffered))});
               },
               .set = SetNewMessageIndications});
    // Acknowledgement of a message or report given at once; always welcome here.
    table.Add("+CNMA", {.exec = Ok, .test = Ok, .set = Ok});
    table.Add("+CPMS",
              {.read = ReadStorages,
               .test = [](SimContext &, const SimCommand &) {
                   // The test form offers only SM for each of the three memories.
                   return SimResult::Ok({QStringLiteral("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")")});
               },
               .set = SelectStorages});
    // Exec and set share ListMessages; the exec form lists stat 0.
    table.Add("+CMGL", {.exec = ListMessages, .test = ListStats, .set = ListMessages});
    // Only the test and set forms are registered for AT+CMGR.
    table.Add("+CMGR", {.test = Ok, .set = ReadMessage});
    table.Add("+CMGD", {.test = ListDeletable, .set = DeleteMessage});
}

} // namespace velmo::sim
