// The object database's two stream forms.
//
// Binary: Serialize and Deserialize of a 2 KiB message (the link's payload
// room) and of a 1 MiB object of mixed members (32-bit integers, doubles,
// 64-bit integers, 24-character strings), beside memcpy of the same bytes.
// "ns_per_value" is the time per value, "allocs" the heap allocations per
// pass, "x_memcpy" the time over memcpy's.
//
// Text: a 4 MB document of 162 objects of 50 members, written with
// DbTextStream beside pugixml's save of the same document, and read beside
// pugixml's parse of it alone ("x_save", "x_parse": time over pugixml's).
// Last, one 1 KiB object read from a 5,000,000-byte zero-filled buffer beside
// the same object in a buffer of its own size ("x_own_size").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/database/db_object_identifier.h"
#include "instruments/transport/database/db_text_stream.h"

namespace {

// Sets each stream form's time in the benchmark loop beside a baseline that SecondsPerRun measures
// in the same process. Input values, names and buffers are made before LoopTimer starts, so the
// loop holds little but stream work. WriteGroups with ReadGroups, and WriteObject with ReadObject,
// are pairs that must agree on order, names and types. Two things are shared by the whole program:
// this counter, which the replaced operator new raises, and the text document that TheDocument
// builds once for both whole-document benchmarks.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Counts the program's heap allocations. (g++ takes the free() below for a
// mismatch with the operator new that it pairs with.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough: only the number matters, and no other data is published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form needs replacing as well, since the compiler may call either one and the memory
// came from malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per run of `work`, over enough runs to last about 0.2 s.
template <class Work>
double SecondsPerRun(Work&& work) {
    // One untimed run first, so that cold caches and first-time buffer growth stay out of the
    // figure.
    work();
    std::size_t runs = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    // The test comes after the work, so runs is at least 1 at the division below, even when one
    // run outlasts 0.2 s.
    do {
        work();
        ++runs;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < 0.2);
    return elapsed.count() / static_cast<double>(runs);
}

// Times the benchmark's own loop, to set it beside a baseline.
class LoopTimer {
public:
    void Start() { start_ = Clock::now(); }
    // Reads the clock at the call, so call it straight after the loop: whatever runs between Start
    // and here is spread over the iterations.
    double SecondsPerIteration(const benchmark::State& state) const {
        return std::chrono::duration<double>(Clock::now() - start_).count() / static_cast<double>(state.iterations());
    }

private:
    Clock::time_point start_;
};

// ---- Binary

struct MixedMembers {
    std::uint32_t count;
    double rate;
    std::int64_t total;
    std::string label;
};
constexpr std::size_t kValuesPerGroup = 4;
// 45 bytes: the three numbers take 4, 8 and 8, the 24-character label 25. Keep it and
// kValuesPerGroup in step with WriteGroups, as MakeGroups sizes its result by one and ReportBinary
// divides by the other.
constexpr std::size_t kBytesPerGroup = 4 + 8 + 8 + 25;

std::vector<MixedMembers> MakeGroups(std::size_t bytes) {
    // Rounds down, so the groups never exceed the bytes asked for. The 2048-byte case passes 2047
    // and gets 45 groups (2025 bytes, 180 values); the 1 MiB case passes 1,048,575 and gets 23,301
    // groups.
    std::vector<MixedMembers> groups(bytes / kBytesPerGroup);
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i] = {static_cast<std::uint32_t>(i), 0.5 * static_cast<double>(i), -static_cast<std::int64_t>(i) * 1000,
                     std::string(24, static_cast<char>('a' + i % 26))};
    return groups;
}

// ReadGroups takes the same members in the same order and types; change the two together.
void WriteGroups(DbStream& stream, const std::vector<MixedMembers>& groups) {
    for (const MixedMembers& g : groups) {
        stream.Serialize("Count", g.count);
        stream.Serialize("Rate", g.rate);
        stream.Serialize("Total", g.total);
        stream.Serialize("Label", g.label);
    }
}

// The vector's length, not the stream, decides how many groups are read, so it must match the
// number written.
void ReadGroups(DbStream& stream, std::vector<MixedMembers>& groups) {
    for (MixedMembers& g : groups) {
        stream.Deserialize("Count", g.count);
        stream.Deserialize("Rate", g.rate);
        stream.Deserialize("Total", g.total);
        stream.Deserialize("Label", g.label);
    }
}

