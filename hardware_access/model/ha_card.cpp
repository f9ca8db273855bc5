/*
 * Keeps an interface card's identity and drives its registers through the transport component.
 * SetCardId settles the card type, InitWatch needs that type and the hardware object to bind the
 * registers, and Watch and the synchronisation routing then work on them, so the calls belong in
 * that order.
 */
#include "hardware_access/model/ha_card.h"

#include <string>

#include "hardware_access/model/dorvik_access.h"
#include "platform/com/codepage.h"

using namespace CindralLib;
using namespace hardware_access;

namespace {

constexpr ULONG kSyncCardId = 0x4001;
constexpr ULONG kWatchRegister = 14;
constexpr ULONG kSyncRegister = 7;
constexpr BYTE kBncOut = 0x80;
constexpr BYTE kInternal = 0x40;
constexpr BYTE kDE9Out = 0x20;
constexpr BYTE kSourceMask = 0x18;
constexpr BYTE kSourceBnc = 0x08;
constexpr BYTE kSourceDE9 = 0x18;

}  // namespace

CHaCard::~CHaCard() {
    links_.Clear();
    card_registers_ = nullptr;
}

void CHaCard::SetCardId(ULONG id) {
    identity_number_ = id;
    // An id that is neither of the two named here counts as CARD_TYPE_PCI_3_HIGHSPEED, so
    // CARD_TYPE_OTHER lasts only until the first call.
    card_type_ = id == 0x1335 ? CARD_TYPE_VKT_70 : id == 0x4001 ? CARD_TYPE_PCI_81L : CARD_TYPE_PCI_3_HIGHSPEED;
}

void CHaCard::SetSerialNumber(const char* serial, int length) {
    // The first call only measures. With length -1 the count includes the terminator: "AB" gives 3
    // and is cut back to 2 below. A count of 0 leaves the serial number empty.
    const int size = MultiByteToWideChar(CP_ACP, 0, serial, length, nullptr, 0);
    std::u16string text(size_t(size > 0 ? size : 0), u'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, serial, length, text.data(), size);
    if (length < 0 && !text.empty()) text.pop_back();  // the terminator
    serial_number_ = CComBSTR(std::u16string_view(text));
}

void CHaCard::InitWatch() {
    if (address_ >= 0xFF000000) return;
    // A card whose id was never set is still CARD_TYPE_OTHER and stops here.
    const bool known = card_type_ == CARD_TYPE_PCI_81L || card_type_ == CARD_TYPE_VKT_70 ||
                       card_type_ == CARD_TYPE_PCI_3_HIGHSPEED;
    if (!known || !hardware_) return;
    const auto object = FetchObject(hardware_, AddressValue(BYTE(address_ >> 24), 0, 0, kCardSlot));
    card_registers_ = QueryOptional<Dorvik::IDorvikRegisters>(object);
    watch_ready_ = true;
}

void CHaCard::Watch() {
    if (watch_ready_) WriteByte(card_registers_, kWatchRegister, 0x01);
}

bool CHaCard::Routes() const { return identity_number_ == kSyncCardId; }

bool CHaCard::SyncFlag(BYTE mask) { return Routes() && (ReadByte(card_registers_, kSyncRegister) & mask) != 0; }

void CHaCard::SetSyncFlag(BYTE mask, bool on) {
    if (!Routes()) return;
    // The routing flags and the source field share this register, so the other bits are written
    // back as read: switching kInternal on turns 0x88 into 0xC8.
    const BYTE value = ReadByte(card_registers_, kSyncRegister);
    WriteByte(card_registers_, kSyncRegister, on ? BYTE(value | mask) : BYTE(value & ~mask));
}

bool CHaCard::GetInternalSync() { return SyncFlag(kInternal); }
void CHaCard::SetInternalSync(bool on) { SetSyncFlag(kInternal, on); }
bool CHaCard::GetBncOutSync() { return SyncFlag(kBncOut); }
void CHaCard::SetBncOutSync(bool on) { SetSyncFlag(kBncOut, on); }
bool CHaCard::GetDE9OutSync() { return SyncFlag(kDE9Out); }
void CHaCard::SetDE9OutSync(bool on) { SetSyncFlag(kDE9Out, on); }

ESyncSource CHaCard::GetSyncSource() {
    if (!Routes()) return SyncInternal;
    // The source is a two-bit field. Of its four patterns 0x00 is internal and 0x18 is DE9; both
    // others answer SyncBncIn.
    const BYTE source = ReadByte(card_registers_, kSyncRegister) & kSourceMask;
    if (source == 0) return SyncInternal;
    return source == kSourceDE9 ? SyncDE9In : SyncBncIn;
}

void CHaCard::SelectSyncSource(ESyncSource source) {
    if (!Routes()) return;
    // Both source bits are cleared first, or a change from DE9 to BNC would leave 0x10 set: 0xD8
    // becomes 0xC0, then 0xC8. SyncInternal leaves them clear.
    BYTE value = ReadByte(card_registers_, kSyncRegister) & ~kSourceMask;
    if (source == SyncDE9In) value |= kSourceDE9;
    if (source == SyncBncIn) value |= kSourceBnc;
    WriteByte(card_registers_, kSyncRegister, value);
}
