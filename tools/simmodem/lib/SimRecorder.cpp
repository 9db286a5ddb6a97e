/*
 * Appends each accepted submission to a file as one JSON line. Open must succeed before Write, and
 * Write flushes after every line.
 */
#include "SimRecorder.h"

namespace velmo::sim {

bool CSimSubmissionRecorder::Open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (error)
        *error = QStringLiteral("cannot open %1: %2").arg(path, m_file.errorString());
    return false;
}

bool CSimSubmissionRecorder::Write(const SimSubmission &submission)
{
    const QByteArray line = SubmissionJsonLine(submission) + '\n';
    // Reports failure when fewer bytes were written than the line holds or when the flush fails.
    return m_file.write(line) == line.size() && m_file.flush();
}

} // namespace velmo::sim
