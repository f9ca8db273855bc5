/*
 * Ties the COM objects and controllers of a layer to the records they work on. The records exist
 * from construction to destruction; interfaces_ comes and goes in between, and while it is null
 * the attach, detach, register and unregister calls do nothing.
 */
#include "instruments/transport/test_case/epms/epms_composite.h"

// at() throws for a kind outside the table before a record is made, which is why MakeInterfaces
// can index the table unchecked.
EpmsComposite::EpmsComposite(int layerKind, std::string owner, DbManager& manager, std::string layerPrefix)
    : kind_(layerKind), records_(std::move(owner), kEpmsLayerKinds.at(layerKind).standards, manager,
                                 std::move(layerPrefix)) {}

// The COM objects and controllers go before the records they are bound to.
EpmsComposite::~EpmsComposite() { interfaces_.reset(); }

// A kind that does not use the configuration or the second receiver gets null or 0, even when the
// layer supplies one.
std::unique_ptr<EpmsInterfacesFactory> EpmsComposite::MakeInterfaces(const LayerComContext& layer) {
    const EpmsLayerKind& kind = kEpmsLayerKinds[kind_];
    return std::make_unique<EpmsInterfacesFactory>(kind_, &records_, layer.interfaces, layer.parameters,
                                                   kind.configuration ? layer.configuration : nullptr,
                                                   kind.second_receiver ? layer.second_receiver : 0);
}

void EpmsComposite::CreateComObjects(const LayerComContext& layer) {
    // Replaces a factory already there together with its controllers, so controllers are created
    // after this call.
    interfaces_ = MakeInterfaces(layer);
    interfaces_->CreateComObjects();
}

void EpmsComposite::CreateControllers(const LayerComContext& layer) {
    if (!interfaces_) interfaces_ = MakeInterfaces(layer);
    interfaces_->CreateControllers();
}

void EpmsComposite::DestroyControllers() {
    if (interfaces_) interfaces_->DeleteControllers();
}

void EpmsComposite::Attach(TestCaseHandler* handler) {
    if (interfaces_) interfaces_->AttachControllers(handler);
}

void EpmsComposite::Detach() {
    if (interfaces_) interfaces_->DetachControllers();
}

void EpmsComposite::Register(const std::string& mountPath) {
    if (interfaces_) interfaces_->RegisterComObjects(mountPath);
}

void EpmsComposite::Unregister(const std::string& mountPath) {
    if (interfaces_) interfaces_->UnregisterComObjects(mountPath);
}
