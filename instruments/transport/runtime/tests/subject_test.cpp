/*
 * Drives Subject through registration, removal and notification, and checks who is told, in what
 * order and how often. A registration carries a byte mask; a notification reaches the observers
 * whose mask shares a bit with its own, by ascending mask value and then by order of registration.
 * The single-threaded tests read the outcome from a Journal filled by Recorder, or from the
 * subject's counters and observer list. The threaded tests hold or flood deliveries to pin down
 * the promise of Unregister: once it returns to another thread, no Update of that observer is
 * running or will start.
 */
#include "instruments/transport/runtime/subject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/runtime/argument.h"
#include "instruments/transport/runtime/console.h"
#include "instruments/transport/runtime/exceptions.h"
#include "instruments/transport/runtime/observer.h"
#include "platform/win/debug_output.h"
#include "platform/win/handle.h"
#include "platform/win/sync.h"

namespace {

// Records the order in which observers were told.
struct Journal {
    std::vector<std::string> calls;
};

// The name goes into the journal before the hook runs, so an observer whose hook throws or
// unregisters it is still on record. The journal is held by reference without a lock: it must
// outlive the recorder, and two threads must not write to it at once.
class Recorder : public Observer {
public:
    Recorder(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void Update(Subject*, Argument*) override {
        journal_.calls.push_back(name_);
        if (on_update) on_update();
    }
    std::function<void()> on_update;

private:
    Journal& journal_;
    std::string name_;
};

// Collects console output as whole lines. Text gathers in current until a Write comes with
// line_end 1, so a line may be built from several calls.
class LinesConsole : public CConsole {
public:
    void Write(const char* text, BYTE line_end, BYTE) override {
        current += text;
        if (line_end == 1) {
            lines.push_back(current);
            current.clear();
        }
    }
    void Flush() override {}
    std::vector<std::string> lines;
    std::string current;
};

TEST(Subject, AZeroMaskThrowsAndChangesNothing) {
    Subject subject;
    Journal journal;
    Recorder o(journal, "o");
    try {
        subject.Register(&o, 0);
        FAIL() << "nothing thrown";
    } catch (const ExceptionUnexpectedFailure& e) {
        EXPECT_STREQ(e.what(), "Must specify an observer type");
        EXPECT_EQ(e.GetHResult(), hr(0xC004040C));
    }
    // The throw must come before any state changes: the summary mask is still 0 and a notification
    // with every bit set finds nobody.
    EXPECT_EQ(subject.GetObserverMask(), 0);
    subject.Notify(nullptr, 0xFF);
    EXPECT_TRUE(journal.calls.empty());
}

TEST(Subject, DeliveryFollowsMaskValueThenRegistrationOrder) {
    Subject subject;
    Journal journal;
    Recorder first4(journal, "first4"), only1(journal, "only1"), second4(journal, "second4");
    Recorder both(journal, "both"), bit4(journal, "bit4");
    subject.Register(&first4, 4);
    subject.Register(&only1, 1);
    subject.Register(&second4, 4);
    // Registered as 4, 1, 4 but told as 1, 4, 4: the mask value decides first, and first4 precedes
    // second4 only because it was registered earlier.
    subject.Notify(nullptr, 0xFF);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"only1", "first4", "second4"}));

    subject.Register(&both, 0x03);
    subject.Register(&bit4, 0x10);
    // A shared bit is enough for a match. Mask 0x02 reaches only the observer with 0x03, since
    // 0x03 & 0x02 is not zero while 0x01 & 0x02 is; mask 0x00 shares a bit with nobody.
    const struct {
        BYTE mask;
        std::vector<std::string> expected;
    } cases[] = {
        {0x00, {}},
        {0x10, {"bit4"}},
        {0x03, {"only1", "both"}},
        {0x02, {"both"}},
    };
    for (const auto& c : cases) {
        journal.calls.clear();
        subject.Notify(nullptr, c.mask);
        EXPECT_EQ(journal.calls, c.expected) << int(c.mask);
    }
}

