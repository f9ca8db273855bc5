#pragma once
// An interface card: its identity, its links, its watch register and, on
// the cards of identity 0x4001, the synchronisation routing of register 7.
#include "common/hardware_types/hardware_types.h"
#include "hardware_access/model/children.h"
#include "hardware_access/model/ha_link.h"
#include "hardware_access/model/handle.h"
#include "outside/dorvik/dorvik.h"
#include "platform/com/ccombstr.h"
#include "platform/com/com_ptr.h"

class CHaCard {
public:
    explicit CHaCard(ULONG address) : address_(address) {}
    virtual ~CHaCard();
    CHaCard(const CHaCard&) = delete;
    CHaCard& operator=(const CHaCard&) = delete;

    void SetHardware(Dorvik::IDorvikPlatform* hardware) { hardware_ = hardware; }

    CHaLink* AddLink(ULONG h) { return links_.Add(h); }
    CHaLink* GetLink(ULONG h) const { return links_.Get(h); }
    bool LinkExists(ULONG h) const { return links_.Exists(h); }
    ULONG GetLinkCount() const { return links_.Count(); }
    CHaLink* GetLinkByIndex(ULONG i) const { return links_.ByIndex(i); }
    void RemoveLink(ULONG h) { links_.Remove(h); }

    ULONG GetAddress() const { return address_; }
    ULONG GetCardId() const { return identity_number_; }
    // Also sets the card type.
    void SetCardId(ULONG id);
    BSTR GetSerialNumber() const { return serial_number_.Copy(); }
    void SetSerialNumber(const CComBSTR& serial) { serial_number_ = serial; }
    // From the ANSI code page.
    void SetSerialNumber(const char* serial, int length = -1);
    ULONG GetVersionNumber() const { return version_number_; }
    void SetVersionNumber(ULONG version) { version_number_ = version; }
    CindralLib::ECardType GetCardType() const { return card_type_; }
    bool IsWatchReady() const { return watch_ready_; }

    // Binds the card registers of a known card; watch ready even when none
    // could be bound, so that the next Watch fails.
    void InitWatch();
    // Register 14 gets 0x01 on each watch pass.
    void Watch();

    // Synchronisation routing (identity 0x4001 only; other cards answer
    // false or SyncInternal and change nothing).
    bool GetInternalSync();
    void SetInternalSync(bool on);
    bool GetBncOutSync();
    void SetBncOutSync(bool on);
    bool GetDE9OutSync();
    void SetDE9OutSync(bool on);
    CindralLib::ESyncSource GetSyncSource();
    void SelectSyncSource(CindralLib::ESyncSource source);

private:
    bool Routes() const;
    bool SyncFlag(BYTE mask);
    void SetSyncFlag(BYTE mask, bool on);

    CComPtr<Dorvik::IDorvikPlatform> hardware_;
    Children<CHaLink, LinkKey> links_;
    ULONG address_;
    ULONG identity_number_ = 0;
    CComBSTR serial_number_{u""};
    ULONG version_number_ = 0;
    CindralLib::ECardType card_type_ = CindralLib::CARD_TYPE_OTHER;
    bool watch_ready_ = false;
    CComPtr<Dorvik::IDorvikRegisters> card_registers_;
};
