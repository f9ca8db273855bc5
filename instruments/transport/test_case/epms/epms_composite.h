#pragma once
// The error performance part of a receive layer's description: the records
// of its layer kind's standards (EpmsFactory) from CreateDbObjects on, and
// their controllers and COM objects (EpmsInterfacesFactory) from
// CreateComObjects or CreateControllers, whichever comes first.
#include <memory>
#include <string>

#include "instruments/transport/layers/common/layer_part.h"
#include "instruments/transport/test_case/epms/epms_coverage.h"
#include "instruments/transport/test_case/epms/epms_factory.h"
#include "instruments/transport/test_case/epms/epms_interfaces_factory.h"

class EpmsComposite : public LayerComposite {
public:
    EpmsComposite(int layerKind, std::string owner, DbManager& manager, std::string layerPrefix);
    ~EpmsComposite() override;

    const std::vector<DbBaseStatistic*>& GetDbObjects() const override { return records_.GetDbObjects(); }
    void CreateComObjects(const LayerComContext& layer) override;
    void DestroyComObjects() override { interfaces_.reset(); }
    void CreateControllers(const LayerComContext& layer) override;
    void DestroyControllers() override;
    void Attach(TestCaseHandler* handler) override;
    void Detach() override;
    void Register(const std::string& mountPath) override;
    void Unregister(const std::string& mountPath) override;

    EpmsFactory& GetRecords() { return records_; }
    // Null before CreateComObjects and CreateControllers.
    EpmsInterfacesFactory* GetInterfaces() const { return interfaces_.get(); }

private:
    std::unique_ptr<EpmsInterfacesFactory> MakeInterfaces(const LayerComContext& layer);

    int kind_;
    EpmsFactory records_;
    std::unique_ptr<EpmsInterfacesFactory> interfaces_;
};

// The part of a layer of kind `Kind` (a row of kEpmsLayerKinds), its
// records named `Prefix` + "EpmsStatistic".
template <int Kind, const char* Prefix>
std::unique_ptr<LayerComposite> MakeEpmsComposite(const std::string& owner, DbManager& manager) {
    static_assert(Kind >= 0 && Kind < static_cast<int>(kEpmsLayerKinds.size()), "no such layer kind");
    return std::make_unique<EpmsComposite>(Kind, owner, manager, Prefix);
}
