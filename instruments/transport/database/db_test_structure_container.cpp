#include "instruments/transport/database/db_test_structure_container.h"

#include <algorithm>
#include <bitset>
#include <memory>

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/database/record_count.h"
#include "instruments/transport/runtime/apf_identifier.h"
#include "instruments/transport/runtime/key_texts.h"

namespace StructureKey = KeyText::TestStructure;

namespace {
constexpr std::uint32_t kElementBytes = 7;
constexpr std::uint32_t kNumbers = 0xFFFE;  // 1 to 65534
// Up to this many elements, a number is looked for among the elements
// themselves: one more than there are holds a free one, and a table of
// every number would cost more to clear than the search.
constexpr std::size_t kFewElements = 128;

// The next number after `from` that `taken` does not hold, skipping 0 and
// 0xFFFF; none left gives 0xFFFF, which no node can carry.
template <class Taken>
std::uint16_t NextFree(std::uint16_t from, const Taken& taken) {
    std::uint16_t next = from;
    for (std::uint32_t tries = 0; tries < 0x10000; ++tries) {
        ++next;
        if (next != 0 && next != DbTestStructureContainer::kNoNode && !taken(next)) return next;
    }
    return DbTestStructureContainer::kNoNode;
}
}  // namespace

bool DbTestStructureContainer::operator==(const DbTestStructureContainer& other) const {
    return next_num_id_ == other.next_num_id_ && elements_ == other.elements_;
}

DbTestStructureContainer& DbTestStructureContainer::operator=(const DbTestStructureContainer& other) {
    elements_.resize(other.elements_.size());
    next_num_id_ = other.next_num_id_;
    std::copy(other.elements_.begin(), other.elements_.end(), elements_.begin());
    return *this;
}

// Every field in writing order, to `write(tag, value)`.
template <class Write>
void DbTestStructureContainer::WriteFields(Write write) const {
    write(StructureKey::Count, static_cast<std::uint16_t>(elements_.size()));
    write(StructureKey::NextNumId, next_num_id_);
    for (const TestStructElement& element : elements_) {
        write(StructureKey::NumId, element.NumId);
        write(StructureKey::ParentId, element.ParentId);
        write(StructureKey::CoupleId, element.CoupleId);
        write(StructureKey::AppId, element.AppId);
    }
}

// The structure goes with every message of its record: in the byte form its
// fields are put directly, without a call of the stream's per field.
DbStream& DbTestStructureContainer::Serialize(DbStream& stream) const {
    stream.BeginTag(StructureKey::TestStructure);
    if (stream.IsByteForm())
        WriteFields([&stream](std::string_view, auto value) { stream.PutBigEndian(value); });
    else
        WriteFields([&stream](std::string_view tag, auto value) { stream.Serialize(tag, value); });
    stream.EndTag(StructureKey::TestStructure);
    return stream;
}

DbStream& DbTestStructureContainer::Deserialize(DbStream& stream) {
    stream.ReadBeginTag(StructureKey::TestStructure);
    std::uint16_t count = 0;
    std::uint16_t next = next_num_id_;
    stream.Deserialize(StructureKey::Count, count);
    stream.Deserialize(StructureKey::NextNumId, next);
    CheckRecordCount(stream, count, kElementBytes);
    next_num_id_ = next;
    elements_.resize(count);
    // A field missing from a text record keeps the value read before it.
    TestStructElement work;
    for (TestStructElement& element : elements_) {
        stream.Deserialize(StructureKey::NumId, work.NumId);
        stream.Deserialize(StructureKey::ParentId, work.ParentId);
        stream.Deserialize(StructureKey::CoupleId, work.CoupleId);
        stream.Deserialize(StructureKey::AppId, work.AppId);
        element = work;
    }
    stream.ReadEndTag(StructureKey::TestStructure);
    return stream;
}

bool DbTestStructureContainer::Add(const TestStructElement& element) {
    if (element.NumId != next_num_id_) return false;
    if (elements_.size() < kFewElements) {
        elements_.push_back(element);
        next_num_id_ = NextFree(next_num_id_, [this](std::uint16_t number) {
            return std::any_of(elements_.begin(), elements_.end(),
                               [number](const TestStructElement& e) { return e.NumId == number; });
        });
        return true;
    }
    auto taken = std::make_unique<std::bitset<0x10000>>();
    for (const TestStructElement& e : elements_) taken->set(e.NumId);
    taken->reset(0);
    taken->reset(0xFFFF);
    // No number left to give; fewer elements than numbers cannot take them
    // all, which spares counting the whole set at every addition.
    if (elements_.size() >= kNumbers && taken->count() == kNumbers) return false;
    elements_.push_back(element);
    taken->set(element.NumId);
    next_num_id_ = NextFree(next_num_id_, [&taken](std::uint16_t number) { return taken->test(number); });
    return true;
}

void DbTestStructureContainer::Remove(std::uint8_t app_id) {
    if (elements_.empty()) {
        next_num_id_ = 1;
        return;
    }
    const auto found = std::find_if(elements_.begin(), elements_.end(),
                                    [app_id](const TestStructElement& e) { return e.AppId == app_id; });
    if (found != elements_.end()) elements_.erase(found);
}

const DbTestStructureContainer::TestStructElement* DbTestStructureContainer::FindApp(std::uint8_t app_id) const {
    const auto found = std::find_if(elements_.begin(), elements_.end(),
                                    [app_id](const TestStructElement& e) { return e.AppId == app_id; });
    return found == elements_.end() ? nullptr : &*found;
}

DbTestStructureContainer::TestStructElement* DbTestStructureContainer::Find(std::uint8_t app_id) {
    return const_cast<TestStructElement*>(FindApp(app_id));
}

std::uint16_t DbTestStructureContainer::GetNumId(std::uint8_t app_id) const {
    const TestStructElement* element = FindApp(app_id);
    return element ? element->NumId : kNoNode;
}

std::uint16_t DbTestStructureContainer::GetParentId(std::uint8_t app_id) const {
    const TestStructElement* element = FindApp(app_id);
    return element ? element->ParentId : kNoNode;
}

std::uint16_t DbTestStructureContainer::GetCoupleId(std::uint8_t app_id) const {
    const TestStructElement* element = FindApp(app_id);
    return element ? element->CoupleId : kNoNode;
}

std::uint8_t DbTestStructureContainer::GetAppId(std::uint16_t num_id) const {
    const auto found = std::find_if(elements_.begin(), elements_.end(),
                                    [num_id](const TestStructElement& e) { return e.NumId == num_id; });
    return found == elements_.end() ? kNoApplication : found->AppId;
}

bool DbTestStructureContainer::ContainsApplication(const ApfIdentifier& application) const {
    return std::any_of(elements_.begin(), elements_.end(),
                       [&](const TestStructElement& e) { return e.AppId == application.GetNumber(); });
}
