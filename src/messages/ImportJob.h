#pragma once
// Runs a reader on a worker thread and hands its rows to the thread that owns
// the list, batch by batch, through queued signals. The worker never touches
// the list or a window.

#include "messages/RecipientList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

namespace velmo::messages {

class CImportJob : public QObject {
    Q_OBJECT
public:
    // What the reader reports at its end: a message to show (empty when none).
    struct Outcome {
        bool ok = true;
        QString error;
    };
    // The reader calls `deliver` for every batch; `deliver` returns false once
    // the job was cancelled.
    using Reader = std::function<Outcome(const std::function<bool(const QList<RecipientRow> &)> &deliver)>;
    // A reader that knows the line of each row in its file hands them over
    // beside the rows.
    using LineReader = std::function<Outcome(
        const std::function<bool(const QList<RecipientRow> &, const QList<qint64> &lines)> &deliver)>;

    struct WithLines {};

    explicit CImportJob(Reader reader, QObject *parent = nullptr);
    CImportJob(WithLines, LineReader reader, QObject *parent = nullptr);
    ~CImportJob() override;

    // Starts the worker; Batch and Finished arrive on this object's thread.
    void Start();
    void Cancel() { m_cancelled = true; }
    bool IsRunning() const { return m_thread != nullptr; }
    // Waits for the worker (tests).
    bool Wait(int ms);

Q_SIGNALS:
    // `lines`: the line of each row in its file; empty when the reader does not know.
    void Batch(const QList<velmo::messages::RecipientRow> &rows, const QList<qint64> &lines);
    void Finished(bool ok, const QString &error);

private:
    LineReader m_reader;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancelled{false};
};

} // namespace velmo::messages

Q_DECLARE_METATYPE(velmo::messages::RecipientRow)
