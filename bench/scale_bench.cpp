// CScale::ToScreen(double) against the same expression written inline.
#include "harness.h"
#include "quorvex_scale.h"

#include <vector>

namespace {

const int kValues = 1000000;
const int kPasses = 10;

}  // namespace

int main()
{
    CScale s;
    s.m_dMin = -250.0;
    s.m_dMax = 750.0;
    s.m_llMin = 0;
    s.m_llMax = 1;
    s.m_nScreenMin = 20;
    s.m_nScreenMax = 1900;
    std::vector<double> values(kValues);
    for (int i = 0; i < kValues; ++i)
        values[i] = -300.0 + i * 0.0011;

    qbench::Table table("CScale::ToScreen(double)");
    double library = qbench::Median([&] {
        int sum = 0;
        for (int pass = 0; pass < kPasses; ++pass)
            for (double v : values)
                sum += s.ToScreen(v);
        qbench::Consume(sum);
    }, 5);
    double peer = qbench::Median([&] {
        int sum = 0;
        for (int pass = 0; pass < kPasses; ++pass)
            for (double v : values)
                sum += s.m_nScreenMin
                       + static_cast<int>(static_cast<double>(s.m_nScreenMax - s.m_nScreenMin)
                                          * (v - s.m_dMin) / (s.m_dMax - s.m_dMin));
        qbench::Consume(sum);
    }, 5);
    table.Row("ToScreen x 10,000,000", library, "inline expression", peer, 1.2);
    return 0;
}
