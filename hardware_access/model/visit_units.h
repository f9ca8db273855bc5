#pragma once
// Every unit of the tree in tree order: card by card in ascending card
// number, then link by link and unit by unit, each by index.
#include "hardware_access/model/ha_system.h"

template <class Visit>
void VisitUnits(const CHaSystem& system, Visit visit) {
    for (ULONG c = 0; c < system.GetCardCount(); ++c) {
        const CHaCard* card = system.GetCardByIndex(c);
        for (ULONG l = 0; l < card->GetLinkCount(); ++l) {
            const CHaLink* link = card->GetLinkByIndex(l);
            for (ULONG u = 0; u < link->GetUnitCount(); ++u) visit(*link->GetUnitByIndex(u));
        }
    }
}
