/*
 * Serves serial lines to callers of the communications API on top of Linux terminal devices. The
 * global functions at the end check their pointers and send a control code with a small struct
 * through DeviceIoControl; SerialPort::io_control unpacks it and turns it into terminal ioctls.
 * Registration ties the COM names to an opener that runs when a port is asked for, locks the node,
 * makes the line raw and hands both descriptors to a SerialPort, whose destructor restores the
 * line. The descriptor is non-blocking, so waiting happens in poll, where timeouts are applied.
 * One mutex guards the settings that calls share, and it is not held while a read, write or event
 * wait sleeps.
 */
#include "platform/win/serial.h"

// termios2 (any baud rate as a number) lives in the kernel's own header,
// which cannot be used together with <termios.h>: everything here goes
// through ioctl.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "platform/win/debug_output.h"
#include "platform/win/machine_root.h"
#include "platform/win/posix_error.h"

namespace quor::win {
namespace {

using Clock = std::chrono::steady_clock;

// Pairs a DCB byte size with its CSIZE bits. The table is searched in both directions: by bits
// when settings are applied, by flag when they are read back.
struct ByteSize {
    BYTE bits;
    tcflag_t flag;
};
constexpr ByteSize kByteSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// Parity: the flags of each DCB value.
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;
// Indexed by the DCB parity value, so the order of the entries matters. check_state must refuse
// values past the end before set_state uses one as an index.
constexpr tcflag_t kParityFlags[] = {
    0,                          // NOPARITY
    PARENB | PARODD,            // ODDPARITY
    PARENB,                     // EVENPARITY
    PARENB | PARODD | CMSPAR,   // MARKPARITY
    PARENB | CMSPAR,            // SPACEPARITY
};

// Ties one kernel error counter to the CE_ bit that reports it. The member pointer lets
// clear_error compare all the counters in one loop.
struct LineErrorCount {
    int serial_icounter_struct::*counter;
    DWORD error;
};
constexpr LineErrorCount kLineErrors[] = {
    {&serial_icounter_struct::frame, CE_FRAME},
    {&serial_icounter_struct::overrun, CE_OVERRUN},
    {&serial_icounter_struct::parity, CE_RXPARITY},
    {&serial_icounter_struct::brk, CE_BREAK},
    {&serial_icounter_struct::buf_overrun, CE_RXOVER},
};

// One modem line change: TIOCMBIS raises and TIOCMBIC lowers just the bits given, so changing DTR
// leaves RTS as it is.
struct Escape {
    DWORD function;
    unsigned long request;
    int line;
};
constexpr Escape kEscapes[] = {
    {SETDTR, TIOCMBIS, TIOCM_DTR},
    {CLRDTR, TIOCMBIC, TIOCM_DTR},
    {SETRTS, TIOCMBIS, TIOCM_RTS},
    {CLRRTS, TIOCMBIC, TIOCM_RTS},
};

// Must run before any other call that may overwrite errno, so failure paths take the error first
// and clean up afterwards.
DWORD last_errno() { return error_from_errno(errno); }

// Milliseconds left until `deadline` for poll (-1: no deadline).
int poll_wait(const std::optional<Clock::time_point>& deadline) {
    if (!deadline) return -1;
    // The cast drops fractions, so 0.4 ms left becomes 0 and poll just looks once. The clamp keeps
    // a passed deadline from turning negative, which poll would take as no limit, and keeps a
    // distant one within int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Zero means no total timeout, as in COMMTIMEOUTS, and not a deadline that has already passed.
std::optional<Clock::time_point> deadline_after(ULONGLONG milliseconds) {
    if (milliseconds == 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Makes the line raw and without flow control, as a freshly opened serial
// port of the original platform is.
void make_raw(termios2& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL | IUCLC);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the line usable without a carrier signal, and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN at 1, a read on the non-blocking descriptor fails with EAGAIN when no byte is
    // there. With VMIN at 0 an idle line could give 0, which read() takes for a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// An open port. It owns both descriptors and closes them; closing the line also drops the flock
// taken at the open. Waiting calls copy what they need under lock_ and then let go, so another
// thread can change the timeouts or the event mask meanwhile.
class SerialPort final : public Device {
public:
    SerialPort(int fd, int wake, DWORD access, std::string name, const termios2& found)
        : fd_(fd), wake_(wake), access_(access), name_(std::move(name)), found_(found) {
        kept_.fTXContinueOnXoff = 1;
        serial_icounter_struct counts{};
        // Takes the counters as the starting point, so errors from before the open are not
        // reported. Lines without these counters, such as pseudo-terminals, leave counts_known_
        // false and clear_error then reports no line errors.
        counts_known_ = ::ioctl(fd_, TIOCGICOUNT, &counts) == 0;
        if (counts_known_) counts_ = counts;
    }
    // The line is left as it was found: a terminal (a pseudo-terminal that
    // someone else uses) gets its own settings back and is shared again.
    ~SerialPort() override {
        ::ioctl(fd_, TCSETS2, &found_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(wake_);
        ::close(fd_);
    }

    DWORD read(void* buffer, DWORD size, DWORD& done) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done) override;
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size, DWORD& returned) override;

private:
    // Copies a request out of the caller's buffer, which needs no alignment for T. A buffer larger
    // than T is accepted and the rest ignored; a smaller one is refused.
    template <class T>
    static bool take(const void* in, DWORD in_size, T& value) {
        if (in_size < sizeof(T)) return false;
        std::memcpy(&value, in, sizeof(T));
        return true;
    }
    // Copies a result out whole or not at all: `returned` is set only when the buffer holds all of
    // T.
    template <class T>
    static DWORD give(const T& value, void* out, DWORD out_size, DWORD& returned) {
        if (out_size < sizeof(T)) return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(out, &value, sizeof(T));
        returned = sizeof(T);
        return ERROR_SUCCESS;
    }

    DWORD get_state(DCB& dcb);
    DWORD set_state(const DCB& dcb);
    DWORD set_mask(DWORD mask);
    DWORD wait_event(DWORD& event);
    DWORD clear_error(SerialErrorStatus& result);
    DWORD purge(DWORD flags);
    DWORD escape(DWORD function);
    bool modem_line(int line, bool otherwise);
    COMMTIMEOUTS timeouts() {
        std::lock_guard guard(lock_);
        return timeouts_;
    }

    const int fd_;
    const int wake_;  // eventfd: SetCommMask releases a pending wait
    // The node is opened for both directions whatever the caller asked, so read() and write()
    // check this themselves.
    const DWORD access_;
    const std::string name_;
    const termios2 found_;  // the line's settings at the open
    std::mutex lock_;
    COMMTIMEOUTS timeouts_{};
    DWORD mask_ = 0;
    // Counts SetCommMask calls, even those that set the same mask again. wait_event compares it to
    // tell a new call from an old wake-up still held in the eventfd.
    std::uint64_t mask_changes_ = 0;
    DCB kept_{};  // what termios does not hold: limits, characters, continue-on-XOFF
    bool counts_known_ = false;
    serial_icounter_struct counts_{};
};

// Reads until `size` bytes are in, the line hangs up or a timeout ends it; the last two still
// succeed, with fewer bytes in `done`. With all timeouts zero it waits for the full count. If an
// error comes after some bytes, `done` still counts them.
DWORD SerialPort::read(void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if (!(access_ & GENERIC_READ)) return ERROR_ACCESS_DENIED;
    const COMMTIMEOUTS t = timeouts();
    // An interval of MAXDWORD is a special mode, not a length: the read ends as soon as it has
    // some bytes and the queue is empty. If both total timeouts are zero too, it does not wait
    // even for the first byte.
    const bool returns_with_bytes = t.ReadIntervalTimeout == MAXDWORD;
    const bool at_once = returns_with_bytes && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    // Fixed once for the whole call. A multiplier of 2, a constant of 100 and 50 bytes asked give
    // 2 * 50 + 100 = 200 ms. The 64-bit product keeps large values from wrapping.
    const auto deadline =
        deadline_after(ULONGLONG{t.ReadTotalTimeoutMultiplier} * size + t.ReadTotalTimeoutConstant);
    auto* bytes = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::read(fd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n == 0) break;  // hung up
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return last_errno();
        if (at_once || (returns_with_bytes && done > 0)) break;
        int wait = poll_wait(deadline);
        // The gap between bytes counts only once a byte has come; until then the total deadline
        // alone limits the wait. With 150 ms left and an interval of 20, poll waits 20 ms, and
        // each arrival starts a new gap.
        if (done > 0 && t.ReadIntervalTimeout != 0) {
            const int interval = static_cast<int>(std::min<DWORD>(t.ReadIntervalTimeout, 1u << 30));
            wait = wait < 0 ? interval : std::min(wait, interval);
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return last_errno();
        if (ready == 0) break;  // timed out: the bytes so far
    }
    return ERROR_SUCCESS;
}

// Success means the kernel took the bytes, not that they have left the line; clear_error reports
// those still queued. A timeout also succeeds, with `done` below `size`, so callers have to
// compare the two.
DWORD SerialPort::write(const void* buffer, DWORD size, DWORD& done) {
    done = 0;
    if (!(access_ & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
    const COMMTIMEOUTS t = timeouts();
    // Works like the read deadline: multiplier 10, constant 50 and 20 bytes give 250 ms, and two
    // zeros wait without limit.
    const auto deadline =
        deadline_after(ULONGLONG{t.WriteTotalTimeoutMultiplier} * size + t.WriteTotalTimeoutConstant);
    const auto* bytes = static_cast<const char*>(buffer);
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return last_errno();
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, poll_wait(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return last_errno();
        if (ready == 0) break;  // timed out: the bytes so far
    }
    return ERROR_SUCCESS;
}

// Each code has a fixed struct for its input or output, which must match what the global functions
// pass. Input that is too short gives ERROR_INVALID_PARAMETER, output space that is too small
// ERROR_INSUFFICIENT_BUFFER.
DWORD SerialPort::io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                             DWORD& returned) {
    returned = 0;
    switch (code) {
    case kGetState: {
        DCB dcb{};
        const DWORD error = get_state(dcb);
        return error == ERROR_SUCCESS ? give(dcb, out, out_size, returned) : error;
    }
    case kSetState: {
        DCB dcb{};
        return take(in, in_size, dcb) ? set_state(dcb) : ERROR_INVALID_PARAMETER;
    }
    case kSetTimeouts: {
        COMMTIMEOUTS t{};
        if (!take(in, in_size, t)) return ERROR_INVALID_PARAMETER;
        std::lock_guard guard(lock_);
        timeouts_ = t;
        return ERROR_SUCCESS;
    }
    case kSetMask: {
        DWORD mask = 0;
        return take(in, in_size, mask) ? set_mask(mask) : ERROR_INVALID_PARAMETER;
    }
    case kWaitEvent: {
        DWORD event = 0;
        const DWORD error = wait_event(event);
        return error == ERROR_SUCCESS ? give(event, out, out_size, returned) : error;
    }
    case kClearError: {
        SerialErrorStatus result{};
        const DWORD error = clear_error(result);
        return error == ERROR_SUCCESS ? give(result, out, out_size, returned) : error;
    }
    case kPurge: {
        DWORD flags = 0;
        return take(in, in_size, flags) ? purge(flags) : ERROR_INVALID_PARAMETER;
    }
    // The queue sizes are only checked for zero; the kernel's own buffers stay as they are.
    case kSetup: {
        DWORD sizes[2]{};
        if (!take(in, in_size, sizes)) return ERROR_INVALID_PARAMETER;
        return sizes[0] != 0 && sizes[1] != 0 ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    }
    case kEscape: {
        DWORD function = 0;
        return take(in, in_size, function) ? escape(function) : ERROR_INVALID_PARAMETER;
    }
    default: return ERROR_INVALID_FUNCTION;
    }
}

// Tells whether a modem line is raised, or gives `otherwise` when the lines cannot be read, as on
// a pseudo-terminal.
bool SerialPort::modem_line(int line, bool otherwise) {
    int lines = 0;
    if (::ioctl(fd_, TIOCMGET, &lines) != 0) return otherwise;
    return (lines & line) != 0;
}

// Starts from the DCB last set and overwrites each field that the terminal or the driver knows, so
// changes made to the line by others show up too. What remains from kept_ is what termios has no
// place for.
DWORD SerialPort::get_state(DCB& dcb) {
    termios2 t{};
    if (::ioctl(fd_, TCGETS2, &t) != 0) return last_errno();
    {
        std::lock_guard guard(lock_);
        dcb = kept_;
    }
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = t.c_ospeed;
    dcb.fBinary = 1;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    const bool rts_cts = (t.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = rts_cts;
    dcb.fRtsControl = rts_cts ? RTS_CONTROL_HANDSHAKE : modem_line(TIOCM_RTS, true) ? RTS_CONTROL_ENABLE
                                                                                     : RTS_CONTROL_DISABLE;
    dcb.fDtrControl = modem_line(TIOCM_DTR, true) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fOutxDsrFlow = 0;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fAbortOnError = 0;
    for (const auto& size : kByteSizes)
        if ((t.c_cflag & CSIZE) == size.flag) dcb.ByteSize = size.bits;
    dcb.Parity = NOPARITY;
    // The masked flags must equal an entry exactly: PARENB with PARODD matches index 1, ODDPARITY,
    // and not the entry with PARENB alone. A combination outside the table leaves NOPARITY.
    for (BYTE parity = 0; parity < std::size(kParityFlags); ++parity)
        if ((t.c_cflag & kParityMask) == kParityFlags[parity]) dcb.Parity = parity;
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    dcb.XonChar = static_cast<CHAR>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<CHAR>(t.c_cc[VSTOP]);
    return ERROR_SUCCESS;
}

// ERROR_SUCCESS when termios can give `dcb`.
DWORD check_state(const DCB& dcb) {
    const bool size_ok = std::any_of(std::begin(kByteSizes), std::end(kByteSizes),
                                     [&](const ByteSize& size) { return size.bits == dcb.ByteSize; });
    // Values out of range are sorted out first, so that the caller can tell a malformed DCB from a
    // valid one this host cannot do.
    if (dcb.BaudRate == 0 || !size_ok || dcb.Parity >= std::size(kParityFlags) || dcb.StopBits > TWOSTOPBITS ||
        !dcb.fBinary)
        return ERROR_INVALID_PARAMETER;
    const bool cts = dcb.fOutxCtsFlow != 0;
    const bool rts_handshake = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // RTS and CTS flow control are one flag in termios, CRTSCTS, so a DCB asking for just one of
    // them is refused. 1.5 stop bits, DSR flow control and character replacement have no
    // counterpart here either.
    if (dcb.StopBits == ONE5STOPBITS || dcb.fOutxDsrFlow || dcb.fDsrSensitivity ||
        dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fDtrControl > DTR_CONTROL_HANDSHAKE ||
        dcb.fRtsControl == RTS_CONTROL_TOGGLE || cts != rts_handshake || dcb.fErrorChar || dcb.fNull ||
        dcb.fAbortOnError)
        return ERROR_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

// Checks everything before touching the line, so refused settings change nothing. The flags are
// built on the current ones, and kept_ is replaced only after the kernel has taken them.
DWORD SerialPort::set_state(const DCB& dcb) {
    if (const DWORD error = check_state(dcb); error != ERROR_SUCCESS) {
        trace("serial: " + name_ + ": line settings refused (" +
              (error == ERROR_NOT_SUPPORTED ? "not possible on this host" : "out of range") + ")");
        return error;
    }
    termios2 t{};
    if (::ioctl(fd_, TCGETS2, &t) != 0) return last_errno();
    make_raw(t);
    // The old speed, size, parity and stop bits must be cleared first, since the new ones are
    // or-ed in; CS7 left under CS6 would give a wrong size.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | kParityMask | CSTOPB | CRTSCTS);
    // BOTHER tells the kernel to take the speed from c_ispeed and c_ospeed as plain numbers, so
    // 250000 works as well as 9600. The shifted copy does the same for the input speed.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = dcb.BaudRate;
    for (const auto& size : kByteSizes)
        if (size.bits == dcb.ByteSize) t.c_cflag |= size.flag;
    t.c_cflag |= kParityFlags[dcb.Parity];
    if (dcb.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (dcb.fParity) t.c_iflag |= INPCK;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    if (::ioctl(fd_, TCSETS2, &t) != 0) return last_errno();
    // Lines without modem control (pseudo-terminals) keep none to set.
    if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) escape(dcb.fDtrControl == DTR_CONTROL_ENABLE ? SETDTR : CLRDTR);
    // With handshake the driver moves RTS itself, so it is set by hand only in the two fixed
    // modes. The result of escape is ignored, because a line without modem control is still
    // usable.
    if (dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_DISABLE)
        escape(dcb.fRtsControl == RTS_CONTROL_ENABLE ? SETRTS : CLRRTS);
    std::lock_guard guard(lock_);
    kept_ = dcb;
    return ERROR_SUCCESS;
}

// Accepts EV_RXCHAR or zero. Any accepted call ends a wait in progress, and zero also makes later
// waits fail until a new mask is set.
DWORD SerialPort::set_mask(DWORD mask) {
    if (mask & ~EV_RXCHAR) return ERROR_NOT_SUPPORTED;
    {
        std::lock_guard guard(lock_);
        mask_ = mask;
        ++mask_changes_;
    }
    // Written after the count has gone up, so a waiter that wakes sees the new count. In the other
    // order it could drain the eventfd, find nothing changed and sleep on.
    const std::uint64_t one = 1;
    return ::write(wake_, &one, sizeof one) == sizeof one ? ERROR_SUCCESS : last_errno();
}

// Blocks without a time limit until input is there or SetCommMask is called. The second case
// succeeds with event 0. Bytes already queued end the wait at once.
DWORD SerialPort::wait_event(DWORD& event) {
    event = 0;
    std::uint64_t changes = 0;
    {
        std::lock_guard guard(lock_);
        if (mask_ == 0) return ERROR_INVALID_PARAMETER;
        changes = mask_changes_;
    }
    bool hung_up = false;
    for (;;) {
        pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, POLLIN, 0}};
        // After a hang-up only the eventfd is polled. The dead line would report POLLHUP every
        // time and the loop would spin; this way the wait lasts until SetCommMask ends it.
        const int ready = ::poll(p, hung_up ? 1 : 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return last_errno();
        if (p[0].revents & POLLIN) {
            std::uint64_t count = 0;
            if (::read(wake_, &count, sizeof count) < 0 && errno != EAGAIN) return last_errno();
            std::lock_guard guard(lock_);
            // SetCommMask leaves the eventfd raised even when nobody waits. If that call made the
            // count 1, this wait began with 1, finds 1 again and goes on; a further call makes it
            // 2 and ends the wait.
            if (mask_changes_ != changes) return ERROR_SUCCESS;
        }
        if (hung_up) continue;
        if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            trace("serial: " + name_ + ": the line hung up");
            hung_up = true;
        } else if (p[1].revents & POLLIN) {
            event = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
    }
}

// Reports the queue lengths and the line errors since the previous call, or since the open for the
// first.
DWORD SerialPort::clear_error(SerialErrorStatus& result) {
    int in = 0, out = 0;
    if (::ioctl(fd_, TIOCINQ, &in) != 0 || ::ioctl(fd_, TIOCOUTQ, &out) != 0) return last_errno();
    result.stat.cbInQue = static_cast<DWORD>(std::max(in, 0));
    result.stat.cbOutQue = static_cast<DWORD>(std::max(out, 0));
    result.errors = 0;
    serial_icounter_struct counts{};
    // Held over both the reading and the replacing of the counters, so that two callers do not
    // report the same errors.
    std::lock_guard guard(lock_);
    if (counts_known_ && ::ioctl(fd_, TIOCGICOUNT, &counts) == 0) {
        for (const auto& line_error : kLineErrors)
            if (counts.*line_error.counter != counts_.*line_error.counter) result.errors |= line_error.error;
        // Moving the base forward is what clears the errors: if frame goes from 3 to 5, CE_FRAME
        // is reported once, and the next call compares with 5.
        counts_ = counts;
    }
    return ERROR_SUCCESS;
}

DWORD SerialPort::purge(DWORD flags) {
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return ERROR_INVALID_PARAMETER;
    // I/O is synchronous: nothing is pending to abort.
    const bool in = flags & PURGE_RXCLEAR, out = flags & PURGE_TXCLEAR;
    // Abort flags alone succeed with nothing done, since only the clear flags drop queued bytes.
    if (!in && !out) return ERROR_SUCCESS;
    const int queue = in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(fd_, TCFLSH, queue) == 0 ? ERROR_SUCCESS : last_errno();
}

// Handles the four DTR and RTS functions; any other gives ERROR_INVALID_PARAMETER. A failing ioctl
// becomes ERROR_NOT_SUPPORTED, whatever its errno.
DWORD SerialPort::escape(DWORD function) {
    for (const auto& e : kEscapes) {
        if (e.function != function) continue;
        int line = e.line;
        return ::ioctl(fd_, e.request, &line) == 0 ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
    }
    return ERROR_INVALID_PARAMETER;
}

constexpr int kLastPort = 255;

// Port 3 is the node dev/COM3 under the machine root; if there is none, the caller gets
// ERROR_FILE_NOT_FOUND.
std::shared_ptr<Device> open_numbered_port(int number, DWORD access, DWORD& error) {
    // Only what the machine root names is a port: the host's own devices are
    // never opened, so probing a port leaves the host's lines as they were.
    return open_serial_port(machine_root() / "dev" / ("COM" + std::to_string(number)), access, error);
}

}  // namespace

// Gives the open port, or null with the reason in `error`. The type is checked before the open, so
// a plain file or a pipe under the name is not opened at all.
std::shared_ptr<Device> open_serial_port(const std::filesystem::path& path, DWORD access, DWORD& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and lets read() and write() do their
    // waiting in poll. O_NOCTTY keeps the line from becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A node without its hardware behind it is no port.
        error = errno == EBUSY                                      ? ERROR_ACCESS_DENIED
                : errno == ENXIO || errno == ENODEV || errno == EIO ? ERROR_FILE_NOT_FOUND
                                                                    : last_errno();
        return nullptr;
    }
    // The lock keeps out every other open, a privileged one too (TIOCEXCL
    // does not stop those).
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = ::isatty(fd) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        ::close(fd);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    termios2 t{};
    const bool found_known = ::ioctl(fd, TCGETS2, &t) == 0;
    // Copied before make_raw changes `t`: these are the settings that the failure path below and
    // the destructor put back.
    const termios2 found = t;
    bool ready = wake >= 0 && found_known && ::ioctl(fd, TIOCEXCL) == 0;
    if (ready) {
        make_raw(t);
        ready = ::ioctl(fd, TCSETS2, &t) == 0;
    }
    if (!ready) {
        // Taken before the cleanup, whose own calls may change errno.
        error = last_errno();
        if (found_known) ::ioctl(fd, TCSETS2, &found);
        ::ioctl(fd, TIOCNXCL);
        if (wake >= 0) ::close(wake);
        ::close(fd);
        return nullptr;
    }
    error = ERROR_SUCCESS;
    // From here the SerialPort owns `fd` and `wake`, and its destructor undoes the raw mode and
    // the exclusive use.
    return std::make_shared<SerialPort>(fd, wake, access, path.filename().string(), found);
}

// Finds the process that holds the flock open_serial_port takes, by looking the node up in
// /proc/locks. Gives 0 when the node is missing or no holder is listed.
DWORD serial_port_holder(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF": the holder, then the
    // locked file's device (major:minor, in hexadecimal) and inode.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, file;
        DWORD holder = 0;
        // Skips other kinds of lock, and also the lines of waiting processes, which have "->" in
        // this place.
        if (!(fields >> number >> kind) || kind != "FLOCK") continue;
        if (!(fields >> advisory >> access >> holder >> file)) continue;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        // In the example above, 00:19:3 is major 0, minor 0x19 = 25 and inode 3. They are compared
        // with st_dev, the file system that holds the node, not with st_rdev, the device the node
        // stands for.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) == 3 &&
            major_number == major(info.st_dev) && minor_number == minor(info.st_dev) && inode == info.st_ino)
            return holder;
    }
    return 0;
}

// Registers COM1 to COM255, once per process however often it is called. No node is touched until
// an opener runs, and each opener holds its own copy of the number because it outlives the loop.
void register_serial_ports() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int number = 1; number <= kLastPort; ++number)
            register_device("COM" + std::to_string(number), [number](DWORD access, DWORD& error) {
                return open_numbered_port(number, access, error);
            });
    });
}

}  // namespace quor::win

