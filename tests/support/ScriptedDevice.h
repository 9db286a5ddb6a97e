#pragma once
// A serial line that answers each write with the next scripted reply, for
// judging exact modem answers that the simulator would not produce.

#include "platform/SerialDevice.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <mutex>

namespace velmo::test {

class CScriptedDevice : public platform::CSerialDevice {
public:
    struct Shared {
        std::mutex lock;
        // One reply per write, in order; none left = silence. A reply's pieces
        // come out one per read, so a reader sees them as separate chunks.
        QList<QList<QByteArray>> replies;
        QByteArray written;
        QList<QByteArray> pending;
    };
    explicit CScriptedDevice(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    int WaitReadable(int ms) override;
    long Read(void *buffer, std::size_t capacity) override;
    long Write(const void *bytes, std::size_t count, int timeoutMs) override;
    void Purge() override;

private:
    std::shared_ptr<Shared> m_shared;
};

// Opens every port number on the same scripted line.
class CScriptedOpener : public platform::CSerialOpener {
public:
    std::shared_ptr<CScriptedDevice::Shared> line = std::make_shared<CScriptedDevice::Shared>();
    platform::SerialOpenResult OpenPort(unsigned, platform::SerialLineMode) const override
    {
        platform::SerialOpenResult result;
        result.device = std::make_unique<CScriptedDevice>(line);
        return result;
    }
};

} // namespace velmo::test
