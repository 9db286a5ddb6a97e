#pragma once
// The simulator's end of a line, as the serving thread uses it.

#include <QByteArray>

namespace velmo::sim {

class CSimLink {
public:
    virtual ~CSimLink() = default;
    // Blocks until input arrives or Wake()/Stop() is called; returns what
    // arrived, possibly nothing.
    virtual QByteArray WaitRead() = 0;
    // Sends the bytes, dropping what is left if the program stops reading
    // for too long or Stop() is called.
    virtual void Write(const QByteArray &bytes) = 0;
    // Drops what has arrived and was not read yet, without waiting.
    virtual void DropPending() = 0;
    // Makes a blocked or the next WaitRead() return.
    virtual void Wake() = 0;
    // Ends all waiting for good.
    virtual void Stop() = 0;
    // Closes the line so the program's end sees a hang-up. Only after
    // Stop(), once no thread uses the link any more.
    virtual void Hangup() = 0;
};

} // namespace velmo::sim
