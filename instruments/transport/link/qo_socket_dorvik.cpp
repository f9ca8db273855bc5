/*
 * Carries the link's packets over the platform's COM component. Open enters COM, prepares the
 * chassis, checks that a module sits at the configured location and starts a CDorvik receiver,
 * which from then on sends, receives and waits for readiness. Received packets come back through
 * ReceiveThunk to ReceiveEntry, where the enabled flag decides their fate. Without a receiver,
 * Send releases its packet and returns 0. Close stops the receiver before it lets the platform and
 * COM go.
 */
#include "instruments/transport/link/qo_socket_dorvik.h"

#include <vector>

#include "instruments/transport/runtime/trace.h"
#include "instruments/transport/link/dorvik_module_access.h"
#include "instruments/transport/link/packet_buffer_pool.h"
#include "platform/com/com_error.h"

namespace {

// The added context lets the component be activated on another computer as well.
constexpr DWORD kSocketContexts = kDorvikAccessContexts | CLSCTX_REMOTE_SERVER;

std::uint8_t ReceiveThunk(void* context, std::uint8_t* data, std::uint32_t length) {
    return static_cast<CQoSocket*>(context)->ReceiveEntry(data, length);
}

}  // namespace

CQoSocketDorvik::CQoSocketDorvik(PacketBufferPool* pool, BYTE card, BYTE link, BYTE unit, BYTE slot,
                                 CModelClock* clock)
    : CQoSocket(pool), location_{card, link, unit, slot}, clock_(clock ? clock : &CModelClock::System()) {}

CQoSocketDorvik::~CQoSocketDorvik() {
    Close();
    LeaveCom();  // an open that failed initialised it too
}

// The platform pointer goes first, because an interface must be released before its apartment is
// left. CoUninitialize has to run on the thread that called CoInitializeEx, hence the thread test.
void CQoSocketDorvik::LeaveCom() {
    platform_.Release();
    // Every successful initialisation counts, S_FALSE too.
    if (com_entered_ && com_thread_ == std::this_thread::get_id()) {
        CoUninitialize();
        com_entered_ = false;
    }
}

// A failed connection skips the read, so the code means something only after a true result.
bool CQoSocketDorvik::ReadChassisCode(std::uint16_t& code) const {
    DorvikModuleAccess access;
    return access.Connect(0, location_[1], 0, Dorvik::kUnitSlot) && access.ReadBoardCode(code);
}

void CQoSocketDorvik::WriteAt(BYTE card, BYTE link, BYTE unit, BYTE slot, ULONG reg, const BYTE* bytes,
                              ULONG count) {
    const CComPtr<Dorvik::IDorvikPlatform> platform = CreateDorvikPlatform(kSocketContexts);
    const CComPtr<Dorvik::IDorvikModule> module = FindDorvikModule(*platform, card, link, unit, slot);
    CComPtr<Dorvik::IDorvikRegisters> registers;
    if (module) module.QueryInterface(&registers);
    // A missing module and one without the register interface both arrive here with a null pointer
    // and are thrown as a _com_error, which Open turns into false.
    if (!registers) _com_issue_errorex(E_POINTER, nullptr, Dorvik::IDorvikRegisters::iid);
    CheckDorvik(registers->WriteRegister(reg, bytes, count), Dorvik::IDorvikRegisters::iid);
}

// The unit's host interface is switched on at (card, link, 0, 15) unless the
// unit at (card, link, 1, 15) reports it on already.
void CQoSocketDorvik::PrepareDemonstrationChassis() {
    const BYTE card = location_[0];
    const BYTE link = location_[1];
    bool on = false;
    try {
        const CComPtr<Dorvik::IDorvikPlatform> platform = CreateDorvikPlatform(kSocketContexts);
        const CComPtr<Dorvik::IDorvikModule> unit = FindDorvikModule(*platform, card, link, 1, Dorvik::kUnitSlot);
        CComPtr<Dorvik::IDorvikRegisters> registers;
        if (unit) unit.QueryInterface(&registers);
        if (!registers) _com_issue_errorex(E_POINTER, nullptr, Dorvik::IDorvikRegisters::iid);
        BYTE value = 0;
        CheckDorvik(registers->ReadRegister(0, &value, 1), Dorvik::IDorvikRegisters::iid);
        // Only bit 0 counts: 0x03 reads as on, 0x02 as off.
        on = (value & 0x01) != 0;
    } catch (const _com_error&) {
        on = false;  // not known: both writes are made
    }
    static constexpr BYTE kEnable[] = {0x00, 0x01};
    static constexpr BYTE kHostMode = 0x80;
    // Skipped when the interface is already on; the write to register 14 follows in either case.
    // An error in these writes is not caught here and fails the open.
    if (!on) WriteAt(card, link, 0, Dorvik::kUnitSlot, 0, kEnable, 2);
    WriteAt(card, link, 0, Dorvik::kUnitSlot, 14, &kHostMode, 1);
}

