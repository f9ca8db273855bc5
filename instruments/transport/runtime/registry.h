#pragma once
// A registry key opened for the server's settings. Paths and texts are
// Windows-1252; the key is opened through the registry's W functions.
#include <string>

#include "platform/win/registry.h"

class CRegistry {
public:
    // Room for a string value, its terminating zero included.
    static constexpr DWORD kStringCapacity = 200;

    explicit CRegistry(HKEY root) : root_(root) {}
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    virtual ~CRegistry() { Close(); }

    // Opens `sub_key` under `root` with full access; the result code is kept.
    bool Open(HKEY root, const std::string& sub_key);
    // A string value of at most 199 characters; `text` changes only on success.
    bool ReadString(const std::string& name, std::string& text);
    void Close();

    LONG GetLastResult() const { return result_; }
    DWORD GetLastType() const { return type_; }
    DWORD GetLastSize() const { return size_; }
    const std::string& GetPath() const { return path_; }

private:
    HKEY root_;
    HKEY key_ = nullptr;
    LONG result_ = ERROR_SUCCESS;
    DWORD type_ = REG_NONE;
    DWORD size_ = 0;
    std::string path_;
};
