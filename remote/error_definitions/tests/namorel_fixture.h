#pragma once
// What the error-definitions tests share: one machine root per test program,
// chosen before the server is loaded (the server starts the exception-log
// viewer in it), the server registered there, and per test a definitions
// folder of its own with the files the test writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "remote/error_definitions/kv_scpi_err_def.h"

namespace quor::remote::testing {

// The machine root of the test program.
const std::filesystem::path& MachineRoot();

// One answer of GetScpiErrInfo.
struct Translation {
    HRESULT result = E_FAIL;
    LONG code = 12345;
    LONG found = 12345;
    CComBSTR text;
    CComBSTR short_name;
};

// The thread's error object, taken.
struct PostedError {
    bool present = false;
    GUID guid{};
    std::u16string source;
    std::u16string description;
};
PostedError TakeError();

class DefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder as "C:\Defs\<test>\", and where it lives.
    std::string Directory() const { return directory_; }
    std::filesystem::path Folder() const { return folder_; }

    // HKLM\SOFTWARE\QUOR\Telemand\1.0\Config: "CmdTreeDir" set, or the
    // value (or the key) removed.
    static void SetDirectoryValue(const std::string& value);
    static void RemoveDirectoryValue();
    static void RemoveConfigKey();

    void Write(const std::string& name, const std::string& content) const;
    // The description file with -300 and the numbers the tests use.
    void WriteStandardDescriptions() const;
    void WriteIndex(std::initializer_list<const char*> files) const;

    // Creates the class in-process; the object or the failure.
    static HRESULT Create(CComPtr<IKvScpiErrDef>& object);
    static Translation Translate(IKvScpiErrDef* object, HRESULT hr, const char16_t* source);

private:
    std::string directory_;
    std::filesystem::path folder_;
};

// A Component element with its short name, sources and (HRESULT, SCPI) pairs,
// as the files write them.
std::string Component(const std::string& name, std::initializer_list<const char*> sources,
                      std::initializer_list<std::pair<const char*, const char*>> codes);
std::string Components(const std::string& inner);

}  // namespace quor::remote::testing
