// A host that includes a standard header before the library.
#include <string>
#include "quorvex.h"
int main() { return std::wstring(L"x").size() == 1 ? 0 : 1; }