// The ends of each mask's group: an observer joins after the last of its
// mask, and a group whose last leaves ends at the one before, so that the
// next of that mask goes there and not after a later group.
TEST(Subject, AGroupKeepsItsEndAsItsLastObserversComeAndGo) {
    Subject subject;
    Journal journal;
    // Subjects keep raw pointers, so each recorder lives behind a unique_ptr: its address stays
    // the same when the vector grows.
    std::vector<std::unique_ptr<Recorder>> pool;
    std::map<std::string, Recorder*> named;
    // Creates a recorder the first time a name is used and returns the same one afterwards, so
    // that "-d" removes the very observer that "+d" added.
    const auto observer = [&](const std::string& name) {
        auto& slot = named[name];
        if (!slot) slot = pool.emplace_back(std::make_unique<Recorder>(journal, name)).get();
        return slot;
    };
    // The steps build on each other. After "+d 2" the group of mask 2 is a, b, d, ahead of c with
    // mask 8; "-d" moves its end back to b, so "+e 2" must land between b and c. Later "-e" and
    // "-b" empty the group, and "+i 2" has to start it anew between f with mask 1 and h with mask
    // 4.
    const struct {
        const char* step;  // "+name mask" or "-name"
        std::vector<std::string> order;
    } steps[] = {
        {"+a 2", {"a"}},
        {"+b 2", {"a", "b"}},
        {"+c 8", {"a", "b", "c"}},
        {"+d 2", {"a", "b", "d", "c"}},
        {"-d", {"a", "b", "c"}},
        {"+e 2", {"a", "b", "e", "c"}},
        {"+f 1", {"f", "a", "b", "e", "c"}},
        {"-c", {"f", "a", "b", "e"}},
        {"+g 8", {"f", "a", "b", "e", "g"}},
        {"-a", {"f", "b", "e", "g"}},
        {"+h 4", {"f", "b", "e", "h", "g"}},
        {"-e", {"f", "b", "h", "g"}},
        {"-b", {"f", "h", "g"}},
        {"+i 2", {"f", "i", "h", "g"}},
        {"-f", {"i", "h", "g"}},
        {"+j 1", {"j", "i", "h", "g"}},
        {"+k 8", {"j", "i", "h", "g", "k"}},
    };
    for (const auto& s : steps) {
        // A removal step carries no number; its mask is not used.
        std::istringstream in(s.step);
        char sign = 0;
        std::string name;
        int mask = 0;
        in >> sign >> name >> mask;
        if (sign == '+')
            subject.Register(observer(name), static_cast<BYTE>(mask));
        else
            subject.Unregister(observer(name));
        journal.calls.clear();
        // All eight bits are set, so the journal shows the subject's whole order after each step.
        subject.Notify(nullptr, 0xFF);
        EXPECT_EQ(journal.calls, s.order) << s.step;
    }
}