// A chained unit behind the first powers its link up.
void CQoSocketDorvik::PrepareOtherChassis() {
    const CComPtr<Dorvik::IDorvikPlatform> platform = CreateDorvikPlatform(kSocketContexts);
    ULONG count = 0;
    CheckDorvik(platform->GetCount(&count), Dorvik::IDorvikPlatform::iid);
    if (count <= 1) return;
    std::vector<Dorvik::ScanAddress> addresses(count);
    CheckDorvik(platform->EnumerateAddresses(addresses.data(), &count), Dorvik::IDorvikPlatform::iid);
    // The second call may change the count, so it is held to the vector's size before it serves as
    // an index. With room for 2 and 3 reported, it stays 2 and the test below looks at
    // addresses[1], the last entry.
    count = std::min<ULONG>(count, static_cast<ULONG>(addresses.size()));
    if (count == 0 || !(addresses[count - 1] == Dorvik::ScanAddress{1, 0, 1, Dorvik::kUnitSlot})) return;
    static constexpr BYTE kOn = 3;
    WriteAt(1, 0, 1, Dorvik::kControllerSlot, 0, &kOn, 1);
    // The pause separates the controller's write from the unit's and runs on the clock given at
    // construction.
    clock_->Sleep(500);
    WriteAt(1, 0, 0, Dorvik::kUnitSlot, 0, &kOn, 1);
}

void CQoSocketDorvik::PrepareChassis() {
    std::uint16_t code = 0;
    // An unreadable code is no error: the chassis is left as it is and Open goes on to look for
    // the module.
    if (!ReadChassisCode(code)) return;
    if (code == kDemonstrationChassis) {
        PrepareDemonstrationChassis();
    } else {
        PrepareOtherChassis();
    }
}

bool CQoSocketDorvik::Open() {
    // Unit 0 is refused before COM is entered, so this failure leaves nothing to undo.
    if (location_[2] == 0) return false;
    if (!com_entered_) {
        // A thread already in another kind of apartment gives a failure code here. The open still
        // goes on, but com_entered_ stays false so that no unmatched CoUninitialize follows.
        com_initialized_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        com_entered_ = SUCCEEDED(com_initialized_);
        com_thread_ = std::this_thread::get_id();
    }
    try {
        // Held while open, so that the chassis the component serves stays as prepared.
        if (!platform_) platform_ = CreateDorvikPlatform(kSocketContexts);
        PrepareChassis();
        if (!FindDorvikModule(*platform_, location_[0], location_[1], location_[2], location_[3])) {
            TraceError("CQoSocketDorvik::Open: no module at %u.%u.%u.%u", location_[0], location_[1], location_[2],
                       location_[3]);
            return false;
        }
        // The member is set only after a successful start, so a failed start leaves it null for
        // the next Open to try again. A receiver kept from an open that failed at the link state
        // is reused.
        if (!receiver_) {
            auto receiver = std::make_unique<CDorvik>();
            receiver->SetClock(clock_);
            // The cast matters: the thunk turns the void pointer back into a CQoSocket, so exactly
            // that base's address must be stored.
            receiver->Register(ReceiveThunk, static_cast<CQoSocket*>(this), 2, 0, 0, 0);
            if (!receiver->StartReceiver(pool_, location_[0], location_[1], location_[2], location_[3]))
                return false;
            receiver_ = std::move(receiver);
        }
        if (!receiver_->SetLinkState(3)) return false;
    } catch (const _com_error& error) {
        TraceError("CQoSocketDorvik::Open: COM error 0x%08x", static_cast<unsigned>(error.Error()));
        return false;
    }
    // Set last, since Close does nothing without this bit.
    SetState(kOpenState, true);
    return true;
}

bool CQoSocketDorvik::Close() {
    if (!TestState(kOpenState)) return false;
    bool closed = true;
    try {
        std::uint16_t code = 0;
        // Only the portable chassis has its link state set back to 0. The call's own result is
        // ignored; a COM error alone makes Close return false, and the teardown below still runs.
        if (receiver_ && ReadChassisCode(code) && code == kPortableChassis) receiver_->SetLinkState(0);
    } catch (const _com_error& error) {
        TraceError("CQoSocketDorvik::Close: COM error 0x%08x", static_cast<unsigned>(error.Error()));
        closed = false;
    }
    // The threads end whatever the component said.
    if (receiver_) {
        // Stopped while COM is still entered and the platform still held.
        receiver_->StopReceiver();
        receiver_->StopStatistics();
        receiver_.reset();
    }
    // Every successful initialisation counts, S_FALSE too.
    platform_.Release();
    if (com_entered_ && com_thread_ == std::this_thread::get_id()) {
        CoUninitialize();
        com_entered_ = false;
    }
    SetState(kOpenState, false);
    return closed;
}

std::uint8_t CQoSocketDorvik::Send(std::uint8_t* data, std::uint32_t length) {
    if (receiver_) return receiver_->SendPacket(data, length);
    pool_->Release(data);
    return 0;
}

// False stands for no receiver, a module not ready or a COM error; only the last is traced here.
bool CQoSocketDorvik::WaitForModule(DWORD timeout) {
    if (!receiver_) return false;
    try {
        return receiver_->WaitForModuleReady(timeout);
    } catch (const _com_error& error) {
        TraceError("CQoSocketDorvik::WaitForModule: COM error 0x%08x", static_cast<unsigned>(error.Error()));
        return false;
    }
}
