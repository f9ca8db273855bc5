/*
 * Builds the tables that describe the members of two interfaces by number and name. Each
 * specialization fills a local static on its first call and returns the same object from then on,
 * so callers may keep the reference. The numbers are separate from the positions in the interface,
 * so changing one does not change the other.
 */
#include "outside/drummel/drummel_lib.h"

using namespace DrummelLib;

// Here each number is the member's position less 2: SelfTest stands at position 10 and is number
// 8. The unused positions 6 to 9 therefore leave 4 to 7 free.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvRemoteServer>() {
    static const DispatchTable table{
        prop_get(1, "CommandTreeFile", &IKvRemoteServer::get_CommandTreeFile),
        prop_get(2, "Identification", &IKvRemoteServer::get_Identification),
        prop_get(3, "Options", &IKvRemoteServer::get_Options),
        method(8, "SelfTest", &IKvRemoteServer::SelfTest),
        method(9, "Reset", &IKvRemoteServer::Reset),
        method_with_outs(10, "PopPendingError", &IKvRemoteServer::PopPendingError),
    };
    return table;
}

// A property's getter and setter share one number and name, as both halves of Enable1 do with 6.
// Numbers thus fall behind positions from there on.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IKvScpiModel>() {
    static const DispatchTable table{
        method(1, "Reset", &IKvScpiModel::Reset),
        method(2, "Clear", &IKvScpiModel::Clear),
        method(3, "ClearEnables", &IKvScpiModel::ClearEnables),
        prop_get(4, "Condition1", &IKvScpiModel::get_Condition1),
        method(5, "ReadEvent1", &IKvScpiModel::ReadEvent1),
        prop_get(6, "Enable1", &IKvScpiModel::get_Enable1),
        prop_put(6, "Enable1", &IKvScpiModel::put_Enable1),
        prop_get(7, "PositiveTransition1", &IKvScpiModel::get_PositiveTransition1),
        prop_put(7, "PositiveTransition1", &IKvScpiModel::put_PositiveTransition1),
        prop_get(8, "NegativeTransition1", &IKvScpiModel::get_NegativeTransition1),
        prop_put(8, "NegativeTransition1", &IKvScpiModel::put_NegativeTransition1),
        prop_get(9, "Condition2", &IKvScpiModel::get_Condition2),
        method(10, "ReadEvent2", &IKvScpiModel::ReadEvent2),
        prop_get(11, "Enable2", &IKvScpiModel::get_Enable2),
        prop_put(11, "Enable2", &IKvScpiModel::put_Enable2),
        prop_get(12, "PositiveTransition2", &IKvScpiModel::get_PositiveTransition2),
        prop_put(12, "PositiveTransition2", &IKvScpiModel::put_PositiveTransition2),
        prop_get(13, "NegativeTransition2", &IKvScpiModel::get_NegativeTransition2),
        prop_put(13, "NegativeTransition2", &IKvScpiModel::put_NegativeTransition2),
    };
    return table;
}
