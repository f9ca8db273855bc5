/*
 * Follows a button interrupt from the register read to a window message in another process. A fake
 * register object supplies the byte, the sink under test decides on bit 3 of it, and a separate
 * listener program appends a line to a file in the temporary root for each broadcast it gets. The
 * tests raise interrupts by calling the sink directly and compare that file and the recorded reads
 * with what they raised. The listener's window must exist before the first interrupt, because a
 * broadcast reaches only windows that are already there.
 */
#include "hardware_access/service/return_to_local_button_interrupt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/tests/temp_root.h"
#include "platform/win/window.h"

namespace {

using quor::win::testing::wait_until;

// Controller registers whose register 5 reads as the test says, or fails.
class Registers : public quor::com::ComObject<Registers, Dorvik::IDorvikRegisters> {
public:
    // The test changes these two between interrupts; the sink meets the new values at its next
    // read.
    BYTE button = 0;
    HRESULT failure = S_OK;
    std::vector<ULONG> reads;

    HRESULT ReadRegister(ULONG reg, BYTE* buffer, ULONG count) override {
        // Recorded before the failure is returned, so a refused read still counts among the reads.
        reads.push_back(reg);
        if (FAILED(failure)) return failure;
        if (count != 1) return E_INVALIDARG;
        *buffer = button;
        return S_OK;
    }
    // The sink is expected to read and nothing else, so the changing calls are not implemented.
    HRESULT WriteRegister(ULONG, const BYTE*, ULONG) override { return E_NOTIMPL; }
    HRESULT SetBits(ULONG, BYTE) override { return E_NOTIMPL; }
    HRESULT ClearBits(ULONG, BYTE) override { return E_NOTIMPL; }
};

class ReturnToLocalTest : public quor::win::testing::TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        log_ = (root_ / "received.txt").string();
        listener_ = quor::win::start_process(QUOR_LISTENER, {log_});
        ASSERT_NE(listener_, nullptr);
        // The listener registers its message before it creates the window, so once the window is
        // found no broadcast can be missed.
        ASSERT_TRUE(wait_until([] { return FindWindowA("QuorReturnToLocalListener", nullptr) != nullptr; }));
        ASSERT_EQ(Registers::CreateInstance(&registers_), S_OK);
        ASSERT_EQ(CReturnToLocalButtonInterrupt::Create(registers_, &sink_), S_OK);
    }
    void TearDown() override {
        // WM_CLOSE lets the listener leave its message loop by itself; it is killed only after ten
        // seconds. TearDown also runs when SetUp stopped early, hence the checks for a missing
        // window or process.
        if (HWND window = FindWindowA("QuorReturnToLocalListener", nullptr)) PostMessage(window, WM_CLOSE, 0, 0);
        if (listener_ && WaitForSingleObject(listener_, 10000) != WAIT_OBJECT_0) TerminateProcess(listener_, 1);
        if (listener_) CloseHandle(listener_);
        sink_ = nullptr;
        registers_ = nullptr;
        TempRootTest::TearDown();
    }
    // Reads the whole file again at each call. The listener creates it with its first message, so
    // a missing file gives an empty list.
    std::vector<std::string> received() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string log_;
    HANDLE listener_ = nullptr;
    CComPtr<Registers> registers_;
    CComPtr<Dorvik::IModuleInterruptNotify> sink_;
};

TEST_F(ReturnToLocalTest, BroadcastsOncePerInterruptWithTheButtonBitSet) {
    // 0xF7 has every bit but bit 3, so this interrupt must not broadcast; 0x08 below has that bit
    // alone and must.
    registers_->button = 0xF7;
    EXPECT_EQ(sink_->raw_OnInterrupt(0x0E010000, 0), S_OK);
    registers_->failure = E_FAIL;
    EXPECT_EQ(sink_->raw_OnInterrupt(0x0E010000, 0), S_OK);
    registers_->failure = S_OK;
    registers_->button = 0x08;
    EXPECT_EQ(sink_->raw_OnInterrupt(0x0E010000, 0), S_OK);
    // Posts from one sender arrive in order: the first broadcast is the third interrupt's.
    ASSERT_TRUE(wait_until([&] { return received().size() >= 1; }));
    registers_->button = 0xFF;
    EXPECT_EQ(sink_->raw_OnInterrupt(0x0E010000, 0), S_OK);
    ASSERT_TRUE(wait_until([&] { return received().size() >= 2; }));
    // Four interrupts give two lines: the clear bit and the failed read send nothing, yet both
    // still answer S_OK. Each line holds wParam and lParam, both zero.
    EXPECT_EQ(received(), (std::vector<std::string>{"0 0", "0 0"}));
    EXPECT_EQ(registers_->reads, (std::vector<ULONG>{5, 5, 5, 5}));
}

TEST_F(ReturnToLocalTest, AnswersOnlyItsOwnInterfacesAndSucceedsWithoutRegisters) {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(sink_->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&unknown)), S_OK);
    CComPtr<Dorvik::IDorvikRegisters> other;
    // The sink uses a register object but must not answer for its interface.
    EXPECT_EQ(sink_->QueryInterface(Dorvik::IDorvikRegisters::iid, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
    EXPECT_EQ(sink_->raw_OnError(E_FAIL), S_OK);

    CComPtr<Dorvik::IModuleInterruptNotify> bare;
    ASSERT_EQ(CReturnToLocalButtonInterrupt::Create(nullptr, &bare), S_OK);
    EXPECT_EQ(bare->raw_OnInterrupt(0, 0), S_OK);
}

}  // namespace
