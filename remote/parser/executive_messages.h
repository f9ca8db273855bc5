#pragma once
// The executive's own HRESULTs (the block 0xC004xxxx of the interface
// facility) and the texts of its message table. For the standard SCPI errors
// the low word is the magnitude of the SCPI error number (0xC0040071 is
// -113 "Undefined header").
//
// The module that carries the executive registers the table once, at
// namespace scope in its own source:
//
//     static const quor::com::ModuleResources messages = quor::remote::ExecutiveMessageResources();
//
// Each text ends with "%0", so FormatMessage adds no line end to it.
#include <cstddef>
#include <utility>

#include "platform/com/hresult.h"
#include "platform/com/module.h"

namespace quor::remote {

inline constexpr HRESULT KV_E_SUBSYSTEM_NOT_INITIALIZED = hr(0xC0040001);
inline constexpr HRESULT KV_E_INVALID_SEPARATOR = hr(0xC0040067);
inline constexpr HRESULT KV_E_DATA_TYPE = hr(0xC0040068);
inline constexpr HRESULT KV_E_PARAMETER_NOT_ALLOWED = hr(0xC004006C);
inline constexpr HRESULT KV_E_MISSING_PARAMETER = hr(0xC004006D);
inline constexpr HRESULT KV_E_COMMAND_HEADER = hr(0xC004006E);
inline constexpr HRESULT KV_E_UNDEFINED_HEADER = hr(0xC0040071);
inline constexpr HRESULT KV_E_HEADER_SUFFIX_OUT_OF_RANGE = hr(0xC0040072);
inline constexpr HRESULT KV_E_HEADER_SUFFIX_NOT_ALLOWED = hr(0xC0040073);
inline constexpr HRESULT KV_E_NUMERIC_DATA = hr(0xC0040078);
inline constexpr HRESULT KV_E_INVALID_CHARACTER_FOR_TYPE = hr(0xC0040079);
inline constexpr HRESULT KV_E_INVALID_UNIT_SUFFIX = hr(0xC0040083);
inline constexpr HRESULT KV_E_INVALID_CHARACTER_DATA = hr(0xC004008D);
inline constexpr HRESULT KV_E_INVALID_BLOCK_DATA = hr(0xC00400A1);
inline constexpr HRESULT KV_E_MISSING_BLOCK_DATA = hr(0xC00400A9);
inline constexpr HRESULT KV_E_ILLEGAL_PARAMETER_VALUE = hr(0xC00400E0);
inline constexpr HRESULT KV_E_CANNOT_OPEN_PORT = hr(0xC0040141);
inline constexpr HRESULT KV_E_COMMON_HEADER_LEVELS = hr(0xC0041001);
inline constexpr HRESULT KV_E_COMMAND_NOT_IN_TREE = hr(0xC0041002);
inline constexpr HRESULT KV_E_NO_QUERY_FORM = hr(0xC0041003);
inline constexpr HRESULT KV_E_NO_COMMAND_FORM = hr(0xC0041004);
inline constexpr HRESULT KV_E_NO_COMMAND_TREE = hr(0xC0041005);
inline constexpr HRESULT KV_E_DISPATCH_ID_NOT_FOUND = hr(0xC0041006);
inline constexpr HRESULT KV_E_UNKNOWN_COMMAND_TYPE = hr(0xC0041007);
inline constexpr HRESULT KV_E_LOCAL_PROPERTY_NOT_FOUND = hr(0xC0041008);
inline constexpr HRESULT KV_E_CUSTOM_PROPERTY = hr(0xC0041009);
inline constexpr HRESULT KV_E_INTERRUPTED_QUERY = hr(0xC004100A);
inline constexpr HRESULT KV_E_UNTERMINATED_QUERY = hr(0xC004100B);
inline constexpr HRESULT KV_E_QUERY_AFTER_INDEFINITE = hr(0xC004100D);
inline constexpr HRESULT KV_E_GET_IN_PROGRAM_MESSAGE = hr(0xC004100E);
inline constexpr HRESULT KV_E_TRIGGER_IGNORED = hr(0xC004100F);
inline constexpr HRESULT KV_E_PARAMETER_OUT_OF_RANGE = hr(0xC0041010);
inline constexpr HRESULT KV_E_CANNOT_CHANGE_TIME = hr(0xC0041011);
inline constexpr HRESULT KV_E_TOO_MANY_DIGITS = hr(0xC0041012);
inline constexpr HRESULT KV_E_EXPONENT_TOO_LARGE = hr(0xC0041013);
inline constexpr HRESULT KV_E_INVALID_EXPRESSION = hr(0xC0041014);
inline constexpr HRESULT KV_E_COMMAND_TIMEOUT = hr(0xC0041016);
inline constexpr HRESULT KV_E_ERROR_QUEUE_FULL = hr(0xC0041017);
inline constexpr HRESULT KV_E_END_OF_MESSAGE_ACK = hr(0xC0041018);
inline constexpr HRESULT KV_E_QUERY_DETECTED = hr(0xC0041019);
// The COM access's refusal of a second controller while another is in
// charge: a system code, since it never enters the error queue; its error
// information names the controller in charge.
inline constexpr HRESULT kOtherControllerInCharge = HRESULT_FROM_WIN32(ERROR_BUSY);

inline constexpr quor::com::MessageEntry kExecutiveMessages[] = {
    {KV_E_SUBSYSTEM_NOT_INITIALIZED, u"Subsystem not initialized%0"},
    {KV_E_INVALID_SEPARATOR, u"Invalid separator%0"},
    {KV_E_DATA_TYPE, u"Data type error%0"},
    {KV_E_PARAMETER_NOT_ALLOWED, u"Parameter not allowed%0"},
    {KV_E_MISSING_PARAMETER, u"Missing parameter%0"},
    {KV_E_COMMAND_HEADER, u"Command header error%0"},
    {KV_E_UNDEFINED_HEADER, u"Undefined header%0"},
    {KV_E_HEADER_SUFFIX_OUT_OF_RANGE, u"Header suffix out of range%0"},
    {KV_E_HEADER_SUFFIX_NOT_ALLOWED, u"Header suffix not allowed%0"},
    {KV_E_NUMERIC_DATA, u"Numeric data error%0"},
    {KV_E_INVALID_CHARACTER_FOR_TYPE, u"An invalid character for the data type being parsed was encountered%0"},
    {KV_E_INVALID_UNIT_SUFFIX, u"Invalid unit suffix%0"},
    {KV_E_INVALID_CHARACTER_DATA, u"Invalid character data%0"},
    {KV_E_INVALID_BLOCK_DATA, u"Invalid block data%0"},
    {KV_E_MISSING_BLOCK_DATA, u"Missing block data%0"},
    {KV_E_ILLEGAL_PARAMETER_VALUE, u"Illegal parameter value%0"},
    {KV_E_CANNOT_OPEN_PORT, u"Cannot open communication port%0"},
    {hr(0xC004016B), u"Input buffer overrun%0"},
    {KV_E_COMMON_HEADER_LEVELS, u"The common header can't had more than one level.%0"},
    {KV_E_COMMAND_NOT_IN_TREE, u"The command number %1!d! can't be find in tree file.%0"},
    {KV_E_NO_QUERY_FORM, u"The command not support the query form.%0"},
    {KV_E_NO_COMMAND_FORM, u"The command not support the command form.%0"},
    {KV_E_NO_COMMAND_TREE, u"The command tree file can't be found: the header %1 is unknown.%0"},
    {KV_E_DISPATCH_ID_NOT_FOUND, u"The dispatch id can't be found.%0"},
    {KV_E_UNKNOWN_COMMAND_TYPE, u"The command type is unknown.%0"},
    {KV_E_LOCAL_PROPERTY_NOT_FOUND, u"The local property with the ID %1!d! is not found.%0"},
    {KV_E_CUSTOM_PROPERTY, u"Custom property are not allowed in the command tree.%0"},
    {KV_E_INTERRUPTED_QUERY, u"Interrupted query error occured.%0"},
    {KV_E_UNTERMINATED_QUERY, u"Unterminated query error occured.%0"},
    {KV_E_QUERY_AFTER_INDEFINITE, u"Unterminated query error after indefinite response.%0"},
    {KV_E_GET_IN_PROGRAM_MESSAGE, u"A get was received within a program message.%0"},
    {KV_E_TRIGGER_IGNORED, u"Triggering signal was received and ignored.%0"},
    {KV_E_PARAMETER_OUT_OF_RANGE, u"Parameter out of range.%0"},
    {KV_E_CANNOT_CHANGE_TIME, u"Cannot change date or time system.%0"},
    {KV_E_TOO_MANY_DIGITS, u"A decimal numeric data element contained more than 255 digits.%0"},
    {KV_E_EXPONENT_TOO_LARGE, u"The magnitude of the exponent was larger than 32000.%0"},
    {KV_E_INVALID_EXPRESSION, u"Invalid expression data%0"},
    {KV_E_COMMAND_TIMEOUT, u"A timeout occurs in the execution of the command%0"},
    {KV_E_ERROR_QUEUE_FULL, u"The error queue is full%0"},
    {KV_E_END_OF_MESSAGE_ACK, u"The 'acknowledgement' for the reception of the 'End Of Message' has failed%0"},
    {KV_E_QUERY_DETECTED, u"The 'QueryDetected' invoke has failed%0"},
};

namespace detail {
template <std::size_t... I>
quor::com::ModuleResources executive_message_resources(std::index_sequence<I...>) {
    return quor::com::ModuleResources({}, {kExecutiveMessages[I]...});
}
}  // namespace detail

// The executive's message table as the resources of the module whose object
// receives the result (only guaranteed elision is used: the object is built
// in place).
inline quor::com::ModuleResources ExecutiveMessageResources() {
    return detail::executive_message_resources(std::make_index_sequence<std::size(kExecutiveMessages)>{});
}

}  // namespace quor::remote
