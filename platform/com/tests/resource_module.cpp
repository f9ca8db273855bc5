// A loadable module with resources of its own, for the module tests.
#include "platform/com/module.h"

namespace {
const quor::com::ModuleResources resources{
    {{7, u"Seven, from the module"}},
    {{0x1234, u"Module message %1"}},
    {.file_version = "2.3.4.5", .product_name = "Resource module"}};
}

extern "C" [[gnu::visibility("default")]] HMODULE resource_module_handle() { return quor::com::this_module(); }
