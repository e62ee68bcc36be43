#include "test_support.h"

namespace qtest {

::testing::AssertionResult HrEqual(const char* expectedExpr, const char* actualExpr, HRESULT expected,
                                   HRESULT actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualExpr << " is " << HrText(actual) << ", expected "
                                         << expectedExpr << " (" << HrText(expected) << ")";
}

}  // namespace qtest
