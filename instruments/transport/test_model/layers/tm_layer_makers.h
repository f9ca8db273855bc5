#pragma once
// The layer families' entries in the interfaces' maker table: every node
// type of a family's rows made as that family's node with its row.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "instruments/transport/test_model/tm_child_makers.h"

void TmAddLayerMakers(std::map<int, TmChildMaker>& makers);

// Every application a layer node may place, for what a restore must be
// able to put back: the fixed names, the numbered pairs, the patterns.
std::vector<std::string> TmLayerApplicationNames();
