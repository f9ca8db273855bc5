#pragma once
// The outcome of an XML file, gzip or stream operation: success, or a message
// that says what failed, with the errno when the operating system refused.
#include <string>
#include <utility>

namespace quor::xml {

class Status {
public:
    Status() = default;  // success
    static Status failure(std::string message, int os_error = 0) {
        Status status;
        status.failed_ = true;
        status.message_ = std::move(message);
        status.os_error_ = os_error;
        return status;
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return message_; }
    int os_error() const { return os_error_; }

private:
    bool failed_ = false;
    std::string message_;
    int os_error_ = 0;
};

}  // namespace quor::xml
