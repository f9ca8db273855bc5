#pragma once
// The named trigger and synchronisation configurations of the chassis, kept
// in "<ConfigPath>\Velm\TrigSyncConfigurations.xml" and applied to the cards
// and units of the hardware model.
//
// The configuration with the empty name holds the live settings; the root's
// "InitialConfigurationName" names the configuration applied last, which is
// applied again when the store is built. Card settings are read from the
// first card and applied to every card; trigger settings are one set for all
// units or one per unit, keyed by the unit's serial number.
//
// A file that exists but does not load is kept aside, under its name with
// ".damaged" (and a number when that is taken), before the new one is
// written. Names that the file cannot hold as they are (control characters
// other than tab and line feed, unpaired surrogates, U+FFFE and U+FFFF) are
// refused with E_INVALIDARG before anything changes. Serial numbers count up
// to their first zero character.
//
// No lock of its own: callers serialise the calls, and with every change of
// the hardware model.
#include <string>
#include <string_view>

#include "common/hardware_types/hardware_types.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/safearray.h"
#include "platform/xml/dom.h"

class CHaSystem;

enum ELoadConfigResult : LONG {
    InvalidConfigurationNotLoaded = 0,
    ApplicableConfigurationNotLoaded = 1,
    ValidConfigurationLoaded = 2,
};

class CTrigSyncConfigStore {
public:
    // Loads the file, or creates it when it does not load, and applies the
    // initial configuration. A "ConfigPath" that is missing, not text, or
    // that makes a path of more than 259 bytes fails with 0xC0049002.
    explicit CTrigSyncConfigStore(CHaSystem* owner);
    CTrigSyncConfigStore(const CTrigSyncConfigStore&) = delete;
    CTrigSyncConfigStore& operator=(const CTrigSyncConfigStore&) = delete;

    CindralLib::EConfigState GetState() const { return state_; }
    // A copy that the caller frees.
    BSTR GetConfigName() const;
    bool GetApplyToAllUnits() const { return apply_to_all_units_; }
    void SetApplyToAllUnitsBasedOnUnit(bool flag, ULONG unit);
    // The named configurations in file order; the caller owns the array.
    SAFEARRAY* GetConfigurationList() const;
    void AddConfiguration(BSTR name);
    void RemoveConfiguration(BSTR name);
    ELoadConfigResult LoadConfiguration(BSTR name, bool force);
    void AcknowledgeInvalidState();
    void ResetToFactorySettings();
    void MarkSettingsChanged();

    // The file's Windows path.
    const std::string& GetPath() const { return path_; }

private:
    void LocateFile();
    void OpenFile();
    void CreateFile(bool existed);
    CComPtr<IXMLDOMNode> FindConfiguration(std::u16string_view name) const;
    CindralLib::EConfigState EvaluateConfiguration(std::u16string_view name) const;
    void ApplyConfiguration(std::u16string_view name, bool factory);
    void ApplyPerUnit(IXMLDOMNode* configuration);
    void ApplySyncConfiguration(ULONG card, IXMLDOMNode* sync, bool factory);
    void ApplyTrigConfiguration(ULONG unit, IXMLDOMNode* trig, bool factory);
    void SaveCurrentConfiguration();
    void WriteSyncConfiguration(ULONG card, IXMLDOMNode* configuration);
    void WriteTrigConfiguration(ULONG unit, IXMLDOMNode* parent, bool with_serial_number);
    void DeleteConfiguration(std::u16string_view name);
    void WriteInitialName();
    void RemoveInitialName();
    void Save();
    CComPtr<IXMLDOMNode> Root() const;

    CHaSystem* owner_;
    CComPtr<IXMLDOMDocument> document_;
    CindralLib::EConfigState state_ = CindralLib::NotConfigured;
    bool apply_to_all_units_ = false;
    std::u16string current_name_;
    std::string path_;
    std::string folder_;
};
