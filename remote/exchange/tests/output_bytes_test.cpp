/*
 * Drives OutputBytes and a std::deque with one stream of random changes and compares them along
 * the way. Each change goes to both, after which size() and empty() must agree, and a take also
 * has its bytes compared. Left() drains a copy at the end, so bytes not taken during the run are
 * compared too.
 */
#include "remote/exchange/output_bytes.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using quor::remote::OutputBytes;

// What is left to read, taken out of a copy.
std::vector<BYTE> Left(const OutputBytes& output) {
    OutputBytes copy = output;
    std::vector<BYTE> bytes(copy.size());
    // Asking for one byte more than size() reports shows that nothing readable lies beyond it.
    EXPECT_EQ(copy.take(bytes.data(), bytes.size() + 1), bytes.size());
    return bytes;
}

// Long runs of writes, reads of any size, headers put in anywhere and
// clears, small and past the storage kept: the bytes read are always those
// a double-ended queue gives.
TEST(OutputBytesTest, ReadsWhatAQueueOfTheSameChangesGives) {
    // The fixed seed repeats the same sequence, so a failing step number can be reached again.
    std::mt19937 random(71);
    OutputBytes output;
    std::deque<BYTE> model;
    BYTE next = 0;
    for (int step = 0; step < 4000; ++step) {
        const unsigned kind = random() % 10;
        if (kind < 4) {
            std::vector<BYTE> bytes(random() % (step % 500 == 0 ? 200000 : 300));
            for (BYTE& byte : bytes) byte = next++;
            output.append(bytes.data(), bytes.size());
            model.insert(model.end(), bytes.begin(), bytes.end());
        } else if (kind < 8) {
            std::vector<BYTE> read(random() % 400 + 1, 0xEE);
            const std::size_t count = output.take(read.data(), read.size());
            ASSERT_EQ(count, std::min(read.size(), model.size())) << "step " << step;
            ASSERT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(count), model.begin()))
                << "step " << step;
            model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(count));
        } else if (kind < 9) {
            const std::string header = "#" + std::to_string(step);
            // The position can be one past the end: with 5 bytes held, 6 must act as 5, an append.
            const std::size_t at = random() % (model.size() + 2);
            output.insert(at, header);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(std::min(at, model.size())), header.begin(),
                         header.end());
        } else if (random() % 8 == 0) {
            output.clear();
            model.clear();
        }
        ASSERT_EQ(output.size(), model.size()) << "step " << step;
        ASSERT_EQ(output.empty(), model.empty());
    }
    EXPECT_EQ(Left(output), std::vector<BYTE>(model.begin(), model.end()));
}

}  // namespace
