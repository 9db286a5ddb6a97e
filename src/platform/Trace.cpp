/*
 * Defines the program's logging categories, all at Info level, and turns a --verbose switch or a
 * VELMO_TRACE value into Qt filter rules. ConfigureTrace reads the environment, gets the rules
 * from TraceRules and installs them together with a category-prefixed message pattern.
 * CategoryNames is the list that a VELMO_TRACE name must match to count. OneLine and
 * TakeVerboseSwitch are helpers for writing trace lines and stripping the switch from the
 * arguments.
 */
#include "platform/Trace.h"

#include <QStringList>

namespace velmo::trace {

// Debug lines off unless a rule turns them on; warnings stay on.
Q_LOGGING_CATEGORY(lcApp, "velmo.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModem, "velmo.modem", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevices, "velmo.devices", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSending, "velmo.sending", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecords, "velmo.records", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWorkbook, "velmo.workbook", QtInfoMsg)

QStringList CategoryNames()
{
    return {QStringLiteral("app"), QStringLiteral("modem"), QStringLiteral("devices"), QStringLiteral("sending"), QStringLiteral("records"),
            QStringLiteral("workbook")};
}

QString TraceRules(bool verbose, const QString &variable)
{
    // Case and surrounding spaces do not matter, so " All " asks for everything.
    const QString value = variable.trimmed().toLower();
    if (verbose || value == QLatin1String("1") || value == QLatin1String("all") || value == QLatin1String("yes")
        || value == QLatin1String("true"))
        return QStringLiteral("velmo.*.debug=true");
    QStringList rules;
    const QStringList known = CategoryNames();
    // For example, "modem, bogus,,sending" splits into "modem", " bogus" and "sending"; the
    // unknown name is dropped, leaving two rules joined by a newline.
    for (const QString &name : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (known.contains(name.trimmed()))
            rules << QStringLiteral("velmo.%1.debug=true").arg(name.trimmed());
    return rules.join(QLatin1Char('\n'));
}

void ConfigureTrace(bool verbose)
{
    const QString rules = TraceRules(verbose, qEnvironmentVariable("VELMO_TRACE"));
    // When nothing is asked for, neither the filter rules nor the message pattern are touched.
    if (rules.isEmpty())
        return;
    QLoggingCategory::setFilterRules(rules);
    // A trace line says where it comes from; QT_MESSAGE_PATTERN overrides it.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
}

QString OneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            line += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            line += QLatin1String("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

bool TakeVerboseSwitch(QStringList &arguments)
{
    return arguments.removeAll(QStringLiteral("--verbose")) > 0;
}

} // namespace velmo::trace
