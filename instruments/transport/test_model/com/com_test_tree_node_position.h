/*
 * Offers the five levels of a stored position through getters that differ only in the level number
 * they pass to one shared reader, which holds the conversion.
 */
#pragma once
// A snapshot of one position, its levels counted from 1 (-1: not used).
#include "instruments/transport/object_model/com_statistic_item.h"
#include "instruments/transport/test_model/tm_position.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"

namespace quor::transport {

inline constexpr CLSID CLSID_ComTestTreeNodePosition = "{10F53D71-9E07-4CE6-85A0-8F8E5A88380C}"_guid;

class ComTestTreeNodePosition final
    : public ComStatisticItem<ComTestTreeNodePosition, CLSID_ComTestTreeNodePosition, ITestTreeNodePosition,
                              TmPosition> {
public:
    // Takes a position in its stored form, with levels counted from 0. Numbers that come from a
    // client must go through PositionIntoTree first, or they read back one too high.
    void SetPosition(const TmPosition& position) { SetRecord(position); }

    HRESULT get_FirstLevelNumber(LONG* level) override { return Level(level, 1); }
    HRESULT get_SecondLevelNumber(LONG* level) override { return Level(level, 2); }
    HRESULT get_ThirdLevelNumber(LONG* level) override { return Level(level, 3); }
    HRESULT get_FourthLevelNumber(LONG* level) override { return Level(level, 4); }
    HRESULT get_FifthLevelNumber(LONG* level) override { return Level(level, 5); }

private:
    // The level number runs from 1 to 5, unlike the array from GetLevels, which is indexed from 0.
    HRESULT Level(LONG* out, int level);
};

}  // namespace quor::transport
