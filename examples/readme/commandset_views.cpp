#include "quorvex/commandset.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

int main()
{
    // [views]
    std::wstring_view line = L"Mode=Fast;Count=3;Empty=  and what follows the view";
    CCommandSet set = quorvex::make_command_set(line.substr(0, 24));    // a view needs no terminator
    std::optional<std::wstring> mode = quorvex::value(set, L"mode");    // L"Fast"
    std::optional<std::wstring> empty = quorvex::value(set, L"Empty");  // L"": present, with the empty value
    std::optional<int> depth = quorvex::value_int(set, L"Depth");       // std::nullopt: no such entry
    int count = quorvex::value_int(set, L"count").value_or(1);          // 3
    // [views]
    std::printf("mode=%ls empty=%d depth=%d count=%d\n", mode.value_or(L"?").c_str(), empty.has_value(),
                depth.has_value(), count);
    return mode == L"Fast" && empty == L"" && !depth && count == 3 ? 0 : 1;
}