// Hundreds of observers coming and going in a random order, against a plain
// list kept by the same rule: the order, the counts and the answers to
// duplicates must match at every step.
TEST(Subject, ManyObserversComingAndGoingKeepTheOrderOfAPlainList) {
    class Quiet : public Observer {
    public:
        void Update(Subject*, Argument*) override {}
    };
    std::vector<Quiet> pool(300);
    Subject subject;
    // The reference list, kept sorted by mask, with equal masks in order of registration.
    std::vector<std::pair<BYTE, Observer*>> model;
    // The fixed seed gives the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(58);
    const BYTE masks[] = {0x01, 0x02, 0x03, 0x10, 0x80};
    for (int step = 0; step < 6000; ++step) {
        Observer* observer = &pool[random() % pool.size()];
        const BYTE mask = masks[random() % std::size(masks)];
        // Looked up before the subject is called, because both branches need to know whether the
        // observer was already in.
        auto found = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.second == observer; });
        if (random() % 3 != 0) {
            // Two draws in three register. The model ignores an observer it already has, even
            // under another mask. For a new one, upper_bound finds the place after the last equal
            // mask: with masks 01, 02, 02, 10 in the list, a new 02 goes just before 10.
            subject.Register(observer, mask);
            if (found == model.end())
                model.insert(std::upper_bound(model.begin(), model.end(), mask,
                                              [](BYTE m, const auto& e) { return m < e.first; }),
                             {mask, observer});
        } else {
            subject.Unregister(observer);
            if (found != model.end()) model.erase(found);
        }
        // The comparison walks the whole list, so it runs on each 97th step only, and on the last
        // one, 5999, which is not a multiple of 97.
        if (step % 97 != 0 && step != 5999) continue;
        std::vector<Observer*> expected;
        for (const auto& entry : model) expected.push_back(entry.second);
        ASSERT_EQ(subject.GetObservers(), expected) << "step " << step;
        // An observer counts once for each bit of its mask: 0x03 adds one to bit 0 and one to bit
        // 1.
        for (unsigned bit = 0; bit < 8; ++bit)
            ASSERT_EQ(subject.GetObserverCount(bit),
                      std::count_if(model.begin(), model.end(), [&](const auto& e) { return e.first >> bit & 1; }));
    }
    // The whole pool is removed, registered or not, since removing an absent observer does
    // nothing. Counters that had drifted would leave a bit in the mask here.
    for (auto& observer : pool) subject.Unregister(&observer);
    EXPECT_TRUE(subject.GetObservers().empty());
    EXPECT_EQ(subject.GetObserverMask(), 0);
}

TEST(Subject, ASecondRegistrationKeepsTheFirstMaskAndIsTraced) {
    // Earlier tests register duplicates too; without clearing, their trace lines could satisfy the
    // checks below.
    quor::win::clear_trace();
    Subject subject;
    Journal journal;
    Recorder o(journal, "o");
    subject.Register(&o, 0x01);
    subject.Register(&o, 0x02);
    EXPECT_TRUE(quor::win::wait_for_trace("ERROR: [", 0));
    EXPECT_TRUE(quor::win::wait_for_trace("] :Subject::Register() observer already registered", 0));
    EXPECT_EQ(subject.GetObserverMask(), 0x01);
    // Behaviour is checked as well as the mask: bit 0x02 from the refused call reaches nobody, and
    // 0x01 reaches the observer once, not twice.
    subject.Notify(nullptr, 0x02);
    EXPECT_TRUE(journal.calls.empty());
    subject.Notify(nullptr, 0x01);
    EXPECT_EQ(journal.calls.size(), 1u);
}

TEST(Subject, CountersAndSummaryMaskFollowRegistrations) {
    Subject subject;
    Journal journal;
    Recorder a(journal, "a"), b(journal, "b");
    subject.Register(&a, 0x01);
    subject.Register(&b, 0x03);
    // Bit 0 is in both masks, 0x01 and 0x03, and bit 1 only in the second. The summary mask is the
    // union of the registered masks and loses a bit only when that bit's count falls to 0.
    EXPECT_EQ(subject.GetObserverCount(0), 2);
    EXPECT_EQ(subject.GetObserverCount(1), 1);
    EXPECT_EQ(subject.GetObserverMask(), 0x03);
    subject.Unregister(&b);
    EXPECT_EQ(subject.GetObserverCount(0), 1);
    EXPECT_EQ(subject.GetObserverCount(1), 0);
    EXPECT_EQ(subject.GetObserverMask(), 0x01);
    subject.Unregister(&b);  // not registered: ignored
    EXPECT_EQ(subject.GetObserverCount(0), 1);
    // A byte mask has bits 0 to 7; asking for bit 8 answers 0.
    EXPECT_EQ(subject.GetObserverCount(8), 0);
}

