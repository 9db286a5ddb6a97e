#pragma once
// Runs one of the tests' node scripts over node-pdu, an SMS decoder this
// project did not write: PDUs in, one JSON object per PDU out.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmo::test {

// The node-pdu installation of the build tree (the ctest fixture
// parts.install_node_pdu puts it there).
QString NodePduDir();

// `script`: a file under tests/ ("parts/decode_pdus.js"). Empty with *failure set when node-pdu is
// missing, node fails, or it answers a different number of PDUs.
std::vector<QJsonObject> RunNodePdu(const QString &script, const QStringList &pdus, QString *failure);

} // namespace velmo::test
