// velmo-cli: the program without windows, for diagnosing modems and scripting.

#include "cli/CliImport.h"
#include "cli/CliInbox.h"
#include "cli/CliJobs.h"
#include "cli/CliRunDue.h"
#include "cli/CliPort.h"
#include "app/Version.h"
#include "cli/CliScan.h"
#include "cli/CliSendList.h"
#include "cli/CliSentItems.h"
#include "cli/CliStores.h"
#include "devices/DeviceTables.h"
#include "modem/CSMSException.h"
#include "modem/CSMSSerialPort.h"
#include "modem/DeviceQueries.h"
#include "modem/MessagePlan.h"
#include "modem/ModemReady.h"
#include "modem/OutgoingSms.h"
#include "modem/Phonebook.h"
#include "modem/TextPlan.h"
#include "platform/PortList.h"
#include "platform/PosixSerial.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <functional>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace {

using namespace velmo;

// Exit statuses shared by every command here: 0 on success, 1 when the port or modem failed, and 2
// for usage errors, which also covers a port argument that does not resolve and a message its plan
// refuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the modem answered with an error, or not at all
constexpr int kExitUsage = 2;

// The text is written as UTF-8 bytes and flushed at once, so lines sent to standard output and
// standard error keep the order they were printed in, even when both streams go to one terminal or
// pipe.
void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The full usage text: the blocks of the built-in commands, then the blocks from each cli module,
// then the closing notes. CommandUsage cuts blocks out of this same text, so a block is recognised
// only by a header line starting "  velmo-cli " and ends at the next header or empty line.
QString UsageText()
{
    return QStringLiteral(
                      "usage:\n"
                      "  velmo-cli ports\n"
                      "      lists the serial ports with their COM numbers and descriptions\n"
                      "  velmo-cli at [--timeout MS] PORT COMMAND...\n"
                      "      sends each AT command to PORT (COM7 or a device path) exactly as given, with nothing\n"
                      "      before it, and prints the answers\n"
                      "\n"
                      "  velmo-cli pdu NUMBER TEXT [--unicode] [--flash] [--smsc NUMBER]\n"
                      "      prints each PDU (hex) and its TPDU length, as it would be sent\n"
                      "  velmo-cli report PORT [--deadline MS]\n"
                      "      prints the device report of the modem on PORT; no read lasts longer than MS\n"
                      "      (30000 unless given)\n"
                      "  velmo-cli send PORT NUMBER TEXT [--text-mode] [--unicode] [--flash] [--smsc NUMBER]\n"
                      "                 [--direct] [--fast]\n"
                      "      sends one message; exit status 0 when the modem accepted it\n"
                      "  velmo-cli phonebook PORT [--deadline MS]\n"
                      "      prints the contacts of the phone's and the SIM's phonebooks\n")
                      + cli::ScanUsage() + cli::ImportUsage() + cli::SendListUsage() + cli::JoinUsage() + cli::JobsUsage() + cli::RunDueUsage() + cli::SentItemsUsage()
                      + cli::StoresUsage() + cli::InboxUsage()
                      + QStringLiteral("\n"
                      "Messages are read as UTF-8. Stores are read from $VELMO_HOME/VELMO_DATA as the program finds them.\n"
                      "VELMO_COM_MAP (e.g. \"COM400=/dev/pts/7;COM401=/tmp/vmodem1\") adds COM numbers.\n"
                      "--verbose with any command (or VELMO_TRACE=1) prints the trace of the modem dialogues,\n"
                      "scans and jobs on the error output.\n");
}

// Every malformed command line ends here: the full usage goes to standard error and the status is
// 2.
int Usage()
{
    Print(stderr, UsageText());
    return kExitUsage;
}

// The usage lines of one command: its block of the full usage text, so the
// two never disagree.
QString CommandUsage(const QString &command)
{
    // A header is either exactly "  velmo-cli <command>" or that text followed by a space, so
    // "send" picks up "  velmo-cli send PORT ..." but not the "send-list" header.
    const QString head = QStringLiteral("  velmo-cli ") + command;
    QString block;
    bool inside = false;
    for (const QString &line : UsageText().split(QLatin1Char('\n'))) {
        // Only header lines and empty lines change the state; the indented lines after a header
        // inherit it. An empty line always closes the block, so the closing notes never leak into
        // a command's usage. An unknown command gives an empty string.
        if (line.startsWith(QLatin1String("  velmo-cli ")) || line.isEmpty())
            inside = line == head || line.startsWith(head + QLatin1Char(' '));
        if (inside)
            block += line + QLatin1Char('\n');
    }
    return block;
}

