#pragma once
// What a channel has set on its modem since it was opened, so fast sending
// says it once instead of before every message. Any doubt forgets it all:
// the channel opened, closed or readied again, a command not answered OK,
// a message not accepted, an exception on the way.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <utility>

namespace velmo::modem {

class CChannelSetup {
public:
    // What the modem answered to `command` when it was last said on this
    // channel, if it was said and nothing since made it doubtful. A setting
    // ("AT+CMGF=0") is known while no other value of it was set since; a
    // test command ("AT+CSCS=?") once it was answered.
    std::optional<QString> Known(const QByteArray &command) const;
    // `command` was answered OK with `answer`.
    void Remember(const QByteArray &command, const QString &answer = {});
    void Forget() { m_known.clear(); }
    bool Empty() const { return m_known.isEmpty(); }

private:
    // The setting a command makes, or the question it asks: "AT+CMGF" for
    // "AT+CMGF=0", "AT+CSCS=?" for itself.
    static QByteArray KeyOf(const QByteArray &command);

    QHash<QByteArray, std::pair<QByteArray, QString>> m_known; // key -> (command, answer)
};

} // namespace velmo::modem
