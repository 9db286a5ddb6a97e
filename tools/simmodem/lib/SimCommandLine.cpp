/*
 * Splits an AT command body into SimCommand entries. Spaces outside quotes are removed first, then
 * the first character picks the kind: an extended name after +, ^, % or $, a D dial string, an S
 * register, a one-letter basic command, or & with a letter. Each command keeps its raw text and
 * its argument text, which SplitArgs cuts at commas outside quotes into SimArg values. IntArg and
 * StringArg then turn single arguments into values, with a fallback for an absent number.
 */
#include "SimCommandLine.h"

namespace velmo::sim {

namespace {

bool IsExtendedPrefix(QChar c)
{
    return c == '+' || c == '^' || c == '%' || c == '$';
}

bool IsNameChar(QChar c)
{
    return (c.isLetterOrNumber() && c.unicode() < 128) || QStringLiteral("!%-./:_").contains(c);
}

bool IsDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

// Quote characters toggle quoting and are kept, so `+CMGS = "a b"` becomes `+CMGS="a b"`.
QString WithoutSpaces(const QString &text)
{
    QString out;
    bool quoted = false;
    for (QChar c : text) {
        if (c == '"')
            quoted = !quoted;
        if (quoted || c != ' ')
            out.append(c);
    }
    return out;
}

// End of an extended command's parameters: the next ';' outside quotes.
qsizetype ArgsEnd(const QString &text, qsizetype from)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ';' && !quoted)
            return i;
    }
    return text.size();
}

// The form after a command's name: "=?" test, "?" read, "=" set (true, with
// `at` on the first argument character); anything else leaves it an action.
bool ParseFormSuffix(const QString &body, qsizetype &at, SimCommand &command)
{
    if (body.mid(at, 2) == QLatin1String("=?")) {
        command.form = SimCommandForm::Test;
        at += 2;
    } else if (at < body.size() && body[at] == QLatin1Char('?')) {
        command.form = SimCommandForm::Read;
        at += 1;
    } else if (at < body.size() && body[at] == QLatin1Char('=')) {
        command.form = SimCommandForm::Set;
        at += 1;
        return true;
    }
    return false;
}

void SplitArgs(SimCommand &command)
{
    command.args.clear();
    // An odd number of quotes marks the arguments malformed, and so does a quote left inside an
    // argument once one enclosing pair is stripped.
    command.argsWellFormed = command.rawArgs.count('"') % 2 == 0;
    // Empty argument text still gives one piece, so args holds a single absent argument; `1,,"x"`
    // gives 1, an absent argument, and the quoted x.
    for (const QString &piece : SplitOutsideQuotes(command.rawArgs, ',')) {
        SimArg arg;
        const QString t = piece.trimmed();
        arg.present = !t.isEmpty();
        if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"')) {
            arg.quoted = true;
            arg.text = t.mid(1, t.size() - 2);
        } else {
            arg.text = t;
        }
        if (arg.text.contains('"'))
            command.argsWellFormed = false;
        command.args.append(arg);
    }
}

} // namespace

const SimArg &SimCommand::Arg(qsizetype index) const
{
    // An index out of range gets a shared default SimArg, so callers can ask for any position.
    static const SimArg omitted;
    return index >= 0 && index < args.size() ? args[index] : omitted;
}

// Quotes stay in the pieces, and a trailing separator gives a trailing empty piece.
QStringList SplitOutsideQuotes(const QString &text, QChar separator)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

bool ParseCommandBody(const QString &input, std::vector<SimCommand> &commands)
{
    const QString body = WithoutSpaces(input);
    qsizetype i = 0;
    while (i < body.size()) {
        const QChar c = body[i];
        // Stray separators are skipped, so ";;E1" parses like "E1".
        if (c == ';') {
            ++i;
            continue;
        }
        SimCommand command;
        const qsizetype start = i;
        if (IsExtendedPrefix(c)) {
            qsizetype j = i + 1;
            while (j < body.size() && IsNameChar(body[j]))
                ++j;
            // A prefix with no name characters after it makes the whole line fail.
            if (j == i + 1)
                return false;
            // Names are stored in upper case, whatever case was typed.
            command.name = body.mid(i, j - i).toUpper();
            // Only the set form takes parameters, up to the next unquoted ';'; after a test or
            // read form, or a bare name, anything but ';' fails the line, so "+CSQ?1" is refused.
            if (ParseFormSuffix(body, j, command)) {
                const qsizetype end = ArgsEnd(body, j);
                command.rawArgs = body.mid(j, end - j);
                j = end;
            }
            // An extended command runs to the next ';' or the end of the line.
            if (j < body.size() && body[j] != ';')
                return false;
            i = j;
        } else if (c.isLetter() && c.unicode() < 128) {
            const QChar letter = c.toUpper();
            qsizetype j = i + 1;
            // The dial string takes the rest of the line, so any commands after it become part of
            // its arguments.
            if (letter == 'D') {
                // A dial string takes the rest of the line.
                command.name = "D";
                command.rawArgs = body.mid(j);
                j = body.size();
            } else if (letter == 'S') {
                while (j < body.size() && IsDigit(body[j]))
                    ++j;
                if (j == i + 1)
                    return false;
                command.name = body.mid(i, j - i).toUpper();
                const bool set = ParseFormSuffix(body, j, command);
                if (command.form == SimCommandForm::Exec)
                    return false; // a register is read, tested or set
                if (set) {
                    qsizetype k = j;
                    while (k < body.size() && IsDigit(body[k]))
                        ++k;
                    command.rawArgs = body.mid(j, k - j);
                    j = k;
                }
            } else {
                // The letter and any digits after it: "E1" gives name E and argument 1, and "E"
                // alone gives an empty argument.
                command.name = letter;
                const qsizetype digits = j;
                while (j < body.size() && IsDigit(body[j]))
                    ++j;
                command.rawArgs = body.mid(digits, j - digits);
            }
            i = j;
        } else if (c == '&' && i + 1 < body.size() && body[i + 1].isLetter()) {
            command.name = QStringLiteral("&") + body[i + 1].toUpper();
            qsizetype j = i + 2;
            while (j < body.size() && IsDigit(body[j]))
                ++j;
            command.rawArgs = body.mid(i + 2, j - i - 2);
            i = j;
        } else {
            // Any other character fails the whole body, but commands already parsed stay in
            // commands.
            return false;
        }
        // raw is the command's own text with spaces already removed.
        command.raw = body.mid(start, i - start);
        SplitArgs(command);
        commands.push_back(std::move(command));
    }
    return true;
}

bool IntArg(const SimArg &arg, int min, int max, int &value, int fallback)
{
    // An absent argument takes the fallback, unless the fallback is negative, in which case it is
    // an error.
    if (!arg.present) {
        if (fallback < 0)
            return false;
        value = fallback;
        return true;
    }
    // A quoted argument is never a number, so "\"1\"" fails where 1 succeeds.
    if (arg.quoted)
        return false;
    bool ok = false;
    const int number = arg.text.toInt(&ok);
    // Both bounds are inclusive: with max 1, "1" passes and "2" fails.
    if (!ok || number < min || number > max)
        return false;
    value = number;
    return true;
}

bool StringArg(const SimArg &arg, QString &value)
{
    // Quoted and unquoted text are both taken as they stand; only an absent argument fails.
    if (!arg.present)
        return false;
    value = arg.text;
    return true;
}

} // namespace velmo::sim
