#pragma once
// Records accepted messages to a file, one JSON line each (see
// SubmissionJsonLine), flushed line by line so whoever watches the file sees
// each message as it is sent.

#include "SimSubmission.h"

#include <QFile>
#include <QString>

namespace velmo::sim {

class CSimSubmissionRecorder {
public:
    // Opens `path` for appending, creating it if needed.
    bool Open(const QString &path, QString *error);
    bool Write(const SimSubmission &submission);

private:
    QFile m_file;
};

} // namespace velmo::sim
