#pragma once
// What the console's tests share: a fresh machine root with the console's
// settings, a recording console, and a TCP client with bounded reads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "instruments/transport/runtime/console.h"
#include "instruments/transport/link/qo_pirrow_connection.h"
#include "platform/win/registry.h"

namespace console_testing {

// A fresh machine root whose settings ask for any free port.
class ConsoleRoot {
public:
    ConsoleRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quor-console-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        ::setenv("QUOR_ROOT", path_.c_str(), 1);
        Set("ConsolePort", "0");
    }
    ~ConsoleRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        ::unsetenv("QUOR_ROOT");
    }
    void Set(const char* name, const std::string& value) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, QoPirrowConnection::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every write as it came, line ends as "\r\n".
class RecordingConsole : public CConsole {
public:
    void Write(const char* text, BYTE line_end, BYTE) override {
        written += text;
        if (line_end == 1) written += GetLineEnd();
    }
    void Flush() override {}
    std::string written;
};

// One TCP client of the console, from 127.0.0.1 or another loopback address.
class Client {
public:
    explicit Client(std::uint16_t port, const char* from = "127.0.0.1")
        : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(socket_); }
    bool IsConnected() const { return connected_; }

    void Send(const std::string& bytes) const { ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // Reads until `text` has arrived (or the peer closed, or 5 s passed) and
    // gives what arrived since the last call, up to the end of `text`.
    std::string ReadUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received_.find(text) == std::string::npos && !closed_ && std::chrono::steady_clock::now() < deadline)
            ReadSome(100);
        const std::size_t found = received_.find(text);
        const std::size_t end = found == std::string::npos ? received_.size() : found + text.size();
        std::string taken = received_.substr(0, end);
        received_.erase(0, end);
        return taken;
    }
    // True once the server closed the connection, within 5 s.
    bool WaitClosed() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!closed_ && std::chrono::steady_clock::now() < deadline) ReadSome(100);
        return closed_;
    }

private:
    void ReadSome(int milliseconds) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) <= 0) return;
        char bytes[4096];
        const ssize_t count = ::recv(socket_, bytes, sizeof bytes, 0);
        if (count <= 0) closed_ = true;
        if (count > 0) received_.append(bytes, static_cast<std::size_t>(count));
    }

    int socket_;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

}  // namespace console_testing
