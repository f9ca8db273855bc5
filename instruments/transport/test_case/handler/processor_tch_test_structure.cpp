/*
 * Brings the list of active test applications into line with the structure record on each
 * notification while active. Update first takes out applications whose number the record no longer
 * names, then joins those it names that are not yet active. Joining resolves application numbers
 * through the main application's factory and links parents and partners before the handler is
 * passed on. The record, list and handler are held by reference and must outlive the processor.
 */
#include "instruments/transport/test_case/handler/processor_tch_test_structure.h"

#include <array>
#include <bitset>
#include <vector>

#include "instruments/transport/database/db_test_structure_container.h"
#include "instruments/transport/runtime/apf_identifier_list.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/test_case/db_test_structure.h"
#include "instruments/transport/test_case/handler/tch_active_test_apps.h"
#include "instruments/transport/test_case/handler/test_case_handler.h"

namespace {
// Parent and couple ids are compared with this value. Any other id, 0 included, is taken as that
// of a real element.
constexpr std::uint16_t kNoRelation = 0xFFFF;
}

ProcessorTchTestStructure::ProcessorTchTestStructure(DbTestStructure& structure, TchActiveTestApps& applications,
                                                     TestCaseHandler& handler)
    : structure_(structure), applications_(applications), handler_(handler) {
    structure_.Register(this, 0x04);
}

ProcessorTchTestStructure::~ProcessorTchTestStructure() { structure_.Unregister(this); }

void ProcessorTchTestStructure::Update(Subject*, Argument*) {
    if (!IsActive()) return;
    // Removal runs first, so the relations of departed applications are undone before new ones are
    // set. With an empty list there is nothing to remove.
    if (!applications_.Empty()) RemoveDeparted();
    JoinNew();
}

void ProcessorTchTestStructure::RemoveDeparted() {
    // The structure's application numbers, found once for the whole list.
    std::bitset<256> present;
    for (const auto& element : structure_.GetTestStructureValue().GetElements()) present.set(element.AppId);
    // The departed, in the list's order, taken first: a departure changes
    // the list.
    std::vector<ApfTestApplication*> departed;
    applications_.ForEach([&](ApfTestApplication& application) {
        const std::uint32_t number = application.GetIdentifier().GetNumber();
        // The size test must come first, because the bitset's index operator does not check its
        // range. A number such as 300 cannot be named by the set and so counts as departed.
        if (number >= present.size() || !present[number]) departed.push_back(&application);
    });
    for (ApfTestApplication* each : departed) {
        ApfTestApplication& application = *each;
        // The parent is asked for before the link to it is cleared below; afterwards it could no
        // longer be found to drop this child.
        if (ApfTestApplication* parent = application.GetParentApplication())
            parent->RemoveChildApplication(&application);
        application.ClearCoupledApplication();
        application.ClearParentApplication();
        application.LeaveTestStructure();
        RemoveActiveApplication(&application);
    }
}

void ProcessorTchTestStructure::JoinNew() {
    DbTestStructureContainer& elements = structure_.GetTestStructureValue();
    // Each application looked up once for the whole list: a parent or a
    // partner is most often an element of the list too.
    std::array<ApfTestApplication*, 256> found;
    // The array above starts with no defined values, so a slot may be read only once its bit here
    // is set. The bit also remembers a failed look-up, whose slot holds null, so it is not
    // repeated.
    std::bitset<256> looked;
    const auto find = [&](std::uint8_t app_id) {
        if (!looked[app_id]) {
            looked.set(app_id);
            found[app_id] = FindApplication(app_id);
        }
        return found[app_id];
    };
    std::uint16_t key = 0;
    for (const auto& element : elements.GetElements()) {
        // Applications already active keep the relations they joined with. The list is asked
        // afresh for each element, so a number that occurs twice in the record joins only once.
        if (applications_.Contains(element.AppId)) continue;
        ApfTestApplication* application = find(element.AppId);
        // An application that cannot be found stays out of the list, and so is tried again at the
        // next notification.
        if (!application) continue;
        const std::uint16_t parent_id = elements.GetParentId(element.AppId);
        const std::uint16_t couple_id = elements.GetCoupleId(element.AppId);
        if (parent_id != kNoRelation) {
            // The key is the parent's element id, not its application number. Children of element
            // 7 are all filed under key 7, in the order they joined.
            key = parent_id;
            // The element id is first turned into an application number, then into an application.
            // The parent need not be active itself; if it is not found, the application joins
            // without one.
            if (ApfTestApplication* parent = find(elements.GetAppId(parent_id))) {
                application->SetParentApplication(parent);
                parent->AddChildApplication(application);
            }
        }
        // The link is set on this side only. The partner gets its own when its element is joined
        // and names a couple id.
        if (couple_id != kNoRelation)
            if (ApfTestApplication* coupled = find(elements.GetAppId(couple_id)))
                application->SetCoupledApplication(coupled);
        // Relations are in place before the application joins, and it is listed only after joining
        // has returned. If joining throws, it does not appear as active.
        application->JoinTestStructure(&handler_);
        AddActiveApplication(application, key);
    }
}

// A gap at any step gives null: no main application, no factory, no identifier list, no unit, or a
// unit that is not a test application.
ApfTestApplication* ProcessorTchTestStructure::FindApplication(std::uint8_t app_id) const {
    ApfApplication* main = handler_.GetMainApp();
    ApfSubAppFactory* factory = main ? main->GetSubAppFactory() : nullptr;
    if (!factory || !factory->GetIdentifierList()) return nullptr;
    const ApfIdentifier& identifier = factory->GetIdentifierList()->GetIdentifier(app_id);
    ApfSubApplication* unit = factory->Find(identifier);
    return unit ? unit->AsTestApplication() : nullptr;
}

// Both passes change the list only through this method and its counterpart, so an override sees
// each join and departure.
void ProcessorTchTestStructure::AddActiveApplication(ApfTestApplication* application, std::uint16_t key) {
    applications_.Insert(application, key);
}

void ProcessorTchTestStructure::RemoveActiveApplication(ApfTestApplication* application) {
    applications_.Remove(application);
}