// "--help" and "--version" anywhere in the first two words answer on
// standard output with status 0, before any command runs.
bool AnswerHelpOrVersion(const QStringList &args, int &status)
{
    // "-h" counts the same as "--help".
    const auto isHelp = [](const QString &arg) { return arg == QLatin1String("--help") || arg == QLatin1String("-h"); };
    if (args.isEmpty())
        return false;
    // "--version" is recognised only as the first word.
    if (args[0] == QLatin1String("--version")) {
        Print(stdout, QStringLiteral("velmo-cli %1\n").arg(app::VersionText()));
        status = kExitOk;
        return true;
    }
    // "help send", "--help send" or "-h send" print only that command's block. A missing or
    // unknown second word falls back to the full usage, still on standard output with status 0.
    if (isHelp(args[0]) || args[0] == QLatin1String("help")) {
        const QString usage = args.size() > 1 ? CommandUsage(args[1]) : QString();
        Print(stdout, usage.isEmpty() ? UsageText() : QStringLiteral("usage:\n") + usage);
        status = kExitOk;
        return true;
    }
    // The "send --help" form. If the first word has no usage block, this returns false and main
    // dispatches the line as usual, where an unknown word ends in Usage with status 2.
    if (args.size() > 1 && isHelp(args[1])) {
        const QString usage = CommandUsage(args[0]);
        if (usage.isEmpty())
            return false;
        Print(stdout, QStringLiteral("usage:\n") + usage);
        status = kExitOk;
        return true;
    }
    return false;
}

// Errors in VELMO_COM_MAP are printed as a warning but do not stop the command; the map
// FromEnvironment returns is used either way.
platform::CComPortMap LoadMap()
{
    QString errors;
    platform::CComPortMap map = platform::CComPortMap::FromEnvironment(&errors);
    if (!errors.isEmpty())
        Print(stderr, QStringLiteral("velmo-cli: VELMO_COM_MAP: %1\n").arg(errors));
    return map;
}

// Always returns status 0, even when no serial port is found. Each port is printed on one line as
// its COM name, " - ", and its description.
int ListPorts()
{
    const auto ports = platform::ListSerialPorts(LoadMap());
    if (ports.empty())
        Print(stdout, QStringLiteral("No serial ports found.\n"));
    for (const platform::PortInfo &port : ports)
        Print(stdout, QStringLiteral("%1 - %2\n").arg(platform::CComPortMap::PortName(port.port), port.description));
    return kExitOk;
}

int SendAt(QStringList args)
{
    // The open timeout defaults to the quiet time of the default pacing. "--timeout MS" is
    // recognised only as the first word and must be a positive integer; "0" or "abc" are usage
    // errors.
    int timeoutMs = modem::Pacing::Default().quietTimeMs;
    if (args.size() >= 2 && args[0] == QLatin1String("--timeout")) {
        bool ok = false;
        timeoutMs = args[1].toInt(&ok);
        if (!ok || timeoutMs <= 0)
            return Usage();
        args = args.mid(2);
    }
    // At least a port and one command must remain.
    if (args.size() < 2)
        return Usage();
    platform::CComPortMap map = LoadMap();
    const auto port = cli::ResolvePortArgument(args[0], map);
    if (!port) {
        Print(stderr, QStringLiteral("velmo-cli: \"%1\" is not a port (use COM7 or a device path).\n").arg(args[0]));
        return kExitUsage;
    }
    const platform::CPosixSerialOpener opener(map);
    // A diagnostic read ends as soon as the modem gives its final result.
    modem::CSMSSerialPort channel(&opener, modem::Pacing::Fast());
    int status = kExitOk;
    try {
        channel.Open(unsigned(timeoutMs), *port);
        for (const QString &command : args.mid(1)) {
            // Each command is converted to Latin-1 and terminated by a carriage return. Characters
            // outside Latin-1 are replaced by toLatin1, so they reach the modem as something other
            // than what was typed.
            const QByteArray bytes = command.toLatin1() + '\r';
            channel.WriteCommand(bytes);
            channel.ReadUntil(nullptr);
            // One answer line per output line, without the modem's CR LF framing.
            QStringList lines = channel.LastResponse().split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                              Qt::SkipEmptyParts);
            // The split has already dropped empty pieces; trimming removes stray spaces so that a
            // bare "OK" can be matched exactly.
            for (QString &line : lines)
                line = line.trimmed();
            Print(stdout, QStringLiteral("%1\n%2\n").arg(command, lines.isEmpty() ? QStringLiteral("(no answer)")
                                                                                     : lines.join(QLatin1Char('\n'))));
            // A command counts as failed unless one of its trimmed lines is exactly "OK", so an
            // "ERROR" answer or "(no answer)" both make it fail. The remaining commands still run,
            // and the status stays 1 once any command has failed.
            if (!lines.contains(QStringLiteral("OK")))
                status = kExitFailed;
        }
    } catch (const modem::CSMSException &error) {
        // A channel exception, raised either while opening or during any command, abandons the
        // commands not yet sent. The command answers already printed stay on standard output.
        Print(stderr, QStringLiteral("velmo-cli: %1: %2\n")
                          .arg(platform::CComPortMap::PortName(*port), modem::ErrorTextOf(error)));
        return kExitFailed;
    }
    return status;
}

