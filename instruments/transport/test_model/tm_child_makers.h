#pragma once
// Node type -> how a child node of that class is made. The layer classes
// enter theirs; a type without a maker cannot be created yet.
#include <functional>

class TmComponent;
class TmLayerInfo;
class TmTest;

using TmChildMaker = std::function<TmComponent*(TmComponent* parent, TmTest* test, const TmLayerInfo& info)>;

// An empty maker removes the type's; the maker it replaced is answered.
TmChildMaker TmSetChildMaker(int nodeType, TmChildMaker maker);
// Null when the type has none.
TmComponent* TmMakeChild(int nodeType, TmComponent* parent, TmTest* test, const TmLayerInfo& info);
