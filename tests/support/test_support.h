// Shared helpers of the test programs: everything of host_support.h, and
// HRESULT assertions that print codes in hex.
#ifndef QUORVEX_TEST_SUPPORT_H
#define QUORVEX_TEST_SUPPORT_H

#include "host_support.h"

#include <gtest/gtest.h>

namespace qtest {

// A value that no call under test writes: result places start with it.
const unsigned long kPoison = 0xDEADBEEF;

::testing::AssertionResult HrEqual(const char* expectedExpr, const char* actualExpr, HRESULT expected,
                                   HRESULT actual);

}  // namespace qtest

#define EXPECT_HR(expected, actual) EXPECT_PRED_FORMAT2(::qtest::HrEqual, expected, actual)
#define ASSERT_HR(expected, actual) ASSERT_PRED_FORMAT2(::qtest::HrEqual, expected, actual)

#endif