// Flags of the message commands; the rest stays positional.
struct MessageFlags {
    bool unicode = false;
    bool flash = false;
    bool textMode = false;
    bool direct = false;
    bool fast = false;
    QString serviceCentre;
    QStringList positional;
    bool ok = true;
};

// Flags may appear anywhere among the positional words, and a positional word cannot begin with
// "--". The word after "--smsc" is taken as its value whatever it is. A "--smsc" with no word
// after it falls into the unknown-flag branch and makes the parse fail.
MessageFlags ParseMessageFlags(const QStringList &args)
{
    MessageFlags flags;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--unicode"))
            flags.unicode = true;
        else if (arg == QLatin1String("--flash"))
            flags.flash = true;
        else if (arg == QLatin1String("--text-mode"))
            flags.textMode = true;
        else if (arg == QLatin1String("--direct"))
            flags.direct = true;
        else if (arg == QLatin1String("--fast"))
            flags.fast = true;
        else if (arg == QLatin1String("--smsc") && i + 1 < args.size())
            flags.serviceCentre = args[++i];
        else if (arg.startsWith(QLatin1String("--")))
            flags.ok = false;
        else
            flags.positional << arg;
    }
    return flags;
}

// A message its plan refuses (the number, the service centre, too many
// parts) is a usage error: nothing is sent, the modem is not even opened.
int RefuseMessage(modem::PlanRefusal refusal, int parts)
{
    Print(stderr, QStringLiteral("velmo-cli: %1\n").arg(modem::RefusalText(refusal, parts)));
    return kExitUsage;
}

// Exactly NUMBER and TEXT must remain after the flags. Line breaks in the text are normalised and
// the centre is trimmed before planning, the same way Send checks a message.
int PrintPdus(const QStringList &args)
{
    const MessageFlags flags = ParseMessageFlags(args);
    if (!flags.ok || flags.positional.size() != 2)
        return Usage();
    // A fresh process's first message takes concatenation reference 1.
    const modem::PduPlan plan = modem::PlanPduMessage(modem::NormalizeLineBreaks(flags.positional[1]),
                                                      flags.positional[0], flags.serviceCentre.trimmed(),
                                                      flags.unicode, flags.flash, 1);
    if (plan.refusal != modem::PlanRefusal::None)
        return RefuseMessage(plan.refusal, plan.partsNeeded);
    // One line per part: the PDU in hex, a space, and its TPDU length.
    for (const modem::PduResult &pdu : plan.pdus)
        Print(stdout, QStringLiteral("%1 %2\n").arg(pdu.hex).arg(pdu.tpduLength));
    return kExitOk;
}

// Opens PORT on a query channel and readies it; prints the error and returns
// false on failure.
bool OpenChannel(modem::CSMSSerialPort &channel, const QString &portName, platform::CComPortMap &map,
                 std::unique_ptr<platform::CPosixSerialOpener> &opener, unsigned &port)
{
    const auto resolved = cli::ResolvePortArgument(portName, map);
    if (!resolved) {
        Print(stderr, QStringLiteral("velmo-cli: \"%1\" is not a port (use COM7 or a device path).\n").arg(portName));
        return false;
    }
    port = *resolved;
    opener = std::make_unique<platform::CPosixSerialOpener>(map);
    channel.SetOpener(opener.get());
    try {
        channel.Open(unsigned(channel.GetPacing().quietTimeMs), port);
        modem::ReadyModemOrRaise(channel);
    } catch (const modem::CSMSException &error) {
        Print(stderr, QStringLiteral("velmo-cli: %1: %2\n").arg(platform::CComPortMap::PortName(port), modem::ErrorTextOf(error)));
        return false;
    }
    return true;
}

