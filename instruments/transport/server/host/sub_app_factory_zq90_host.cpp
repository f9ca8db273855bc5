/*
 * Builds the units from the table and lists their names. Both go through one walk, so the listed
 * order matches the creation order.
 */
#include "instruments/transport/server/host/sub_app_factory_zq90_host.h"

#include "instruments/transport/runtime/application_identifiers.h"
#include "instruments/transport/server/host/sub_app_makers_zq90.h"
#include "instruments/transport/server/host/sub_app_rows_zq90.h"

namespace {

// Index 0 keeps the bare name: "X" over 0 to 2 gives X, X_1, X_2.
std::string NameAt(const SubAppRow& row, unsigned index) {
    return index == 0 ? std::string(row.name) : std::string(row.name) + "_" + std::to_string(index);
}

// Every unit of the table, in order, as (row, name).
template <class Visit>
void ForEachUnit(Visit visit) {
    const auto rows = SubAppRowsZq90();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SubAppRow& row = rows[i];
        // Taking the partner advances i, so it is not visited again as a row, and it follows the
        // first row's range: A paired with B over 0 to 1 gives A, B, A_1, B_1.
        const SubAppRow* partner = row.paired_with_next ? &rows[++i] : nullptr;
        for (unsigned index = row.first; index <= row.last; ++index) {
            visit(row, NameAt(row, index));
            if (partner) visit(*partner, NameAt(*partner, index));
        }
    }
}

}  // namespace

void SubAppFactoryZq90Host::CreateSubApplications() {
    ForEachUnit([this](const SubAppRow& row, const std::string& name) {
        const ApfIdentifier& identifier = GlobalApplicationIdentifier(ApplicationNumber(name));
        // The group is looked up among the units already added, so its row must stand before its
        // members' rows.
        ApfSubApplication* group = *row.group ? Find(ApfIdentifier(row.group, 0)) : nullptr;
        ApfSubApplication* unit = MakeSubAppZq90(row.class_name, identifier, group);
        if (*row.description) unit->SetDescription(row.description);
        Add(unit);
    });
}

std::vector<std::string> SubAppFactoryZq90Host::CreationOrder() {
    std::vector<std::string> names;
    ForEachUnit([&names](const SubAppRow&, const std::string& name) { names.push_back(name); });
    return names;
}
