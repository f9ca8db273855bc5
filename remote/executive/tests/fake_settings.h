/*
 * Serves plain member values through the two settings interfaces, so that code reading its
 * configuration runs without a settings file; a test assigns the members before the object is
 * read. The text getters share one helper that turns an empty member into a failure, while the
 * type and autostart getters copy their member out. Of the setters only put_AutoStart stores what
 * it is given. The restore and save calls answer E_NOTIMPL, and Load succeeds without touching a
 * member.
 */
#pragma once
// A settings object for the executive's tests: the command-tree directory
// and files, the communication type and the servers' autostart that the
// test sets. An empty text fails, as the settings object's own reads do.
#include <string>

#include "platform/com/object.h"
#include "remote/settings/settings_interfaces.h"

namespace quor::remote::testing {

class FakeSettings
    : public quor::com::ComObject<FakeSettings, LINDRELLib::IKvSubsystemConfig, LINDRELLib::IKvCommConfig> {
public:
    HRESULT RestoreAllDefaults() override { return E_NOTIMPL; }
    HRESULT Load() override { return S_OK; }
    HRESULT Save() override { return E_NOTIMPL; }
    HRESULT get_HelpFileName(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_CommandTreeDirectory(BSTR* v) override { return Text(directory, v); }
    HRESULT get_CommonCommandFile(BSTR* v) override { return Text(common, v); }
    HRESULT get_PlatformCommandFile(BSTR* v) override { return Text(platform, v); }
    HRESULT RestoreCommDefaults() override { return E_NOTIMPL; }
    HRESULT get_ActiveType(LINDRELLib::ECommType* v) override {
        *v = type;
        return S_OK;
    }
    HRESULT put_ActiveType(LINDRELLib::ECommType) override { return E_NOTIMPL; }
    HRESULT get_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel*) override { return E_NOTIMPL; }
    HRESULT put_CommPriorityLevel(LINDRELLib::EThreadPriorityLevel) override { return E_NOTIMPL; }
    HRESULT get_CommDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_AutoStart(VARIANT_BOOL* v) override {
        *v = auto_start;
        return S_OK;
    }
    HRESULT put_AutoStart(VARIANT_BOOL v) override {
        auto_start = v;
        return S_OK;
    }

    std::u16string directory = u"C:\\Tree\\";
    std::u16string common = u"Common.xml";
    std::u16string platform = u"Platform.xml";
    LINDRELLib::ECommType type = LINDRELLib::COMM_ACTIVEX;
    VARIANT_BOOL auto_start = VARIANT_TRUE;

private:
    // The out pointer is cleared before the check, so a caller that overlooks the failure holds
    // null and not a stale string; out itself must not be null. On success the caller owns the new
    // BSTR and frees it.
    static HRESULT Text(const std::u16string& value, BSTR* out) {
        *out = nullptr;
        if (value.empty()) return E_FAIL;
        *out = SysAllocString(value.c_str());
        return S_OK;
    }
};

}  // namespace quor::remote::testing
