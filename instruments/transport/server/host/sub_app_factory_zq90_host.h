#pragma once
// The transport module's sub-applications: the 162 units of its table,
// created in the table's order, each under its application identifier.
#include <string>
#include <vector>

#include "instruments/transport/application/apf_sub_app_factory.h"

class SubAppFactoryZq90Host : public ApfSubAppFactory {
public:
    using ApfSubAppFactory::ApfSubAppFactory;

    void CreateSubApplications() override;

    // The identifier names of the table in the order of creation.
    static std::vector<std::string> CreationOrder();
};