namespace {

// One communications call through DeviceIoControl.
BOOL serial_call(HANDLE port, DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) {
    // Not passed on: give() fills the whole struct or the call fails, so the count would tell the
    // caller nothing more.
    DWORD returned = 0;
    return DeviceIoControl(port, code, const_cast<void*>(in), in_size, out, out_size, &returned, nullptr);
}

BOOL null_argument() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

using namespace quor::win;

BOOL GetCommState(HANDLE port, LPDCB dcb) {
    if (dcb == nullptr) return null_argument();
    return serial_call(port, kGetState, nullptr, 0, dcb, sizeof(DCB));
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
    if (dcb == nullptr) return null_argument();
    return serial_call(port, kSetState, dcb, sizeof(DCB), nullptr, 0);
}

// A read or write already under way keeps the timeouts it copied at its start; the new ones apply
// from the next call.
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    if (timeouts == nullptr) return null_argument();
    return serial_call(port, kSetTimeouts, timeouts, sizeof(COMMTIMEOUTS), nullptr, 0);
}

BOOL SetCommMask(HANDLE port, DWORD mask) { return serial_call(port, kSetMask, &mask, sizeof mask, nullptr, 0); }

// Only the blocking form exists: a non-null `overlapped` is refused and not waited on. Another
// thread ends the wait with SetCommMask.
BOOL WaitCommEvent(HANDLE port, LPDWORD event, LPOVERLAPPED overlapped) {
    if (event == nullptr || overlapped != nullptr) return null_argument();
    return serial_call(port, kWaitEvent, nullptr, 0, event, sizeof(DWORD));
}

// Either output may be null, but the call still uses up the line errors: those not taken here are
// not reported by the next call.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
    SerialErrorStatus result{};
    if (!serial_call(port, kClearError, nullptr, 0, &result, sizeof result)) return FALSE;
    if (errors != nullptr) *errors = result.errors;
    if (stat != nullptr) *stat = result.stat;
    return TRUE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) { return serial_call(port, kPurge, &flags, sizeof flags, nullptr, 0); }

BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue) {
    const DWORD sizes[2] = {in_queue, out_queue};
    return serial_call(port, kSetup, sizes, sizeof sizes, nullptr, 0);
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    return serial_call(port, kEscape, &function, sizeof function, nullptr, 0);
}
