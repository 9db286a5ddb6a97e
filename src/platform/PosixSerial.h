#pragma once
// Serial lines on POSIX ttys (termios), and the opener that reaches them
// through the COM port map.

#include "platform/ComPortMap.h"
#include "platform/SerialDevice.h"

namespace velmo::platform {

// Opens a tty node exclusively (TIOCEXCL plus an advisory lock, as root ignores
// TIOCEXCL), sets raw 9600 8N1 without flow control and the modem lines of
// `mode`. A pseudo-terminal refusing the modem-line ioctls is not an error.
SerialOpenResult OpenSerialDevice(const QString &devicePath, SerialLineMode mode);

// Classifies an errno of open() for the port scan.
SerialOpenFailure ClassifyOpenError(int error);

class CPosixSerialOpener : public CSerialOpener {
public:
    explicit CPosixSerialOpener(CComPortMap map) : m_map(std::move(map)) {}
    SerialOpenResult OpenPort(unsigned port, SerialLineMode mode) const override;
    const CComPortMap &Map() const { return m_map; }

private:
    CComPortMap m_map;
};

} // namespace velmo::platform
