/*
 * Tests the contract macros by failing each one and looking at the exception. DBC_CHECK and
 * DBC_CHECK_HRESULT throw an ECOMError with the HRESULT, while DBC_PRECONDITION throws a
 * CPreConditionFailure, which belongs to the other family of exceptions.
 */
#include "ErrorHandling/Common/contract.h"

#include <gtest/gtest.h>

using namespace QuorError;

namespace {

HRESULT Returns(HRESULT result) { return result; }

}  // namespace

TEST(ContractCheck, FailedConditionThrowsTheHresult) {
    const void* pVal = nullptr;
    try {
        DBC_CHECK(pVal != NULL, E_POINTER);
        // Reached only if the macro did not throw; FAIL records the failure and returns from the
        // test.
        FAIL() << "no exception";
    } catch (const ECOMError& e) {
        EXPECT_EQ(e.GetHResult(), E_POINTER);
        EXPECT_STREQ(e.what(), "Invalid pointer");
        EXPECT_TRUE(IsBaseException(&e));
    }
}

TEST(ContractCheck, CallFormFailsOnNegativeResultsOnly) {
    EXPECT_NO_THROW(DBC_CHECK_HRESULT(Returns(S_OK)));
    EXPECT_NO_THROW(DBC_CHECK_HRESULT(Returns(S_FALSE)));
    // The macro is also an expression: S_FALSE is positive, so it counts as success and comes back
    // unchanged.
    EXPECT_EQ(DBC_CHECK_HRESULT(Returns(S_FALSE)), S_FALSE);
    try {
        DBC_CHECK_HRESULT(Returns(E_NOINTERFACE));
        FAIL() << "no exception";
    } catch (const ECOMError& e) {
        EXPECT_EQ(e.GetHResult(), E_NOINTERFACE);
    }
}

TEST(ContractCheck, PreconditionThrowsTheSentence) {
    const void* platform = nullptr;
    try {
        DBC_PRECONDITION(platform != nullptr, "The resource provider has no platform object.", S_OK);
        FAIL() << "no exception";
    } catch (const CPreConditionFailure& e) {
        EXPECT_STREQ(e.what(), "The resource provider has no platform object.");
        EXPECT_TRUE(IsDBCException(&e));
        EXPECT_FALSE(IsBaseException(&e));
    }
    EXPECT_NO_THROW(DBC_PRECONDITION(true, "never", S_OK));
}