// Runs `query` on a query channel to PORT; a modem error ends it with its
// text. "--deadline MS" bounds every read (30 s otherwise).
int RunOnQueryChannel(QStringList args, const std::function<void(modem::CSMSSerialPort &)> &query)
{
    // Fast pacing, unless --deadline overrides the read deadline.
    modem::Pacing pacing = modem::Pacing::Fast();
    // "--deadline" may appear anywhere. args.value returns an empty string when no word follows,
    // so toInt fails and the line becomes a usage error. remove(at, 2) then drops both the flag
    // and its value.
    const qsizetype at = args.indexOf(QStringLiteral("--deadline"));
    if (at >= 0) {
        bool ok = false;
        pacing.readDeadlineMs = args.value(at + 1).toInt(&ok);
        if (!ok || pacing.readDeadlineMs <= 0)
            return Usage();
        args.remove(at, 2);
    }
    // Exactly one word, the port, must be left.
    if (args.size() != 1)
        return Usage();
    platform::CComPortMap map = LoadMap();
    // The opener is declared before the channel, so it is destroyed after the channel.
    std::unique_ptr<platform::CPosixSerialOpener> opener;
    modem::CSMSSerialPort channel(nullptr, pacing);
    unsigned port = 0;
    // OpenChannel has already printed why it failed.
    if (!OpenChannel(channel, args[0], map, opener, port))
        return kExitFailed;
    try {
        query(channel);
    } catch (const modem::CSMSException &error) {
        QString text = modem::ErrorTextOf(error);
        // If the last read overran, a hint is added that the port streamed data without ever
        // answering.
        if (channel.LastReadOverran())
            text += QStringLiteral(" The port kept sending without ever answering: it is not a modem's command port.");
        Print(stderr, QStringLiteral("velmo-cli: %1: %2\n").arg(platform::CComPortMap::PortName(port), text));
        return kExitFailed;
    }
    return kExitOk;
}

// Prints the device report built over the readied query channel.
int Report(const QStringList &args)
{
    return RunOnQueryChannel(args, [](modem::CSMSSerialPort &channel) {
        Print(stdout, modem::BuildDeviceReport(channel).Text());
    });
}

// Prints one line per contact: the number, a tab, and the name, in the order ReadPhonebook
// delivers them.
int Phonebook(const QStringList &args)
{
    return RunOnQueryChannel(args, [](modem::CSMSSerialPort &channel) {
        modem::ReadPhonebook(channel, [](const QString &number, const QString &name) {
            Print(stdout, QStringLiteral("%1\t%2\n").arg(number, name));
        });
    });
}