TEST(Subject, AnUpdateMayUnregisterRegisterAndNotifyWithoutDeadlock) {
    Subject subject, other;
    Journal journal;
    Recorder self(journal, "self"), added(journal, "added"), watcher(journal, "watcher"), later(journal, "later");
    other.Register(&watcher, 1);
    subject.Register(&self, 1);
    subject.Register(&later, 2);
    // Runs inside the delivery to self. Unregister must not wait here for the delivery in
    // progress, because that delivery is the caller itself and would never end.
    self.on_update = [&] {
        subject.Unregister(&self);
        subject.Register(&added, 1);
        other.Notify(nullptr, 1);
    };
    subject.Notify(nullptr, 3);
    // The observer added during the notification is not told by it, while later, registered
    // beforehand, still gets its turn. The next notification finds added in the place of self.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"self", "watcher", "later"}));
    journal.calls.clear();
    subject.Notify(nullptr, 3);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"added", "later"}));
}

TEST(Subject, AnExceptionFromUpdateSkipsTheRestAndReachesTheCaller) {
    Subject subject;
    Journal journal;
    Recorder thrower(journal, "thrower"), after(journal, "after");
    // Recorder writes its name before running the hook, so "thrower" appears in the journal
    // although its Update never returns normally.
    thrower.on_update = [] { throw ExceptionRuntimeError("observer failed", "x.cpp", 1); };
    subject.Register(&thrower, 1);
    subject.Register(&after, 1);
    EXPECT_THROW(subject.Notify(nullptr, 1), ExceptionRuntimeError);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"thrower"}));
    // The subject is still usable: an Unregister does not wait for the failed delivery.
    subject.Unregister(&thrower);
    journal.calls.clear();
    subject.Notify(nullptr, 1);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"after"}));
}

TEST(Subject, ObserverStatsCountRefreshesAndDumpTheClassName) {
    Subject subject;
    Journal journal;
    Recorder o(journal, "o");
    subject.Register(&o, 1);
    EXPECT_FALSE(o.GetStats().HasActivity());
    for (int i = 0; i < 5; ++i) subject.Notify(nullptr, 1);
    EXPECT_TRUE(o.GetStats().HasActivity());
    LinesConsole console;
    o.GetStats().Dump(console);
    // Each delivery counts as one refresh, five here. The console receives the class name as one
    // line and the count as the next.
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"(anonymous namespace)::Recorder", "  Refresh:                    5"}));
    o.GetStats().Reset();
    EXPECT_FALSE(o.GetStats().HasActivity());
}

// Refreshes counted from several threads at once are all kept, and Reset
// starts again from zero.
TEST(Subject, ObserverStatsKeepEveryRefreshFromSeveralThreads) {
    class Quiet : public Observer {
    public:
        void Update(Subject*, Argument*) override {}
    } observer;
    Subject subject;
    subject.Register(&observer, 1);
    // Makes the count nonzero first, so that the Reset below has something to clear and a leftover
    // would show in the total.
    subject.Notify(nullptr, 1);
    observer.GetStats().Reset();
    constexpr int kThreads = 4, kEach = 20000;
    std::vector<std::thread> notifiers;
    for (int t = 0; t < kThreads; ++t)
        notifiers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) subject.Notify(nullptr, 1);
        });
    for (int i = 0; i < kEach; ++i) subject.Notify(nullptr, 1);
    for (auto& thread : notifiers) thread.join();
    // The main thread notifies along with the four others, so the total is 5 * 20000 = 100000. An
    // unsynchronised increment would lose some of them.
    EXPECT_EQ(observer.GetStats().GetRefreshCount(), (kThreads + 1) * kEach);
    observer.GetStats().Reset();
    subject.Notify(nullptr, 1);
    EXPECT_EQ(observer.GetStats().GetRefreshCount(), 1);
}

