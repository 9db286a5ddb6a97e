#pragma once
// COM port numbers (1..512) and the device nodes behind them.
//
// Automatic bands:  COM1-32    = /dev/ttyS0-31
//                   COM33-160  = /dev/ttyUSB0-127
//                   COM161-288 = /dev/ttyACM0-127
//                   COM289-320 = /dev/rfcomm0-31
//                   COM321-368 = /dev/ttyHS0-47     (high-speed modem ports)
//                   COM369-416 = /dev/ttyAMA0-47    (on-board UARTs)
//                   COM417-464 = /dev/ttyXRUSB0-47  (Exar USB serial)
//                   COM465-512 = /dev/ttyGS0-47     (USB gadget serial)
// Explicit entries ("COM400=/dev/pts/7;COM401=/tmp/vmodem1", usually from the
// environment variable VELMO_COM_MAP) take precedence over the bands.

#include <QString>
#include <map>
#include <optional>

namespace velmo::platform {

constexpr unsigned kMinPort = 1;
constexpr unsigned kMaxPort = 512;

class CComPortMap {
public:
    CComPortMap() = default;
    // Parses explicit entries; malformed ones are skipped and reported in `errors`.
    static CComPortMap FromText(const QString &text, QString *errors = nullptr);
    // The map of this process: VELMO_COM_MAP.
    static CComPortMap FromEnvironment(QString *errors = nullptr);

    void Map(unsigned port, const QString &devicePath);
    const std::map<unsigned, QString> &Explicit() const { return m_explicit; }

    // The device node of a port, or nothing when the number is outside every band.
    std::optional<QString> DevicePathOf(unsigned port) const;
    // The port number of a device node (explicit entries first), or nothing.
    std::optional<unsigned> PortOf(const QString &devicePath) const;

    static QString PortName(unsigned port) { return QStringLiteral("COM%1").arg(port); }
    // "COM7" -> 7, "com12" -> 12; nothing for anything else or out of range.
    static std::optional<unsigned> ParsePortName(const QString &name);

private:
    std::map<unsigned, QString> m_explicit;
};

} // namespace velmo::platform
