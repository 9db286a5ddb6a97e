// Phonebooks: choosing a storage (AT+CPBS) and reading its entries
// (AT+CPBR). A profile without storages has no phonebook at all.

#include "SimCharset.h"
#include "SimCommandTable.h"

#include <algorithm>

namespace velmo::sim {

namespace {

// These lengths are only announced in the AT+CPBR test answer. Entries are not checked against
// them.
constexpr int kMaxNumberLength = 40;
constexpr int kMaxNameLength = 18;

bool HasPhonebook(const SimProfile &p)
{
    return !p.phonebookStorages.isEmpty();
}

SimResult ListStorages(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    // A configured answer takes precedence, even when the profile has no storages.
    if (!p.phonebookStoragesAnswer.isEmpty())
        return SimResult::Ok({p.phonebookStoragesAnswer});
    if (!HasPhonebook(p))
        return SimResult::Error();
    QStringList quoted;
    for (const QString &name : p.phonebookStorages)
        quoted.append('"' + name + '"');
    return SimResult::Ok({QStringLiteral("+CPBS: (%1)").arg(quoted.join(','))});
}

SimResult SelectStorage(SimContext &context, const SimCommand &command)
{
    SimProfile &p = context.profile;
    QString name;
    // Exactly one well-formed string argument is required.
    if (command.args.size() > 1 || !command.argsWellFormed || !StringArg(command.Arg(0), name))
        return SimResult::CmeError(kCmeIncorrectParameters);
    // In UCS2 the name may come as UCS2 hex.
    QString decoded;
    // The hex form is tried only while the charset is UCS2, and only when the name decodes.
    const bool hasDecoded = IsUcs2(p.charset) && FromUcs2Hex(name, decoded);
    for (const QString &known : p.phonebookStorages) {
        if (known.compare(name, Qt::CaseInsensitive) == 0
            || (hasDecoded && known.compare(decoded, Qt::CaseInsensitive) == 0)) {
            // The spelling from the profile's list is stored, whatever case was sent.
            p.phonebookStorage = known;
            return SimResult::Ok();
        }
    }
    return SimResult::CmeError(kCmeNotAllowed);
}

SimResult ReadStorage(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    if (!HasPhonebook(p))
        return SimResult::CmeError(kCmeNotSupported);
    // A storage without entries yields an empty map, so it reports 0 used.
    const QMap<int, SimContact> book = p.phonebooks.value(p.phonebookStorage);
    // A reported count of 0 or more overrides the real one. Otherwise only entries whose index
    // lies in 1..capacity are counted.
    const qsizetype used = p.phonebookReportedUsed >= 0
                               ? p.phonebookReportedUsed
                               : std::count_if(book.keyBegin(), book.keyEnd(),
                                               [&](int index) { return index >= 1 && index <= p.phonebookCapacity; });
    return SimResult::Ok(
        {QStringLiteral("+CPBS: \"%1\",%2,%3").arg(p.phonebookStorage).arg(used).arg(p.phonebookCapacity)});
}

// AT+CPBR=<first>[,<last>]: the stored entries in that range; empty places
// give nothing, so an empty index answers a bare OK.
SimResult ReadEntries(SimContext &context, const SimCommand &command)
{
    const SimProfile &p = context.profile;
    if (!HasPhonebook(p))
        return SimResult::CmeError(kCmeNotSupported);
    int first = 0;
    int last = 0;
    // The first index must be in 1..capacity. The last defaults to the first and must lie between
    // the first and capacity, so AT+CPBR=5 reads only index 5.
    if (command.args.size() > 2 || !IntArg(command.Arg(0), 1, p.phonebookCapacity, first)
        || !IntArg(command.Arg(1), first, p.phonebookCapacity, last, first))
        return SimResult::CmeError(kCmeInvalidIndex);
    // Names are sent as UCS2 hex when the profile asks for it or the charset is UCS2.
    const bool ucs2Names = p.phonebookUcs2Names || IsUcs2(p.charset);
    const QMap<int, SimContact> book = p.phonebooks.value(p.phonebookStorage);
    QStringList lines;
    // Walks only the stored keys from the first index upward, so gaps in the range produce no
    // lines.
    for (auto it = book.lowerBound(first); it != book.end() && it.key() <= last; ++it) {
        const SimContact &entry = it.value();
        lines.append(QStringLiteral("+CPBR: %1,\"%2\",%3,\"%4\"")
                         .arg(it.key())
                         .arg(entry.number)
                         .arg(entry.type)
                         .arg(ucs2Names ? ToUcs2Hex(entry.name) : entry.name));
    }
    return SimResult::Ok(lines);
}

SimResult EntryRange(SimContext &context, const SimCommand &)
{
    const SimProfile &p = context.profile;
    if (!HasPhonebook(p))
        return SimResult::CmeError(kCmeNotSupported);
    return SimResult::Ok(
        {QStringLiteral("+CPBR: (1-%1),%2,%3").arg(p.phonebookCapacity).arg(kMaxNumberLength).arg(kMaxNameLength)});
}

} // namespace

void AddPhonebookCommands(CSimCommandTable &table)
{
    table.Add("+CPBS", {.read = ReadStorage, .test = ListStorages, .set = SelectStorage});
    // +CPBR registers no read form.
    table.Add("+CPBR", {.test = EntryRange, .set = ReadEntries});
}

} // namespace velmo::sim
