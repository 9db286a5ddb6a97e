#pragma once
// A pseudo-terminal: the simulator holds the master, the program opens the
// slave node like a serial port.

#include "SimLink.h"

#include <QString>
#include <atomic>
#include <memory>

namespace velmo::sim {

class CSimPtyLink : public CSimLink {
public:
    static std::unique_ptr<CSimPtyLink> Open(QString *error);
    ~CSimPtyLink() override;

    QString SlavePath() const;

    QByteArray WaitRead() override;
    void DropPending() override;
    void Write(const QByteArray &bytes) override;
    void Wake() override;
    void Stop() override;
    void Hangup() override;

private:
    CSimPtyLink() = default;
    void NoteOpensAndCloses();

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between the program's opens
    int m_wake = -1;  // eventfd
    int m_watch = -1; // inotify on the slave node: opens and closes by the program
    int m_programOpens = 0;
    QString m_slavePath;
    std::atomic<bool> m_stopped{false};
};

} // namespace velmo::sim
