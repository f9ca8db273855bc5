/*
 * Keeps the nodes in a vector and moves them to and from a stream. A caller takes GetNextNumId,
 * builds an element with that number and hands it to Add, which then picks the following one.
 * Lookups scan from the front and stop at the first match; Add does not refuse a repeated AppId,
 * so a later duplicate stays hidden behind the first.
 */
#pragma once
// The configured test as a flat list of nodes: each names its sub-application
// by number and refers to its parent and its coupled node by node number.
#include <cstdint>
#include <vector>

#include "instruments/transport/database/data_container.h"

class ApfIdentifier;

class DbTestStructureContainer : public DataContainer {
public:
    static constexpr std::uint16_t kNoNode = 0xFFFF;
    static constexpr std::uint8_t kNoApplication = 0xFF;

    class TestStructElement {
    public:
        TestStructElement() = default;
        TestStructElement(std::uint16_t num_id, std::uint16_t parent_id, std::uint16_t couple_id, std::uint8_t app_id)
            : NumId(num_id), ParentId(parent_id), CoupleId(couple_id), AppId(app_id) {}
        TestStructElement(const TestStructElement&) = default;
        TestStructElement& operator=(const TestStructElement&) = default;
        virtual ~TestStructElement() = default;
        bool operator==(const TestStructElement& other) const {
            return NumId == other.NumId && ParentId == other.ParentId && CoupleId == other.CoupleId &&
                   AppId == other.AppId;
        }

        std::uint16_t NumId = kNoNode;
        std::uint16_t ParentId = kNoNode;
        std::uint16_t CoupleId = kNoNode;
        std::uint8_t AppId = kNoApplication;
    };

    DbTestStructureContainer() = default;
    DbTestStructureContainer(const DbTestStructureContainer& other) : DataContainer() { *this = other; }
    ~DbTestStructureContainer() override = default;

    // Counts the node records only, each three 16-bit numbers and one byte: three nodes give 21.
    std::uint32_t GetBinarySize() const override { return static_cast<std::uint32_t>(7 * elements_.size()); }
    DbStream& Deserialize(DbStream& stream) override;
    DbStream& Serialize(DbStream& stream) const override;
    virtual bool operator==(const DbTestStructureContainer& other) const;
    virtual DbTestStructureContainer& operator=(const DbTestStructureContainer& other);

    // Takes a node only when it carries NextNumId, then moves NextNumId to the
    // next free number; false also when no number is left.
    bool Add(const TestStructElement& element);
    // Erases the first match only and leaves other nodes' references to it as they are. Numbering
    // restarts at 1 only when the list is already empty on entry, not when this call empties it.
    void Remove(std::uint8_t app_id);
    // Null when absent. The pointer leads into the vector, so an Add, Remove, assignment or
    // Deserialize can invalidate it.
    TestStructElement* Find(std::uint8_t app_id);
    std::uint16_t GetNumId(std::uint8_t app_id) const;
    std::uint16_t GetParentId(std::uint8_t app_id) const;
    std::uint16_t GetCoupleId(std::uint8_t app_id) const;
    std::uint8_t GetAppId(std::uint16_t num_id) const;
    bool ContainsApplication(const ApfIdentifier& application) const;

    std::uint16_t GetNextNumId() const { return next_num_id_; }
    const std::vector<TestStructElement>& GetElements() const { return elements_; }

private:
    template <class Write>
    void WriteFields(Write write) const;
    const TestStructElement* FindApp(std::uint8_t app_id) const;
    bool IsTaken(std::uint16_t num_id) const;

    std::vector<TestStructElement> elements_;
    // Add searches upward from here, skipping 0 and 0xFFFF and wrapping: after 65534 comes 1, if
    // no node holds it.
    std::uint16_t next_num_id_ = 1;
};
