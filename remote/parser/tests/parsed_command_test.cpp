/*
 * Exercises two steps of command execution on their own: turning an error code into a _com_error
 * with text and help data, and turning a parsed command into the flags and DISPPARAMS of an
 * IDispatch call. Errors are caught through one helper, which the argument tests also use to check
 * the code of a refusal. The commands are built directly with SetCommand and AddArgument, so
 * neither a lexer nor an instrument object takes part.
 */
#include "remote/parser/parsed_command.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "remote/parser/com_error_raise.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {
namespace {

// At namespace scope so that the message table exists before the test bodies run and outlives
// them.
const quor::com::ModuleResources kParsedCommandMessages = ExecutiveMessageResources();

std::string Description(const _com_error& error) {
    return quor::com::to_utf8(quor::com::bstr_view(static_cast<BSTR>(error.Description())));
}

// Runs the callable and hands back a copy of the _com_error it throws. When nothing is thrown the
// test is marked failed and an S_OK error is returned, so the caller's comparisons can still run.
// Exceptions of other types pass through to the test framework.
template <class Raise>
_com_error Raised(Raise&& raise) {
    try {
        raise();
    } catch (const _com_error& error) {
        return error;
    }
    ADD_FAILURE() << "nothing raised";
    return _com_error(S_OK);
}

TEST(RaiseComError, DescriptionFromTheExecutiveTableWithInserts) {
    const _com_error error = Raised([] { RaiseComError(KV_E_COMMAND_NOT_IN_TREE, 17); });
    EXPECT_EQ(error.Error(), KV_E_COMMAND_NOT_IN_TREE);
    EXPECT_EQ(Description(error), "The command number 17 can't be find in tree file.");
    EXPECT_EQ(Description(Raised([] { RaiseComError(KV_E_UNDEFINED_HEADER); })), "Undefined header");
    // 65535 is the largest WORD; the text must show it unsigned and not as -1.
    EXPECT_EQ(Description(Raised([] { RaiseComError(KV_E_LOCAL_PROPERTY_NOT_FOUND, WORD{65535}); })),
              "The local property with the ID 65535 is not found.");
}

TEST(RaiseComError, HelpFileAndContext) {
    const _com_error error = Raised([] { RaiseComErrorEx("help.hlp", 42, KV_E_MISSING_PARAMETER); });
    EXPECT_EQ(Description(error), "Missing parameter");
    EXPECT_EQ(error.HelpContext(), 42u);
    EXPECT_EQ(quor::com::to_utf8(quor::com::bstr_view(static_cast<BSTR>(error.HelpFile()))), "help.hlp");
}

TEST(RaiseComError, SystemTextsAndUnknownCodes) {
    // Only the presence of a text is checked, because its wording belongs to the system and not to
    // the executive table.
    EXPECT_NE(Description(Raised([] { RaiseComError(E_POINTER); })), "");
    const _com_error unknown = Raised([] { RaiseComError(hr(0xC004FFF0)); });
    EXPECT_EQ(unknown.Error(), hr(0xC004FFF0));
    // ErrorInfo() adds a reference to the object it returns, hence the Release below if one does
    // turn up.
    IErrorInfo* info = unknown.ErrorInfo();
    EXPECT_EQ(info, nullptr) << "a code no table knows carries no error object";
    if (info) info->Release();
}

// For the two instrument types KV_DISP_PROPERTY selects a property get for a query and a property
// put otherwise, while type_disp 1 gives a method call in both forms. The local property and
// common cases expect flags of 0.
TEST(ParsedCommand, InvokeFlagsByFormAndTypeDisp) {
    struct Case {
        ULONG type;
        ULONG type_disp;
        bool query;
        WORD flags;
        UINT named;
    };
    const Case cases[] = {
        {KV_CMD_INSTRUMENT, KV_DISP_PROPERTY, true, DISPATCH_PROPERTYGET, 0},
        {KV_CMD_INSTRUMENT, KV_DISP_PROPERTY, false, DISPATCH_PROPERTYPUT, 1},
        {KV_CMD_INSTRUMENT, 1, true, DISPATCH_METHOD, 0},
        {KV_CMD_STANDARD_INSTRUMENT, 1, false, DISPATCH_METHOD, 0},
        {KV_CMD_LOCAL_PROPERTY, KV_DISP_PROPERTY, false, 0, 0},
        {KV_CMD_COMMON, KV_DISP_PROPERTY, true, 0, 0},
    };
    for (const Case& c : cases) {
        CKvParsedCommand command;
        command.SetCommand(c.type, c.type_disp, 5, c.query, nullptr, nullptr);
        EXPECT_EQ(command.GetInvokeFlags(), c.flags) << c.type << " " << c.query;
        EXPECT_EQ(command.GetDispParams()->cNamedArgs, c.named);
        // IDispatch wants the new value of a property put passed as a named argument,
        // DISPID_PROPERTYPUT. The array is read only in that case, where the count says it has an
        // element.
        if (c.named == 1) {
            EXPECT_EQ(command.GetDispParams()->rgdispidNamedArgs[0], DISPID_PROPERTYPUT);
        }
        EXPECT_EQ(command.GetDispId(), 5);
    }
}

// DISPPARAMS lists arguments last to first, so the third one added is rgvarg[0]. There -3 becomes
// VARIANT_TRUE, as any nonzero number does, and 7 ends up in rgvarg[2] as 7.0.
TEST(ParsedCommand, ArgumentsInReverseOrderAndCoerced) {
    CKvParsedCommand command;
    command.AddArgument(CComVariant(LONG{7}), VT_R8);         // A: a token value for a double
    command.AddArgument(CComVariant(2.5), VT_BSTR);           // B: kept as it is
    command.AddArgument(CComVariant(LONG{-3}), VT_BOOL);      // C
    const DISPPARAMS* params = command.GetDispParams();
    ASSERT_EQ(params->cArgs, 3u);
    EXPECT_EQ(params->rgvarg[0].vt, VT_BOOL);
    EXPECT_EQ(params->rgvarg[0].boolVal, VARIANT_TRUE);
    EXPECT_EQ(params->rgvarg[1].vt, VT_R8) << "no coercion for VT_BSTR";
    EXPECT_EQ(params->rgvarg[2].vt, VT_R8);
    EXPECT_EQ(params->rgvarg[2].dblVal, 7.0);
}

// Three refusals with different codes: a target type that is not accepted, a text that is no
// number, and 70000, which exceeds the 32767 a VT_I2 can hold.
TEST(ParsedCommand, RefusedArguments) {
    CKvParsedCommand command;
    EXPECT_EQ(Raised([&] { command.AddArgument(CComVariant(LONG{1}), VT_DATE); }).Error(),
              KV_E_ILLEGAL_PARAMETER_VALUE);
    EXPECT_EQ(Raised([&] { command.AddArgument(CComVariant("x"), VT_I4); }).Error(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Raised([&] { command.AddArgument(CComVariant(LONG{70000}), VT_I2); }).Error(), DISP_E_OVERFLOW);
    EXPECT_EQ(command.GetArgumentCount(), 0u) << "nothing is stored on a failure";
    // Fills the command to its limit with 0 to 9. The eleventh argument would convert without
    // trouble and is refused for the count alone, leaving the ten stored ones as they were.
    for (int i = 0; i < kMaxArguments; ++i) command.AddArgument(CComVariant(LONG{i}), VT_I4);
    EXPECT_EQ(Raised([&] { command.AddArgument(CComVariant(LONG{10}), VT_I4); }).Error(),
              KV_E_PARAMETER_NOT_ALLOWED);
    EXPECT_EQ(command.GetArgumentCount(), 10u);
    EXPECT_EQ(command.GetDispParams()->rgvarg[9].lVal, 0) << "the first added is last";
}

}  // namespace
}  // namespace quor::remote
