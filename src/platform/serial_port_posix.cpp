/*
 * Implements SerialPort over a POSIX terminal file descriptor, the port's only state (-1 when
 * closed). open puts the line into raw mode (8 data bits, no parity, 1 stop bit, no flow control)
 * on a non-blocking descriptor, so read returns at once. write loops and polls until a deadline.
 * comPortDevice maps COMn to a device taken from platform.cfg or to /dev/ttyS<n-1>.
 */
#include "serial_port.h"

#include "ini_file.h"
#include "paths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace keldo::platform {

SerialPort::~SerialPort() = default;

namespace {

// Only these five speeds are accepted. B0 serves as the refusal marker, so open rejects an
// unsupported speed before touching the device.
speed_t speedFor(int baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

class PosixSerialPort final : public SerialPort {
public:
    explicit PosixSerialPort(std::string device) : device_(std::move(device)) {}
    ~PosixSerialPort() override { close(); }

    const std::string& device() const override { return device_; }

    bool open(const SerialSettings& settings, std::string& why) override {
        // Closing first means a reopen does not leak the old descriptor, and a failed reopen
        // leaves the port closed.
        close();
        const speed_t speed = speedFor(settings.baud);
        if (speed == B0) {
            why = "velocidade não suportada: " + std::to_string(settings.baud);
            return false;
        }
        // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK stops
        // open from waiting for carrier and makes reads and writes return at once.
        int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why = device_ + ": " + std::strerror(errno);
            return false;
        }
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) {
            why = device_ + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        cfmakeraw(&tio);
        tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // VMIN and VTIME of 0 make a read return whatever is queued, possibly nothing.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            why = device_ + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // A pseudo-terminal has no modem lines; it refuses them with ENOTTY
        // or EINVAL, which is no reason to refuse the port.
        int lines = (settings.dtr ? TIOCM_DTR : 0) | (settings.rts ? TIOCM_RTS : 0);
        if (lines != 0 && ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
            why = device_ + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // fd_ is set only after every step succeeds, and each failure closes the local descriptor,
        // so isOpen stays false on any failed open.
        fd_ = fd;
        return true;
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool isOpen() const override { return fd_ >= 0; }

    bool write(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
        if (fd_ < 0)
            return false;
        // For example, with 1000 ms and a first write that takes 600 of 1000 bytes, an EAGAIN at
        // 300 ms lets poll wait at most 700 ms before the loop retries. The poll result is not
        // checked, since the next pass rechecks the deadline.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    std::size_t bytesAvailable() override {
        int n = 0;
        // FIONREAD gives the bytes queued for reading; any failure is reported as 0.
        if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
            return 0;
        return static_cast<std::size_t>(n);
    }

    std::size_t read(std::uint8_t* data, std::size_t size) override {
        if (fd_ < 0 || size == 0)
            return 0;
        ssize_t n = ::read(fd_, data, size);
        // An error, including EAGAIN when nothing has arrived, gives 0 just like an empty read.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    void discardInput() override {
        if (fd_ >= 0)
            tcflush(fd_, TCIFLUSH);
    }

private:
    std::string device_;
    int fd_ = -1;
};

} // namespace

std::string comPortDevice(int number) {
    const std::string key = "COM" + std::to_string(number);
    // The config file is read on every call, so a changed mapping takes effect at the next lookup.
    const IniFile cfg((keldoRoot() / "platform.cfg").string());
    std::string device = cfg.readString("ports", key, "");
    if (!device.empty())
        return device;
    // For example, 3 with no COM3 entry under [ports] gives "/dev/ttyS2".
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string comPortDevice(const std::string& name) {
    // Exactly four characters are required, so "COM10" and "COM0" are returned unchanged as device
    // paths, while "com2" goes to comPortDevice(2).
    if (name.size() == 4 && (name[0] == 'C' || name[0] == 'c') &&
        (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
        name[3] >= '1' && name[3] <= '9')
        return comPortDevice(name[3] - '0');
    return name;
}

std::unique_ptr<SerialPort> makeSerialPort(const std::string& device) {
    return std::make_unique<PosixSerialPort>(device);
}

} // namespace keldo::platform