// Registrations and removals from several threads at once, while others
// notify, lose none: each thread's observers are all counted while they
// are in, and the subject is empty at the end.
TEST(Subject, RegistrationsFromSeveralThreadsAtOnceAreAllKept) {
    class Quiet : public Observer {
    public:
        void Update(Subject*, Argument*) override {}
    };
    constexpr int kThreads = 4, kEach = 32, kRounds = 300;
    Subject subject;
    // Each worker registers only its own row, so the threads compete for the subject but never for
    // the same observer.
    Quiet observers[kThreads][kEach];
    std::atomic<bool> done{false};
    std::atomic<int> short_counts{0};
    std::thread notifier([&] {
        while (!done.load()) subject.Notify(nullptr, 0x02);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (Quiet& observer : observers[t]) subject.Register(&observer, 0x02);
                // While a worker's 32 observers are in, the count for bit 1 is at least 32, and
                // more if other workers are in as well. Only a smaller number means that a
                // registration was lost.
                if (subject.GetObserverCount(1) < kEach) short_counts.fetch_add(1);
                for (Quiet& observer : observers[t]) subject.Unregister(&observer);
            }
        });
    // The notifier is stopped only after the workers have finished, so that notifications run
    // alongside all their rounds.
    for (auto& worker : workers) worker.join();
    done.store(true);
    notifier.join();
    EXPECT_EQ(short_counts.load(), 0);
    EXPECT_EQ(subject.GetObserverCount(1), 0);
    EXPECT_EQ(subject.GetObserverMask(), 0);
    EXPECT_TRUE(subject.GetObservers().empty());
}

