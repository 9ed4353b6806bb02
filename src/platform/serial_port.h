#pragma once

// A serial line as the program uses it: opened with fixed settings, written
// with a bounded wait, read without ever blocking. The real line is a POSIX
// terminal device (serial_port_posix.cpp); tests point the port names at a
// pseudo-terminal, so they run the same code over real I/O.
//
// Usage:
//   auto port = keldo::platform::makeSerialPort(keldo::platform::comPortDevice(1));
//   std::string why;
//   if (!port->open(kTerminalLine, why)) ...;   // why says what the system refused
//   port->write(frame.data(), frame.size(), 1000);
//   std::size_t n = port->read(buffer, sizeof buffer); // what has arrived, at most that

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace keldo::platform {

// 8 data bits, no parity, 1 stop bit and no flow control are the only framing
// the program needs; the speed and the modem lines are what varies.
struct SerialSettings {
    int baud = 115200;
    bool dtr = true; // held on while the port is open
    bool rts = true;
};

class SerialPort {
public:
    virtual ~SerialPort();

    // The device this port opens ("/dev/ttyS0", "/dev/pts/3").
    virtual const std::string& device() const = 0;
    // Opens and configures the line. False with `why` filled when the device is
    // missing, busy, not a terminal or refuses the settings. Opening an open
    // port reopens it.
    virtual bool open(const SerialSettings& settings, std::string& why) = 0;
    // Closing a closed port does nothing.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes every byte, waiting at most timeoutMs for the line to take them.
    // False when the port is closed, the wait ran out or the line failed.
    virtual bool write(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
    // Bytes received and not yet read; 0 on a closed port.
    virtual std::size_t bytesAvailable() = 0;
    // Returns at once with at most `size` bytes of those already received.
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
    // Drops whatever has been received and not read.
    virtual void discardInput() = 0;
};

// The device behind COMn: [ports] COMn= of $KELDO_ROOT/platform.cfg when set,
// else /dev/ttyS<n-1>. A name that is not COM1..COM9 (any case) is taken as a
// device path and returned unchanged.
std::string comPortDevice(const std::string& name);
std::string comPortDevice(int number);

// A closed port on `device`, backed by the POSIX terminal interface.
std::unique_ptr<SerialPort> makeSerialPort(const std::string& device);

} // namespace keldo::platform
