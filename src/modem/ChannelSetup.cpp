/*
 * Keeps one remembered command and answer per key, the key being the setting a command makes, so
 * remembering "AT+CMGF=1" replaces "AT+CMGF=0" and Known then finds nothing for "AT+CMGF=0".
 */
#include "modem/ChannelSetup.h"

namespace velmo::modem {

std::optional<QString> CChannelSetup::Known(const QByteArray &command) const
{
    const auto found = m_known.constFind(KeyOf(command));
    if (found == m_known.cend() || found->first != command)
        return std::nullopt;
    return found->second;
}

void CChannelSetup::Remember(const QByteArray &command, const QString &answer)
{
    m_known.insert(KeyOf(command), {command, answer});
}

QByteArray CChannelSetup::KeyOf(const QByteArray &command)
{
    if (command.endsWith("=?"))
        return command;
    const qsizetype equals = command.indexOf('=');
    return equals < 0 ? command : command.left(equals);
}

} // namespace velmo::modem