// An observer whose Update holds until the test lets it go.
class Held : public Observer {
public:
    // Both events are manual-reset and start unset. Once set they stay set, so a Release or an
    // entry that comes before the matching wait is not missed.
    Held()
        : entered_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Held() override {
        CloseHandle(entered_);
        CloseHandle(release_);
    }
    // The wait gives up after 10 seconds, so a test gone wrong fails instead of hanging;
    // released_in_time tells the two endings apart. The at_end hook runs as the last act of the
    // delivery, while Unregister must still be waiting for it.
    void Update(Subject*, Argument*) override {
        SetEvent(entered_);
        released_in_time = WaitForSingleObject(release_, 10000) == WAIT_OBJECT_0;
        if (at_end) at_end();
    }
    bool WaitEntered() { return WaitForSingleObject(entered_, 10000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(release_); }
    std::function<void()> at_end;
    bool released_in_time = false;

private:
    HANDLE entered_;
    HANDLE release_;
};

// Polls until the condition holds or 10 seconds have passed. The condition is tested before the
// clock, so one that already holds succeeds at once.
bool wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// The delivery may be the subject's only notification in progress, or one
// nested under others of the same subject on the same thread.
TEST(Subject, UnregisterFromAnotherThreadWaitsForTheDeliveryInProgress) {
    // The number is how many relays stand above the delivery to held. With 2, the notifier sends
    // mask 2, relay counts down to 1 and sends 2 again, then counts down to 0 and sends 1, which
    // reaches held. With 0, mask 1 is sent directly.
    for (const int nested : {0, 1, 2, 4}) {
        SCOPED_TRACE(nested);
        Subject subject;
        Held held;
        subject.Register(&held, 1);
        // Notifies the subject again, until the nesting is deep enough.
        class Relay : public Observer {
        public:
            Relay(Subject& subject, int depth) : subject_(subject), left_(depth) {}
            void Update(Subject*, Argument*) override { subject_.Notify(nullptr, --left_ > 0 ? 2 : 1); }

        private:
            Subject& subject_;
            int left_;
        } relay(subject, nested);
        subject.Register(&relay, 2);
        std::atomic<bool> unregistered{false};
        // Starts as true so that the test also fails if at_end never runs.
        bool returned_before_update_ended = true;
        held.at_end = [&] { returned_before_update_ended = unregistered.load(); };

        std::thread notifier([&] { subject.Notify(nullptr, nested > 0 ? 2 : 1); });
        ASSERT_TRUE(held.WaitEntered());
        std::thread remover([&] {
            subject.Unregister(&held);
            unregistered = true;
        });
        // The entry is gone, so Unregister is now waiting for the delivery.
        ASSERT_TRUE(wait_until([&] { return (subject.GetObserverMask() & 1) == 0; }));
        // Released only once the entry is gone. Any earlier, Update could end before Unregister
        // had begun, and the test would pass without showing that it waits.
        held.Release();
        remover.join();
        notifier.join();
        EXPECT_TRUE(held.released_in_time);
        EXPECT_FALSE(returned_before_update_ended);
        EXPECT_TRUE(unregistered);
    }
}

TEST(Subject, NoDeliveryStartsAfterUnregisterReturned) {
    Subject subject;
    Held held;
    Journal journal;
    Recorder next(journal, "next");
    subject.Register(&held, 1);
    subject.Register(&next, 1);
    std::thread notifier([&] { subject.Notify(nullptr, 1); });
    // Held is registered first under the same mask, so at this point the notification has started
    // but has not come to next.
    ASSERT_TRUE(held.WaitEntered());
    subject.Unregister(&next);  // in the running notification's copy, but removed
    held.Release();
    notifier.join();
    EXPECT_TRUE(journal.calls.empty());
}

// Observers come and go while four threads notify: each is destroyed right
// after Unregister returns, which the sanitizers would catch if a delivery
// still reached it.
TEST(Subject, ObserversMayBeDestroyedRightAfterUnregister) {
    Subject subject;
    Journal unused;
    Recorder steady(unused, "steady");
    // Notifications here use mask 1 and never match this mask of 2, which leaves the Journal
    // untouched by the threads and gives the final mask a known value.
    subject.Register(&steady, 2);
    std::atomic<bool> done{false};
    std::atomic<long> deliveries{0};
    class Counting : public Observer {
    public:
        explicit Counting(std::atomic<long>& count) : count_(count) {}
        void Update(Subject*, Argument*) override { count_.fetch_add(1); }

    private:
        std::atomic<long>& count_;
    };
    std::atomic<int> running{0};
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 4; ++t)
        notifiers.emplace_back([&] {
            running.fetch_add(1);
            while (!done.load()) subject.Notify(nullptr, 1);
        });
    // Without this the loop could finish many rounds before the notifying threads had started.
    ASSERT_TRUE(wait_until([&] { return running.load() == 4; }));
    // Until enough deliveries met an observer that was about to go.
    for (int i = 0; i < 200000 && (i < 2000 || deliveries.load() < 200); ++i) {
        // The observer is freed at the end of each round, directly after Unregister. At least 2000
        // rounds run, then more until 200 deliveries have hit an observer, with 200000 rounds as
        // the limit.
        auto observer = std::make_unique<Counting>(deliveries);
        subject.Register(observer.get(), 1);
        subject.Unregister(observer.get());
    }
    done = true;
    for (auto& thread : notifiers) thread.join();
    EXPECT_EQ(subject.GetObserverMask(), 0x02);
    EXPECT_GE(deliveries.load(), 200);
}

}  // namespace

// What a caller handing over an argument learns: how many observers took it.
TEST(Subject, NotifyCountsTheObserversItTold) {
    Subject subject;
    Journal journal;
    Recorder first(journal, "first"), second(journal, "second");
    EXPECT_EQ(subject.Notify(nullptr, 0xFF), 0u);
    subject.Register(&first, 1);
    subject.Register(&second, 2);
    EXPECT_EQ(subject.Notify(nullptr, 0x02), 1u);
    EXPECT_EQ(subject.Notify(nullptr, 0x03), 2u);
    // The hook removes second while the notification with 0x03 is at first: one is told, not two.
    // The last call, with 0x02, then finds nobody left.
    first.on_update = [&] { subject.Unregister(&second); };
    EXPECT_EQ(subject.Notify(nullptr, 0x03), 1u) << "one removed before its turn is not counted";
    EXPECT_EQ(subject.Notify(nullptr, 0x02), 0u);
}
