#pragma once
// A real serial port (a pseudo-terminal's slave) seen through a recorder: it
// keeps the size of every write, makes the first `failing_reads` reads fail
// after they took their bytes off the line, and with `breaks` set reports a
// break at the next ClearCommError, as a UART's driver does after it counted
// one. A pseudo-terminal carries no break on Linux (tcsendbreak on either
// side reaches no reader), so this is how a test sends one.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/file.h"
#include "platform/win/serial.h"

namespace quor::remote::testing {

class ScriptedPort : public quor::win::Device {
public:
    explicit ScriptedPort(std::shared_ptr<Device> port) : port_(std::move(port)) {}
    DWORD read(void* buffer, DWORD size, DWORD& done) override {
        const DWORD error = port_->read(buffer, size, done);
        if (error != ERROR_SUCCESS || failing_reads.fetch_sub(1) <= 0) return error;
        done = 0;
        return ERROR_GEN_FAILURE;
    }
    DWORD write(const void* buffer, DWORD size, DWORD& done) override {
        writes.push_back(size);
        return port_->write(buffer, size, done);
    }
    DWORD io_control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                     DWORD& returned) override {
        const DWORD error = port_->io_control(code, in, in_size, out, out_size, returned);
        if (error == ERROR_SUCCESS && code == quor::win::kClearError && breaks.exchange(false))
            static_cast<quor::win::SerialErrorStatus*>(out)->errors |= CE_BREAK;
        return error;
    }

    std::vector<DWORD> writes;  // written by the test's thread only
    std::atomic<int> failing_reads{0};
    std::atomic<bool> breaks{false};

private:
    std::shared_ptr<Device> port_;
};

// Makes `name` ("COM7") the pseudo-terminal slave `slave` through a
// ScriptedPort; the holder gets the port once the code under test opens it.
// The numbered ports are registered first, so that they cannot replace it.
inline std::shared_ptr<std::shared_ptr<ScriptedPort>> RegisterScriptedPort(const std::string& name,
                                                                            const std::string& slave) {
    quor::win::register_serial_ports();
    auto scripted = std::make_shared<std::shared_ptr<ScriptedPort>>();
    quor::win::register_device(name, [slave, scripted](DWORD access, DWORD& error) {
        std::shared_ptr<quor::win::Device> port = quor::win::open_serial_port(slave, access, error);
        if (port) *scripted = std::make_shared<ScriptedPort>(port);
        return port ? *scripted : nullptr;
    });
    return scripted;
}

}  // namespace quor::remote::testing