// Exactly PORT, NUMBER and TEXT must remain after the flags.
int Send(const QStringList &args)
{
    const MessageFlags flags = ParseMessageFlags(args);
    if (!flags.ok || flags.positional.size() != 3)
        return Usage();
    {
        const QString text = modem::NormalizeLineBreaks(flags.positional[2]);
        const QString &number = flags.positional[1];
        const QString centre = flags.serviceCentre.trimmed();
        // The message is checked before the port is even resolved. Text mode uses the text plan,
        // and every other mode uses the PDU plan with flash off and reference 0. Either plan is
        // kept only for its refusal.
        if (flags.textMode) {
            const modem::TextPlan plan = modem::PlanTextMessage(text, number, centre, flags.unicode);
            if (plan.refusal != modem::PlanRefusal::None)
                return RefuseMessage(plan.refusal, plan.partsNeeded);
        } else if (const modem::PduPlan plan = modem::PlanPduMessage(text, number, centre, flags.unicode, false, 0);
                   plan.refusal != modem::PlanRefusal::None) {
            return RefuseMessage(plan.refusal, plan.partsNeeded);
        }
    }
    platform::CComPortMap map = LoadMap();
    const auto port = cli::ResolvePortArgument(flags.positional[0], map);
    if (!port) {
        Print(stderr, QStringLiteral("velmo-cli: \"%1\" is not a port (use COM7 or a device path).\n").arg(flags.positional[0]));
        return kExitUsage;
    }
    const platform::CPosixSerialOpener opener(map);
    // --fast switches every open and read of this send to the fast pacing.
    const modem::Pacing pacing = flags.fast ? modem::Pacing::Fast() : modem::Pacing::Default();
    modem::OutgoingSms sms;
    sms.Number = flags.positional[1];
    sms.Text = flags.positional[2];
    sms.ServiceCentre = flags.serviceCentre;
    sms.Unicode = flags.unicode;
    // Flash and unicode reach the send through these fixed options. A fresh concatenation
    // reference is used for this one message.
    const modem::CFixedMessageOptions options(flags.flash, flags.unicode);
    modem::CConcatReference reference;
    modem::CSendEnvironment environment;
    environment.options = &options;
    environment.concatReference = &reference;
    const QString portName = platform::CComPortMap::PortName(*port);
    // Text mode sets a custom centre on the modem: note its own first, so the
    // send can put it back (the other modes carry the centre in the PDU).
    devices::CDeviceTables tables(nullptr, pacing, nullptr);
    try {
        // This happens only in text mode with a non-empty custom centre. A separate query channel
        // reads the modem's own centre and is closed before the sending channel opens the same
        // port.
        if (flags.textMode && !flags.serviceCentre.trimmed().isEmpty()) {
            modem::CSMSSerialPort query(&opener, pacing);
            query.Open(unsigned(pacing.quietTimeMs), *port);
            modem::ReadyModemOrRaise(query);
            const QString own = modem::QueryServiceCentre(query);
            query.Close();
            // Without the modem's own centre, the send is refused with status 1 before anything is
            // sent.
            if (own.isEmpty()) {
                Print(stderr, QStringLiteral("velmo-cli: %1: the modem did not tell its own service centre, "
                                             "so a custom one could not be put back.\n")
                                  .arg(portName));
                return kExitFailed;
            }
            // A table holding this one device turns the centre just read into the environment's
            // default service centres, which the text send gets back.
            devices::DeviceSetting device;
            device.port = *port;
            device.description = portName;
            device.report.serviceCentre = own;
            tables.AddDevice(device);
            environment.defaultServiceCentre = tables.DefaultServiceCentres();
        }
        // --direct uses the byte-wise port, whose Open reports failure by returning false instead
        // of throwing. Readying and sending can still throw, and that is caught below like the
        // other path.
        if (flags.direct) {
            modem::CIrdaPort channel(&opener, pacing);
            if (!channel.Open(int(*port))) {
                Print(stderr, QStringLiteral("velmo-cli: %1: the port could not be opened.\n").arg(portName));
                return kExitFailed;
            }
            modem::ReadyModemOrRaise(channel);
            if (flags.textMode)
                modem::SendTextSmsDirect(channel, sms, environment);
            else
                modem::SendPduSmsDirect(channel, sms, environment);
        } else {
            modem::CSMSSerialPort channel(&opener, pacing);
            channel.Open(unsigned(pacing.quietTimeMs), *port);
            modem::ReadyModemOrRaise(channel);
            if (flags.textMode)
                modem::SendTextSms(channel, sms, environment);
            else
                modem::SendPduSms(channel, sms, environment);
        }
    } catch (const modem::CSMSException &error) {
        Print(stderr, QStringLiteral("velmo-cli: %1: %2\n").arg(portName, modem::ErrorTextOf(error)));
        return kExitFailed;
    }
    // Reached only when the send returned without an exception.
    Print(stdout, QString::fromLatin1(modem::kSentText) + QLatin1Char('\n'));
    return kExitOk;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The program name is dropped, so args[0] is the command word.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Anywhere on the line, for every command.
    trace::ConfigureTrace(trace::TakeVerboseSwitch(args));
    if (args.isEmpty())
        return Usage();
    // Help and version are answered before any command is dispatched.
    if (int status = 0; AnswerHelpOrVersion(args, status))
        return status;
    // "ports" takes no further words; "ports x" falls through to the usage error.
    if (args[0] == QLatin1String("ports") && args.size() == 1)
        return ListPorts();
    if (args[0] == QLatin1String("at"))
        return SendAt(args.mid(1));
    if (args[0] == QLatin1String("pdu"))
        return PrintPdus(args.mid(1));
    if (args[0] == QLatin1String("report"))
        return Report(args.mid(1));
    if (args[0] == QLatin1String("phonebook"))
        return Phonebook(args.mid(1));
    if (args[0] == QLatin1String("send"))
        return Send(args.mid(1));
    if (args[0] == QLatin1String("scan"))
        return cli::RunScan(args.mid(1));
    if (args[0] == QLatin1String("send-list"))
        return cli::RunSendList(args.mid(1));
    if (args[0] == QLatin1String("join"))
        return cli::RunJoin(args.mid(1));
    if (args[0] == QLatin1String("jobs"))
        return cli::RunJobs(args.mid(1));
    if (args[0] == QLatin1String("run-due"))
        return cli::RunDue(args.mid(1));
    if (args[0] == QLatin1String("import"))
        return cli::RunImport(args.mid(1));
    if (args[0] == QLatin1String("sent-items"))
        return cli::RunSentItems(args.mid(1));
    if (args[0] == QLatin1String("templates"))
        return cli::RunTemplates(args.mid(1));
    if (args[0] == QLatin1String("exclusion"))
        return cli::RunExclusion(args.mid(1));
    if (args[0] == QLatin1String("inbox"))
        return cli::RunInbox(args.mid(1));
    // An unknown command word prints the usage and returns status 2.
    return Usage();
}
