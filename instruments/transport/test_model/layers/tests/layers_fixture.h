#pragma once
// The demo instrument's tree with the layer families: nodes added as a
// client adds them (zero-based positions here), what they offer, and what
// they wrote into their applications and the handler's records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tests/tree_fixture.h"

namespace layers_testing {

using Levels = std::vector<int>;

// The coupled "Configuration" of a layer not built yet, with the one-byte
// member its node reads (Framing, CdfUpi).
class ByteRecord : public DbObject {
public:
    ByteRecord(const std::string& owner, const char* member, unsigned char value)
        : DbObject(DbObjectIdentifier(owner, "Configuration"), true), value_(DbDataIdentifier(member), value) {
        AddMember(value_);
    }
    void SetDefaults() override {}
    void Set(unsigned char value) { value_.SetValue(value); }

private:
    DbData<unsigned char> value_;
};

class TmLayersTest : public tree_testing::TmTreeTest {
protected:
    // A child of that type at that zero-based position, or null.
    static TmComponent* Add(TmComponent& parent, int type, Levels levels = {}, int* result = nullptr) {
        TmLayerInfo info(type);
        if (!levels.empty()) {
            levels.resize(5, -1);
            info.SetPosition(TmPosition(levels[0], levels[1], levels[2], levels[3], levels[4]));
        }
        TmComponent* made = nullptr;
        DbAccessKey key(parent.GetDbManager());
        const int answer = parent.AddChild(info, &made);
        if (result) *result = answer;
        return answer == 0 ? made : nullptr;
    }
    // The optical interface with a line of that type.
    TmComponent& OpticalLine(int type) {
        TmComponent* optical = AddInterface(6);
        EXPECT_NE(optical, nullptr);
        TmComponent* line = Add(*optical, type);
        EXPECT_NE(line, nullptr);
        return *line;
    }
    TmComponent& BncChild(int type) {
        TmComponent* bnc = AddInterface(4);
        EXPECT_NE(bnc, nullptr);
        TmComponent* child = Add(*bnc, type);
        EXPECT_NE(child, nullptr);
        return *child;
    }
    // Type -> free positions, as "type:(l1,l2)" texts in order.
    static std::vector<std::string> Offers(TmComponent& node) {
        std::list<TmChildLayerAvailability> available;
        node.GetAvailableChildren(available, 2);
        std::vector<std::string> out;
        for (const auto& a : available) {
            std::string text = std::to_string(a.GetNodeType()) + ":";
            for (const TmPosition& p : a.GetAvailablePositions()) {
                text += "(";
                for (int level = 1; level <= 3 && p.GetLevel(level) != -1; ++level)
                    text += (level > 1 ? "," : "") + std::to_string(p.GetLevel(level));
                text += ")";
            }
            out.push_back(text);
        }
        return out;
    }
    // The free positions of one type, "-" when the type is not offered.
    static std::string OfferOf(TmComponent& node, int type) {
        const std::string head = std::to_string(type) + ":";
        for (const std::string& offer : Offers(node))
            if (offer.rfind(head, 0) == 0) return offer.substr(head.size());
        return "-";
    }
    static std::vector<int> OfferedTypes(TmComponent& node) {
        std::list<TmChildLayerAvailability> available;
        node.GetAvailableChildren(available, 2);
        std::vector<int> types;
        for (const auto& a : available) types.push_back(a.GetNodeType());
        return types;
    }
    // The application's coupled configuration with that member; it lives
    // as long as the process, past the application.
    ByteRecord& GiveRecord(const std::string& app, const char* member, unsigned char value) const {
        static std::vector<std::unique_ptr<ByteRecord>> records;
        records.push_back(std::make_unique<ByteRecord>(app, member, value));
        App(app).AddCoupledObject(records.back().get());
        return *records.back();
    }
    DbAppParamBase& Param(const std::string& app) const { return *App(app).GetAppParam(); }
    int Level1(const std::string& app) const { return Param(app).GetPosition()[0]; }
    // The receive data path of the node.
    static std::string RxPath(const TmComponent& node) { return *node.GetLayerInfo().GetDataPath(0, 1); }
    static std::string ElementOf(TmComponent& node) { return node.GetElementName(0, false).GetText(); }
    // Everything the node placed is back as it was.
    void ExpectReleased(const std::vector<std::string>& apps) const {
        for (const std::string& name : apps) {
            EXPECT_EQ(Entry(name), nullptr) << name;
            EXPECT_EQ(Param(name).GetOwner(), nullptr) << name;
            EXPECT_FALSE(Param(name).GetReserved()) << name;
            EXPECT_EQ(App(name).GetDescription(), "INVALID") << name;
        }
    }
    int LeafBranch(int number, bool first = true) const {
        DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
        first ? leaves.StoreFirstMap("probe") : leaves.StoreSecondMap("probe");
        const auto map = *leaves.FindStoredMap("probe");
        leaves.RemoveStoredMaps("probe");
        return map.count(number) ? 1 : 0;
    }
    std::string LeafBranchName(int number) const {
        DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
        leaves.StoreFirstMap("probe");
        const auto map = *leaves.FindStoredMap("probe");
        leaves.RemoveStoredMaps("probe");
        return map.count(number) ? map.at(number) : "";
    }
    bool Mountable() const { return handler->GetTchAppParam()->GetMountable(); }
};

}  // namespace layers_testing
