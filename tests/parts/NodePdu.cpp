/*
 * Runs a node script from the tests directory with the node-pdu install directory as its argument.
 * The PDUs are written one per line on standard input, and one JSON object is read from each
 * non-empty output line. Each failure (node-pdu not installed, node not starting, a timeout, a
 * nonzero exit, or a wrong answer count) returns an empty vector and writes the reason through
 * failure, which must not be null.
 */
#include "parts/NodePdu.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace velmo::test {

QString NodePduDir()
{
    return QStringLiteral(VELMO_NODE_PDU_DIR);
}

std::vector<QJsonObject> RunNodePdu(const QString &script, const QStringList &pdus, QString *failure)
{
    const QString dir = NodePduDir();
    // The package.json file under node_modules shows that node-pdu is installed.
    if (!QFileInfo::exists(dir + QStringLiteral("/node_modules/node-pdu/package.json"))) {
        *failure = QStringLiteral("node-pdu is not installed in %1: run the suite with ctest (its fixture "
                                  "parts.install_node_pdu installs it), or bash tests/parts/install_node_pdu.sh %1")
                       .arg(dir);
        return {};
    }
    QProcess node;
    // node-pdu reads a zone of +00 as the machine's own: the tests' times are in UTC.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TZ is added to a copy of the full system environment, so PATH and the other variables still
    // reach node.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    node.setProcessEnvironment(environment);
    node.start(QStringLiteral("node"), {QStringLiteral(VELMO_TESTS_DIR "/") + script, dir});
    if (!node.waitForStarted(30000)) {
        *failure = QStringLiteral("node could not be started: %1").arg(node.errorString());
        return {};
    }
    // The trailing newline ends the last PDU's line as well. Latin-1 is enough because PDUs are
    // hex text.
    node.write((pdus.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1());
    // Closing standard input lets a script that reads to the end of its input finish.
    node.closeWriteChannel();
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        *failure = QStringLiteral("node failed: %1").arg(QString::fromUtf8(node.readAllStandardError()));
        return {};
    }
    std::vector<QJsonObject> decoded;
    for (const QByteArray &line : node.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            decoded.push_back(QJsonDocument::fromJson(line).object());
    if (decoded.size() != std::size_t(pdus.size())) {
        *failure = QStringLiteral("node-pdu answered %1 of %2 PDUs").arg(decoded.size()).arg(pdus.size());
        return {};
    }
    return decoded;
}

} // namespace velmo::test
