#include <gtest/gtest.h>

#include <cstddef>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "MemcpyBaseline.h"

using m4tr::bench::FigureText;
using m4tr::bench::MemcpyBaseline;

namespace
{
constexpr size_t kSmall = size_t{1024} * 1024 * 4; // 1024² floats
constexpr size_t kLarge = size_t{4096} * 4096 * 4; // 4096² floats

// A copy timer whose copies take a nanosecond per byte times a factor that
// cycles through kFactors (best 1), counting its copies of each size; it
// gives the best of the copies asked for.
struct FakeTimer
{
    static constexpr double kFactors[] = {3.0, 1.0, 2.0, 5.0, 4.0};
    std::map<size_t, int> Copies;

    MemcpyBaseline::Timer Get()
    {
        return [this](size_t bytes, int copies)
        {
            double best = 0.0;
            for (int i = 0; i < copies; ++i)
            {
                const double seconds = static_cast<double>(bytes) * 1e-9 * kFactors[Copies[bytes]++ % 5];
                if (i == 0 || seconds < best)
                    best = seconds;
            }
            return best;
        };
    }
};

double Best(size_t bytes)
{
    return static_cast<double>(bytes) * 1e-9;
}

// Each size keeps the best copy of its own bytes, whichever order the sizes
// are asked for or offered in.
TEST(MemcpyBaseline, EachSizePairsWithItsOwnCopies)
{
    struct Case
    {
        const char* Name;
        std::vector<size_t> Offers; // copies a copy row timed, Best(bytes) each
        std::vector<size_t> Asks;   // sizes asked for, in order
    };
    const Case cases[] = {
        {"first use, large then small", {}, {kLarge, kSmall, kLarge}},
        {"first use, small then large", {}, {kSmall, kLarge, kSmall}},
        {"small offered last", {kLarge, kSmall}, {kLarge, kSmall}},
        {"large offered, small measured", {kLarge}, {kSmall, kLarge}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FakeTimer timer;
        MemcpyBaseline baseline(timer.Get());
        for (size_t bytes : c.Offers)
            baseline.Offer(bytes, Best(bytes));
        for (size_t bytes : c.Asks)
            EXPECT_DOUBLE_EQ(baseline.Seconds(bytes), Best(bytes)) << bytes << " bytes";
    }
}

// A size is timed once, on its first use, and never when a copy row of that
// size already ran.
TEST(MemcpyBaseline, TimesASizeOnlyOnFirstUse)
{
    FakeTimer timer;
    MemcpyBaseline baseline(timer.Get());
    baseline.Offer(kSmall, Best(kSmall));
    baseline.Seconds(kSmall);
    baseline.Seconds(kLarge);
    baseline.Seconds(kLarge);
    EXPECT_EQ(timer.Copies.count(kSmall), 0u);
    EXPECT_EQ(timer.Copies[kLarge], MemcpyBaseline::kFirstUseCopies);
}

// A later copy counts only when it is faster; a copy timed at zero (under
// the clock's resolution) does not count.
TEST(MemcpyBaseline, KeepsTheFastestCopy)
{
    FakeTimer timer;
    MemcpyBaseline baseline(timer.Get());
    baseline.Offer(kLarge, 0.020);
    baseline.Offer(kLarge, 0.030);
    baseline.Offer(kLarge, 0.0);
    EXPECT_DOUBLE_EQ(baseline.Seconds(kLarge), 0.020);
    baseline.Offer(kLarge, 0.015);
    EXPECT_DOUBLE_EQ(baseline.Seconds(kLarge), 0.015);
    EXPECT_TRUE(timer.Copies.empty());
}

// Figures keep three significant digits however far below 1 they fall (a
// ratio of 0.0012 printed with two decimals read 0.00), and print no
// exponent; no figure gives a dash.
TEST(FigureText, KeepsThreeSignificantDigits)
{
    const std::pair<double, const char*> cases[] = {
        {0.0012345, "0.00123"}, {0.045678, "0.0457"}, {0.5, "0.500"},    {1.0, "1.00"},
        {26.9702, "27.0"},      {370.931, "371"},     {6553.18, "6553"}, {0.0, "-"},
        {-2.0, "-"},            {std::nan(""), "-"},  {std::numeric_limits<double>::infinity(), "-"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FigureText(value), text) << value;
}
} // namespace
