#pragma once
// The option text of the PMD analyser's initialisation, and the
// engineering access code it may carry.
#include <string>

#include "outside/module_kx47/module_kx47.h"
#include "platform/com/automation_types.h"

namespace Quellis {

// What the option text of Initialize selects.
struct InitOptions {
    CLSID controller;
    bool useCalibration;
    bool engineering;
};
inline constexpr CLSID CLSID_ModuleKx47 = ModuleKx47::CLSID_ModuleController;
inline constexpr CLSID CLSID_ModuleKx47Simulation = ModuleKx47::CLSID_ModuleControllerSimulation;
// Each word counts anywhere in the text, in its own letter case.
InitOptions ParseOptions(const std::string& options, const std::string& access_code);
// The engineering access code: a machine setting, with its default.
std::string EngineeringAccessCode();
// The text of a BSTR in the ANSI code page (null is empty).
std::string AnsiText(BSTR text);

}  // namespace Quellis
