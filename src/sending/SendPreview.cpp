/*
 * Costs a recipient list before it is sent. PreviewJob adds up the message parts of every row and
 * memoizes the cost of each text, then scans only the lossy texts for characters outside the GSM
 * alphabet. PreviewSummaryText and LostCharactersText turn the resulting SendPreview into the
 * confirmation's sentences.
 */
#include "sending/SendPreview.h"

#include "modem/MessageCost.h"
#include "modem/PduEncoder.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace velmo::sending {

namespace {

constexpr int kNamedCharactersMax = 12;

QString Counted(qint64 count, const char *one, const char *many)
{
    // The English locale makes counts read "1,250" whatever the system locale is; a count of
    // exactly 1 takes the singular word.
    return QLocale(QLocale::English).toString(count) + QLatin1Char(' ')
        + QLatin1String(count == 1 ? one : many);
}

} // namespace

SendPreview PreviewJob(const QList<messages::RecipientRow> &rows, bool unicodeSwitch, bool textMode, int devices)
{
    SendPreview preview;
    preview.messages = rows.size();
    preview.devices = devices;
    // Most lists share a few texts: each (text, number length) is costed once.
    QHash<std::pair<QString, qsizetype>, modem::MessageCost> memo;
    QSet<QString> lossyTexts;
    QSet<char32_t> named;
    for (const messages::RecipientRow &row : rows) {
        const std::pair<QString, qsizetype> key(row.Message, row.Number.size());
        auto found = memo.constFind(key);
        if (found == memo.constEnd())
            found = memo.insert(key, modem::CostOfMessage(row.Message, row.Number, unicodeSwitch, textMode));
        preview.parts += found->parts;
        // Only lossy texts are scanned, and each distinct text only once, so a job without lossy
        // texts leaves lostCharacters empty.
        if (!found->lossy || lossyTexts.contains(row.Message))
            continue;
        lossyTexts.insert(row.Message);
        for (const char32_t c : row.Message.toStdU32String()) {
            // A code point above 0xFFFF cannot fit in a QChar and counts as lost outright; any
            // other is lost when GsmSeptetOf returns a negative value.
            const bool outside = c > 0xFFFF || modem::GsmSeptetOf(QChar(char16_t(c))) < 0;
            if (!outside || named.contains(c))
                continue;
            named.insert(c);
            preview.lostCharacters << QString::fromUcs4(&c, 1);
        }
    }
    return preview;
}

QString PreviewSummaryText(const SendPreview &preview)
{
    return Counted(preview.messages, "message", "messages") + QStringLiteral(", ")
        + Counted(preview.parts, "message part", "message parts") + QStringLiteral(", on ")
        + Counted(preview.devices, "device", "devices") + QLatin1Char('.');
}

QString LostCharactersText(const SendPreview &preview)
{
    if (preview.lostCharacters.isEmpty())
        return {};
    // With 15 lost characters, the first 12 are named and then "..." follows.
    QStringList shown = preview.lostCharacters.mid(0, kNamedCharactersMax);
    if (preview.lostCharacters.size() > kNamedCharactersMax)
        shown << QStringLiteral("...");
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" cannot be sent without Unicode: they would arrive as "
                                                             "other characters.");
}

} // namespace velmo::sending