void ReportBinary(benchmark::State& state, std::size_t groups, std::size_t bytes, std::size_t allocs,
                  double seconds, double memcpy_seconds) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Here seconds is the time of one pass over all groups, while allocs is a total over all
    // iterations and is divided below.
    state.counters["ns_per_value"] = seconds * 1e9 / static_cast<double>(groups * kValuesPerGroup);
    state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = seconds / memcpy_seconds;
    state.counters["bytes"] = static_cast<double>(bytes);
}

double MemcpySeconds(const std::vector<std::uint8_t>& from, std::size_t bytes) {
    std::vector<std::uint8_t> to(from.size());
    return SecondsPerRun([&] {
        // Copies only the bytes the stream wrote, not the whole buffer. The two calls after it
        // make the copy count as used; without them the compiler could drop it.
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
}

void BM_BinarySerialize(benchmark::State& state) {
    const auto room = static_cast<std::size_t>(state.range(0));
    const std::vector<MixedMembers> groups = MakeGroups(room - 1);
    std::vector<std::uint8_t> buffer(room);
    std::size_t bytes = 0;
    const std::size_t before = allocations.load();
    LoopTimer timer;
    timer.Start();
    for (auto _ : state) {
        // A new stream for each pass writes over the same buffer again, so its construction is
        // part of the time.
        DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        WriteGroups(stream, groups);
        bytes = stream.GetSize();
        benchmark::ClobberMemory();
    }
    // Taken before MemcpySeconds runs, whose 0.2 s or more would otherwise count as loop time.
    const double seconds = timer.SecondsPerIteration(state);
    ReportBinary(state, groups.size(), bytes, allocations.load() - before, seconds, MemcpySeconds(buffer, bytes));
}
BENCHMARK(BM_BinarySerialize)->Arg(2048)->Arg(1 << 20);

void BM_BinaryDeserialize(benchmark::State& state) {
    const auto room = static_cast<std::size_t>(state.range(0));
    // Serves as the source of the written bytes and then as the target of each read, so the labels
    // already hold 24 characters when they are read into.
    std::vector<MixedMembers> groups = MakeGroups(room - 1);
    std::vector<std::uint8_t> buffer(room);
    DbBinaryStream out(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    WriteGroups(out, groups);
    const std::uint32_t bytes = out.GetSize();
    const std::size_t before = allocations.load();
    LoopTimer timer;
    timer.Start();
    for (auto _ : state) {
        // The reader is given the written size, not the buffer's room.
        DbBinaryStream stream(buffer.data(), bytes);
        ReadGroups(stream, groups);
        benchmark::DoNotOptimize(groups.data());
    }
    const double seconds = timer.SecondsPerIteration(state);
    ReportBinary(state, groups.size(), bytes, allocations.load() - before, seconds, MemcpySeconds(buffer, bytes));
}
BENCHMARK(BM_BinaryDeserialize)->Arg(2048)->Arg(1 << 20);

// ---- Text

constexpr int kObjects = 162;
constexpr int kMembers = 50;
// Text buffers are allocated one byte larger than this, so a zero byte always follows what the
// stream may use.
constexpr std::uint32_t kTextCapacity = 4'999'999;  // what the test model gives

// The identifiers an object and its members hold.
struct ObjectNames {
    DbObjectIdentifier id;
    std::vector<DbDataIdentifier> members;
};

ObjectNames NamesOf(int index, int members = kMembers) {
    // Only 20 names occur among the 162 objects, and the id attribute tells them apart: index 27
    // gives "Object7" with id "27".
    ObjectNames names{DbObjectIdentifier("TestManager", "Object" + std::to_string(index % 20)), {}};
    names.id.AddAttribute("id", std::to_string(index));
    for (int j = 0; j < members; ++j) names.members.emplace_back("Member" + std::to_string(j));
    return names;
}

// Member j of an object: every fifth a text, the rest numbers.
void WriteObject(DbStream& stream, int index, const ObjectNames& names, const std::string& long_text) {
    // ReadObject mirrors these calls one for one. For index 7, members 1 to 4 hold 0.8, 7002,
    // -7000000049 (beyond 32 bits) and 4.
    stream.BeginObject(names.id);
    stream.SerializeInfo("State", std::uint8_t{3});
    for (std::size_t j = 0; j < names.members.size(); ++j) {
        const DbDataIdentifier& member = names.members[j];
        stream.BeginTag(member);
        stream.SerializeInfo("State", std::uint8_t{3});
        switch (j % 5) {
            case 0: stream.Serialize("Value", long_text); break;
            case 1: stream.Serialize("Value", 0.1 * static_cast<double>(index + j)); break;
            case 2: stream.Serialize("Value", static_cast<std::uint32_t>(index * 1000 + j)); break;
            case 3: stream.Serialize("Value", -static_cast<std::int64_t>(index) * 1'000'000'007); break;
            default: stream.Serialize("Value", static_cast<std::uint8_t>(j)); break;
        }
        stream.EndTag(member);
    }
    stream.EndObject(names.id);
}

std::vector<ObjectNames> AllNames() {
    std::vector<ObjectNames> names;
    for (int i = 0; i < kObjects; ++i) names.push_back(NamesOf(i));
    return names;
}

// What the readers keep of an object.
struct ObjectValues {
    // Shared by the object's own State and that of its members. Each read overwrites the last
    // value of its kind, so only the final ones remain.
    std::uint8_t state = 0;
    std::string text;
    double number = 0;
    std::uint32_t count = 0;
    std::int64_t total = 0;
    std::uint8_t small = 0;
};

void ReadObject(DbTextStream& stream, DbObjectIdentifier& id, const std::vector<DbDataIdentifier>& members,
                ObjectValues& values, int count = kMembers) {
    // The identifier is read first, because the begin and end calls below need it. count must
    // equal the members written and not exceed members.size(), as the index is unchecked.
    stream.ReadObjectIdentifier(id);
    stream.ReadBeginObject(id);
    stream.DeserializeInfo("State", values.state);
    for (int j = 0; j < count; ++j) {
        stream.ReadBeginTag(members[j]);
        stream.DeserializeInfo("State", values.state);
        switch (j % 5) {
            case 0: stream.Deserialize("Value", values.text); break;
            case 1: stream.Deserialize("Value", values.number); break;
            case 2: stream.Deserialize("Value", values.count); break;
            case 3: stream.Deserialize("Value", values.total); break;
            default: stream.Deserialize("Value", values.small); break;
        }
        stream.ReadEndTag(members[j]);
    }
    stream.ReadEndObject(id);
}

std::vector<DbDataIdentifier> MemberNames() {
    std::vector<DbDataIdentifier> names;
    // Must give the same names as NamesOf, since ReadObject asks for the tags by them.
    for (int j = 0; j < kMembers; ++j) names.emplace_back("Member" + std::to_string(j));
    return names;
}

std::string LongText() {
    // Grows in steps of 21 bytes, so it ends at 1407. Each step has a byte outside ASCII and the
    // characters & and <, which XML text must escape, so writing it is more than a plain copy.
    std::string text;
    while (text.size() < 1400) text += "Pattern \xB5s & <frame> ";
    return text;
}

struct Document {
    // Written with parentheses because braces would make a vector of two elements instead of a
    // zero-filled one of this length.
    std::vector<char> buffer = std::vector<char>(kTextCapacity + 1, '\0');
    std::uint32_t size = 0;
};

const Document& TheDocument() {
    // Built on the first call and kept for the rest of the program, so the reference stays valid.
    // Callers fetch it before they time anything.
    static const Document document = [] {
        Document built;
        DbTextStream stream(built.buffer.data(), kTextCapacity);
        const std::string text = LongText();
        const std::vector<ObjectNames> names = AllNames();
        for (int i = 0; i < kObjects; ++i) WriteObject(stream, i, names[i], text);
        built.size = stream.GetSize();
        return built;
    }();
    return document;
}

void ParseWithPugixml(pugi::xml_document& doc, const Document& document) {
    // Nothing wraps the objects in a common root, hence the fragment option. load_buffer parses a
    // copy of its own, which leaves the shared document unchanged and makes the copying part of
    // the baseline.
    doc.load_buffer(document.buffer.data(), document.size, pugi::parse_default | pugi::parse_fragment,
                    pugi::encoding_utf8);
}

struct StringWriter : pugi::xml_writer {
    // pugixml may hand over its output in several pieces, so each one is appended.
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

void BM_TextWrite(benchmark::State& state) {
    const Document& document = TheDocument();
    pugi::xml_document doc;
    ParseWithPugixml(doc, document);
    StringWriter writer;
    // Reserved ahead so that growing the string is not timed as part of the save.
    writer.text.reserve(document.size + 1024);
    const double save_seconds = SecondsPerRun([&] {
        writer.text.clear();
        // Raw and without a declaration, so that pugixml adds no indentation or header of its own.
        doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    });

    std::vector<char> buffer(kTextCapacity + 1, '\0');
    const std::string text = LongText();
    const std::vector<ObjectNames> names = AllNames();
    LoopTimer timer;
    timer.Start();
    for (auto _ : state) {
        DbTextStream stream(buffer.data(), kTextCapacity);
        for (int i = 0; i < kObjects; ++i) WriteObject(stream, i, names[i], text);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double seconds = timer.SecondsPerIteration(state);
    // The loop writes the same objects, names and text as TheDocument, so that document's size
    // stands for each pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size));
    state.counters["bytes"] = document.size;
    state.counters["pugixml_save_ms"] = save_seconds * 1e3;
    state.counters["x_save"] = seconds / save_seconds;
}
BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);

void BM_TextRead(benchmark::State& state) {
    const Document& document = TheDocument();
    const double parse_seconds = SecondsPerRun([&] {
        pugi::xml_document doc;
        ParseWithPugixml(doc, document);
    });
    const std::vector<DbDataIdentifier> members = MemberNames();
    // The stream takes a pointer to writable characters and the shared document is const, so the
    // reader gets a copy.
    std::vector<char> buffer = document.buffer;
    ObjectValues values;
    LoopTimer timer;
    timer.Start();
    for (auto _ : state) {
        // Given the full capacity rather than the document's size, so IsAtEnd has to recognise the
        // zero fill after the last object.
        DbTextStream stream(buffer.data(), kTextCapacity);
        DbObjectIdentifier id("TestManager", "");
        int objects = 0;
        while (!stream.IsAtEnd()) {
            ReadObject(stream, id, members, values);
            ++objects;
        }
        // A reader that stopped early would look fast, so a pass that does not count 162 objects
        // turns the result into an error.
        if (objects != kObjects) state.SkipWithError("the document did not read back whole");
        benchmark::DoNotOptimize(values);
    }
    const double seconds = timer.SecondsPerIteration(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size));
    state.counters["pugixml_parse_ms"] = parse_seconds * 1e3;
    state.counters["x_parse"] = seconds / parse_seconds;
}
BENCHMARK(BM_TextRead)->Unit(benchmark::kMillisecond);

// One object of about 1 KiB.
constexpr int kSmallObjectMembers = 16;

std::vector<char> SmallObject(std::size_t capacity, std::uint32_t& size) {
    std::vector<char> buffer(capacity, '\0');
    // The stream is told of one byte less than the buffer has, which keeps the last byte zero;
    // ReadSmallObject does the same.
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(capacity - 1));
    WriteObject(stream, 7, NamesOf(7, kSmallObjectMembers), "short text");
    size = stream.GetSize();
    return buffer;
}

void ReadSmallObject(std::vector<char>& buffer, ObjectValues& values, const std::vector<DbDataIdentifier>& members) {
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    DbObjectIdentifier id("TestManager", "");
    ReadObject(stream, id, members, values, kSmallObjectMembers);
}

void BM_TextReadSmallObjectFromLargeBuffer(benchmark::State& state) {
    std::uint32_t size = 0;
    std::vector<char> large = SmallObject(5'000'000, size);
    // Needs the size that the call above stored. The two extra bytes are one spare for the stream
    // and the closing zero.
    std::vector<char> own = SmallObject(size + 2, size);
    const std::vector<DbDataIdentifier> members = MemberNames();
    ObjectValues values;
    const double own_seconds = SecondsPerRun([&] { ReadSmallObject(own, values, members); });
    LoopTimer timer;
    timer.Start();
    for (auto _ : state) {
        ReadSmallObject(large, values, members);
        benchmark::DoNotOptimize(values);
    }
    const double seconds = timer.SecondsPerIteration(state);
    state.counters["bytes"] = size;
    // Near 1 when the cost follows the object; it rises if reading also depends on the length of
    // the zero fill.
    state.counters["x_own_size"] = seconds / own_seconds;
}
BENCHMARK(BM_TextReadSmallObjectFromLargeBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
