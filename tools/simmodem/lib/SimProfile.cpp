/*
 * Turns a "key=value,key=value" option string into a SimProfile. Parse looks up each key,
 * lower-cased, in the Setters table and applies its setter to a copy of the profile it was given.
 * Settle then checks the rules that span several fields, fixes the storage, message format and
 * charset spelling, and reports the rest. The copy is written back only when every step succeeds,
 * so a failed parse leaves the caller's profile untouched.
 */
#include "SimProfile.h"

#include <algorithm>
#include <functional>
#include <map>

namespace velmo::sim {

namespace {

// Each setter returns an empty string on success, else what was wrong.
using Setter = std::function<QString(SimProfile &, const QString &)>;

QString SetInt(int &field, const QString &value, int min, int max, int alsoAllowed = -1)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // alsoAllowed admits one value outside the range, such as 99 for rssi and ber.
    if (!ok || ((number < min || number > max) && number != alsoAllowed))
        return QStringLiteral("expected a number from %1 to %2").arg(min).arg(max);
    field = number;
    return {};
}

QString SetBool(bool &field, const QString &value)
{
    // Matching is case-insensitive, so "ON" and "Yes" are accepted.
    const QString v = value.toLower();
    if (v == "1" || v == "true" || v == "on" || v == "yes") {
        field = true;
        return {};
    }
    if (v == "0" || v == "false" || v == "off" || v == "no") {
        field = false;
        return {};
    }
    return QStringLiteral("expected 0 or 1");
}

Setter Text(QString SimProfile::*field)
{
    // Any value is accepted, including an empty one.
    return [field](SimProfile &p, const QString &v) {
        p.*field = v;
        return QString();
    };
}

Setter Number(int SimProfile::*field, int min, int max, int alsoAllowed = -1)
{
    // The field pointer and bounds are captured by value, since the lambda outlives this call.
    return [=](SimProfile &p, const QString &v) { return SetInt(p.*field, v, min, max, alsoAllowed); };
}

Setter Flag(bool SimProfile::*field)
{
    return [field](SimProfile &p, const QString &v) { return SetBool(p.*field, v); };
}

// "0;1;2" -> numbers from 0 to `max`, each once.
Setter Numbers(QList<int> SimProfile::*field, int max)
{
    // "2;0;1" is stored as [0,1,2]. A duplicate, a value out of range or an empty list fails, and
    // then the field is left unchanged.
    return [=](SimProfile &p, const QString &v) {
        QList<int> numbers;
        for (const QString &item : v.split(';', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = item.trimmed().toInt(&ok);
            if (!ok || n < 0 || n > max || numbers.contains(n))
                return QStringLiteral("expected numbers from 0 to %1 separated by ';'").arg(max);
            numbers.append(n);
        }
        if (numbers.isEmpty())
            return QStringLiteral("expected at least one number");
        std::sort(numbers.begin(), numbers.end());
        p.*field = numbers;
        return QString();
    };
}

// "SM:1:+447700900001:Alice;ME:2:0123" -> the phonebooks, replacing all.
QString SetPhonebooks(SimProfile &p, const QString &value)
{
    QMap<QString, QMap<int, SimContact>> books;
    // Storage names are upper-cased. The type is 145 for numbers starting with '+' and 129
    // otherwise. A repeated storage:index keeps the last entry. An empty value clears every
    // phonebook.
    for (const QString &entry : value.split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(':');
        bool ok = false;
        const int index = parts.size() >= 3 ? parts[1].trimmed().toInt(&ok) : 0;
        // More than four parts fails, so a name cannot contain ':'.
        if (parts.size() > 4 || !ok || index < 1 || parts[0].trimmed().isEmpty() || parts[2].trimmed().isEmpty())
            return QStringLiteral("expected storage:index:number[:name] entries separated by ';'");
        const QString number = parts[2].trimmed();
        books[parts[0].trimmed().toUpper()][index] =
            SimContact{number, number.startsWith('+') ? 145 : 129, parts.value(3).trimmed()};
    }
    p.phonebooks = books;
    return {};
}

const std::map<QString, Setter> &Setters()
{
    // Built once, on first use. All keys are lower-case because Parse lower-cases the key before
    // the lookup.
    static const std::map<QString, Setter> setters = {
        {"manufacturer", Text(&SimProfile::manufacturer)},
        {"model", Text(&SimProfile::model)},
        {"revision", Text(&SimProfile::revision)},
        {"imei", Text(&SimProfile::imei)},
        {"imsi", Text(&SimProfile::imsi)},
        {"servicecentre", Text(&SimProfile::serviceCentre)},
        {"servicecentretype", Number(&SimProfile::serviceCentreType, 0, 255)},
        {"operatorname", Text(&SimProfile::operatorName)},
        {"operatorcode", Text(&SimProfile::operatorCode)},
        {"operatorformat", Number(&SimProfile::operatorFormat, 0, 2)},
        {"rssi", Number(&SimProfile::rssi, 0, 31, 99)},
        {"ber", Number(&SimProfile::ber, 0, 7, 99)},
        {"batterystatus", Number(&SimProfile::batteryStatus, 0, 3)},
        {"batterylevel", Number(&SimProfile::batteryLevel, 0, 100)},
        {"pdumode", Flag(&SimProfile::pduMode)},
        {"textmode", Flag(&SimProfile::textMode)},
        {"formats",
         [](SimProfile &p, const QString &v) {
             const QString f = v.toLower();
             if (f != "pdu" && f != "text" && f != "both")
                 return QStringLiteral("expected pdu, text or both");
             // "both" turns both modes on, and each single name turns the other mode off.
             p.pduMode = f != "text";
             p.textMode = f != "pdu";
             return QString();
         }},
        {"charsets",
         [](SimProfile &p, const QString &v) {
             QStringList names;
             for (const QString &name : v.split(';', Qt::SkipEmptyParts))
                 if (!name.trimmed().isEmpty())
                     names.append(name.trimmed());
             if (names.isEmpty())
                 return QStringLiteral("expected names separated by ';'");
             p.charsets = names;
             return QString();
         }},
        {"charset", Text(&SimProfile::charset)},
        {"echo", Flag(&SimProfile::echo)},
        {"urcevery", Number(&SimProfile::urcEveryMs, 0, 3600000)},
        {"prompt",
         [](SimProfile &p, const QString &v) {
             const QString f = v.toLower();
             if (f != "crlf-blank" && f != "crlf" && f != "blank" && f != "bare")
                 return QStringLiteral("expected crlf-blank, crlf, blank or bare");
             p.prompt = f;
             return QString();
         }},
        {"cmee", Number(&SimProfile::cmee, 0, 2)},
        {"messageformat", Number(&SimProfile::messageFormat, 0, 1)},
        {"phonebook", SetPhonebooks},
        {"phonebookstorages",
         [](SimProfile &p, const QString &v) {
             // The list is cleared first, so an empty value leaves no storages, and the phonebook
             // commands then report it as not supported.
             p.phonebookStorages.clear();
             for (const QString &name : v.split(';', Qt::SkipEmptyParts))
                 if (!name.trimmed().isEmpty())
                     p.phonebookStorages.append(name.trimmed().toUpper());
             return QString();
         }},
        {"phonebookcapacity", Number(&SimProfile::phonebookCapacity, 1, 2147483647)},
        {"phonebookreportedused", Number(&SimProfile::phonebookReportedUsed, -1, 2147483647)},
        {"phonebookucs2names", Flag(&SimProfile::phonebookUcs2Names)},
        {"firstreference", Number(&SimProfile::firstReference, 0, 255)},
        {"cnmimode", Number(&SimProfile::cnmiMode, 0, 3)},
        {"cnmimt", Number(&SimProfile::cnmiMt, 0, 3)},
        {"cnmids", Number(&SimProfile::cnmiDs, 0, 2)},
        {"cnmimtoffered", Numbers(&SimProfile::cnmiMtOffered, 3)},
        {"cnmidsoffered", Numbers(&SimProfile::cnmiDsOffered, 2)},
        {"simcapacity", Number(&SimProfile::simCapacity, 1, 100000)},
    };
    return setters;
}

// Checks what only makes sense across fields, once every key is applied.
QString Settle(SimProfile &p, bool formatGiven)
{
    if (!p.pduMode && !p.textMode)
        return QStringLiteral("pduMode and textMode cannot both be off");
    // Format 0 is PDU and 1 is text. With formats=text and messageFormat left at 0, the format
    // switches to 1. Setting it explicitly instead makes this an error.
    const bool formatSupported = p.messageFormat == 0 ? p.pduMode : p.textMode;
    if (!formatSupported) {
        if (formatGiven)
            return QStringLiteral("messageFormat %1 is not one of the supported formats").arg(p.messageFormat);
        p.messageFormat = p.pduMode ? 0 : 1;
    }
    if (!p.cnmiMtOffered.contains(p.cnmiMt) || !p.cnmiDsOffered.contains(p.cnmiDs))
        return QStringLiteral("cnmiMt and cnmiDs must be among the offered values");
    if (!p.phonebookStorages.contains(p.phonebookStorage))
        p.phonebookStorage = p.phonebookStorages.value(0);
    for (const QString &name : p.charsets) {
        if (name.compare(p.charset, Qt::CaseInsensitive) == 0) {
            // The spelling from charsets is adopted, so a charset given as "ucs2" becomes "UCS2"
            // when the list has it that way.
            p.charset = name;
            return {};
        }
    }
    return QStringLiteral("charset \"%1\" is not in charsets").arg(p.charset);
}

} // namespace

SimProfile SimProfile::Default()
{
    // Every field comes from its member initialiser.
    return {};
}

bool SimProfile::Parse(const QString &text, SimProfile &profile, QString *error)
{
    // Starting from the caller's profile means the given keys are layered on top of its current
    // values.
    SimProfile result = profile;
    bool formatGiven = false;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Items are split on ',', so no value can contain a comma.
    for (const QString &item : text.split(',', Qt::SkipEmptyParts)) {
        if (item.trimmed().isEmpty())
            continue;
        // Only the first '=' separates the key, so a value may itself contain '='.
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            return fail(QStringLiteral("\"%1\" is not key=value").arg(item.trimmed()));
        const QString key = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        const auto setter = Setters().find(key.toLower());
        if (setter == Setters().end())
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        const QString why = setter->second(result, value);
        if (!why.isEmpty())
            return fail(QStringLiteral("%1=%2: %3").arg(key, value, why));
        // Only an explicit messageFormat key stops Settle from choosing the format on its own.
        if (key.compare("messageFormat", Qt::CaseInsensitive) == 0)
            formatGiven = true;
    }
    const QString why = Settle(result, formatGiven);
    if (!why.isEmpty())
        return fail(why);
    profile = result;
    return true;
}

} // namespace velmo::sim
