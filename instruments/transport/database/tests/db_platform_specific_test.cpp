/*
 * Checks that the local platform's streams can be held, nested and used from several threads
 * without mixing their bytes. A stream comes from CreateStream, is filled, and goes back through
 * Send or ReleaseStream, after which the caller must not touch it. The recording platform notes
 * each message as hex on its way through Send, so the tests can compare whole messages and their
 * order, also when a managed object sends another from within its own serialization.
 */
#include "instruments/transport/database/db_platform_specific.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/database/tests/db_test_objects.h"
#include "instruments/transport/database/tests/stream_buffers.h"

namespace {

using db_testing::TimeSync;

// The local platform that also records, as hex, each message it is given.
class Recording : public DbPlatformSpecific {
public:
    // The bytes are taken before the base call, because that call gives the stream back and it may
    // then be reused or deleted. The lock covers only the list, so the base sends of several
    // threads can still overlap.
    bool Send(DbBinaryStream* stream) override {
        {
            std::lock_guard<std::mutex> hold(mutex);
            sent.push_back(db_testing::Hex(*stream));
        }
        return DbPlatformSpecific::Send(stream);
    }
    std::mutex mutex;
    std::vector<std::string> sent;
};

// Writes four bytes, most significant first: 0x01020304 is recorded as "01 02 03 04".
void Put(DbBinaryStream& stream, std::uint32_t value) { stream.Serialize("", value); }

// A stream in use is never handed out again, and one given back starts
// empty, whichever order the streams come back in.
TEST(LocalPlatform, StreamsHeldAtOnceAreDistinctAndOneGivenBackStartsEmpty) {
    Recording platform;
    DbBinaryStream* outer = platform.CreateStream();
    Put(*outer, 0x01020304);
    std::vector<DbBinaryStream*> inner;
    for (std::uint32_t i = 0; i < 6; ++i) {  // more than the platform keeps
        inner.push_back(platform.CreateStream());
        // Compares the newest stream with those before it. Writing earlier + 1 on the left keeps
        // the newest from being compared with itself.
        for (std::size_t earlier = 0; earlier + 1 < inner.size(); ++earlier)
            ASSERT_NE(inner[earlier]->GetBuffer(), inner.back()->GetBuffer());
        ASSERT_NE(inner.back()->GetBuffer(), outer->GetBuffer());
        Put(*inner.back(), i);
    }
    // The streams taken last go back first and the outer one at the end, so its bytes must have
    // survived six other streams.
    for (DbBinaryStream* stream : inner) EXPECT_TRUE(platform.Send(stream));
    EXPECT_TRUE(platform.Send(outer));
    DbBinaryStream* again = platform.CreateStream();
    EXPECT_EQ(again->GetPosition(), 0u);
    EXPECT_EQ(again->GetCapacity(), DbPlatformSpecific::kLocalStreamSize);
    Put(*again, 0xAABBCCDD);
    platform.Send(again);
    EXPECT_EQ(platform.sent, (std::vector<std::string>{"00 00 00 00", "00 00 00 01", "00 00 00 02", "00 00 00 03",
                                                       "00 00 00 04", "00 00 00 05", "01 02 03 04",
                                                       "AA BB CC DD"}));
}

// A stream that is not the platform's own is deleted, never handed out
// (the leak check and the capacity would show either fault).
TEST(LocalPlatform, AForeignStreamGivenBackIsNotKept) {
    DbPlatformSpecific platform;
    // The vector is the first base and so is built first; the stream base can then be given its
    // data.
    struct Foreign : std::vector<std::uint8_t>, DbBinaryStream {
        Foreign() : std::vector<std::uint8_t>(8), DbBinaryStream(data(), 8) {}
    };
    platform.ReleaseStream(new Foreign);
    platform.Send(new Foreign);
    platform.ReleaseStream(nullptr);
    for (int i = 0; i < 8; ++i) {
        // Owned by the pointer, each stream is deleted instead of given back. Eight rounds
        // therefore drain what the platform keeps, and a kept foreign stream would show its
        // capacity of 8.
        std::unique_ptr<DbBinaryStream> stream(platform.CreateStream());
        EXPECT_EQ(stream->GetCapacity(), DbPlatformSpecific::kLocalStreamSize);
    }
}

// An object whose record sends another's first: a send within a send.
class Nesting : public TimeSync {
public:
    explicit Nesting(TimeSync& inner) : TimeSync(false, "Nesting"), inner_(inner) {}
    // Runs while the outer message is being written. The inner Update sends its own message to the
    // end first, which is why the inner one is recorded ahead of the outer in every round.
    DbStream& Serialize(DbStream& stream) override {
        inner_.utc_time.Set(inner_.utc_time.GetValue() + 1);
        inner_.Update();
        return TimeSync::Serialize(stream);
    }

private:
    TimeSync& inner_;
};

TEST(LocalPlatform, ASendWithinASendKeepsBothMessagesWhole) {
    Recording platform;
    DbManager manager(&platform);
    TimeSync inner;
    Nesting outer(inner);
    DbOwner owner;
    manager.Register(&inner, true);
    manager.Register(&outer, true);
    // The cast gives both list entries the type TimeSync*; without it the list's type could not be
    // deduced.
    for (TimeSync* object : {&inner, static_cast<TimeSync*>(&outer)}) {
        object->RegisterOwner(&owner);
        object->SetVisibility(true);
    }
    for (int round = 1; round <= 3; ++round) {
        outer.utc_time.Set(0x1000 + round);
        EXPECT_TRUE(outer.Update());
    }
    const std::string inner_key = db_testing::kKey;
    const std::string outer_key = "41 70 70 6C 69 63 61 74 69 6F 6E A7 4E 65 73 74 69 6E 67 00";
    std::vector<std::string> expected;
    for (int round = 1; round <= 3; ++round) {
        // The inner time goes up by one a round, while the outer is 0x1000 plus the round, ending
        // in "10 01" for the first. The "0" in front only works for one-digit rounds.
        expected.push_back("C8 " + inner_key + " 00 00 00 00 00 00 00 0" + std::to_string(round));
        expected.push_back("C8 " + outer_key + " 00 00 00 00 00 00 10 0" + std::to_string(round));
    }
    EXPECT_EQ(platform.sent, expected);
    // The objects are destroyed before the manager, being declared after it, so they are taken off
    // it first.
    manager.Unregister(&outer);
    manager.Unregister(&inner);
    manager.Stop();
}

// Sends on several threads at once: every message arrives whole, in its
// thread's order (the thread sanitizer sees a stream shared by two).
TEST(LocalPlatform, SendsOnSeveralThreadsEachKeepTheirOwnBytes) {
    constexpr int kThreads = 4, kSends = 300;
    Recording platform;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&platform, t] {
            for (int i = 0; i < kSends; ++i) {
                DbBinaryStream* stream = platform.CreateStream();
                // The top byte is the thread and the low bits the count: thread 2 at 299 gives "02
                // 00 01 2B". Bit 0x800000 marks the extra stream and stays clear of both.
                Put(*stream, static_cast<std::uint32_t>(t << 24 | i));
                // Now and then one more, held across the first one's send.
                DbBinaryStream* second = i % 7 ? nullptr : platform.CreateStream();
                if (second) Put(*second, static_cast<std::uint32_t>(t << 24 | 0x800000 | i));
                platform.Send(stream);
                if (second) platform.Send(second);
            }
        });
    }
    // Once all threads are joined, the recorded list can be read without its lock.
    for (std::thread& thread : threads) thread.join();
    std::map<int, std::vector<std::string>> by_thread;
    // The first two hex digits are the thread. Appending in recorded order keeps the order within
    // each thread, whatever the mixing between them.
    for (const std::string& hex : platform.sent) by_thread[std::stoi(hex.substr(0, 2), nullptr, 16)].push_back(hex);
    ASSERT_EQ(by_thread.size(), static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        std::vector<std::string> expected;
        for (int i = 0; i < kSends; ++i) {
            const std::vector<std::uint8_t> first{static_cast<std::uint8_t>(t), 0, static_cast<std::uint8_t>(i >> 8),
                                                  static_cast<std::uint8_t>(i)};
            expected.push_back(db_testing::Hex(first));
            // Every seventh count, starting with 0, had a second stream, sent right after the
            // first; that makes 343 messages a thread.
            if (i % 7) continue;
            std::vector<std::uint8_t> second = first;
            second[1] = 0x80;
            expected.push_back(db_testing::Hex(second));
        }
        EXPECT_EQ(by_thread[t], expected) << "thread " << t;
    }
}

}  // namespace
