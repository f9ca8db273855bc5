#pragma once
// What the parser's tests share: a fresh machine root with files written
// into it, and message units lexed from program-message text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ccombstr.h"
#include "platform/win/tests/temp_root.h"
#include "remote/exchange/message_queue.h"

namespace quor::remote::testing {

// The platform's fresh machine root, with files written into it.
class TempRootTest : public quor::win::testing::TempRootTest {
protected:
    // Writes `bytes` to C:\<name> of the machine root; gives that Windows path.
    CComBSTR WriteFile(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = root_ / "C" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return CComBSTR(("C:\\" + name).c_str());
    }
};

// The units of `text`, delivered with END.
inline std::vector<std::unique_ptr<CKvQueuedMessage>> LexUnits(const std::string& text) {
    CKvMessageQueue queue;
    queue.Append(static_cast<DWORD>(text.size()), reinterpret_cast<const BYTE*>(text.data()), true);
    std::vector<std::unique_ptr<CKvQueuedMessage>> units;
    std::unique_ptr<CKvQueuedMessage> unit;
    while (queue.Pop(unit)) units.push_back(std::move(unit));
    return units;
}

// The first unit of `text`, which must complete it.
inline std::unique_ptr<CKvQueuedMessage> LexUnit(const std::string& text) {
    CKvMessageQueue queue;
    queue.Append(static_cast<DWORD>(text.size()), reinterpret_cast<const BYTE*>(text.data()), true);
    std::unique_ptr<CKvQueuedMessage> unit;
    EXPECT_TRUE(queue.Pop(unit)) << text;
    return unit;
}

}  // namespace quor::remote::testing
