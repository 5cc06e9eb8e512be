/*
 * Compares cross-correlation with results worked out by hand, on both routine tables, and then
 * checks how the factory refuses bad input and that process does not allocate. For inputs of L0
 * and L1 samples, process writes L0 + L1 - 1 values, from lag -(L1 - 1) up to L0 - 1. An object is
 * created for a maximum length; the actual lengths come with each call.
 */
#include "dsp/basics/CtvnfCcf_If.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_correlation_test
{
using namespace sonivo::test::dsp;

namespace
{
class DspCrossCorrelation : public ::testing::TestWithParam<Backend>
{
protected:
    // As a member, it installs the table before the test body runs and restores the accelerated
    // one after it.
    BackendScope scope { GetParam() };
};

INSTANTIATE_TEST_SUITE_P (Backends, DspCrossCorrelation,
                          ::testing::Values (Backend::generic, Backend::accelerated),
                          [] (const auto& info) { return info.param == Backend::generic ? "generic" : "accelerated"; });
} // namespace

TEST_P (DspCrossCorrelation, TinyInputsGiveEveryLag)
{
    struct Case
    {
        const char* name;
        std::vector<float> x, y, expected;
        bool normalise;
    };
    // Lag 0 lies at index L1 - 1. With y three long, the peak 1 · 1 + 2 · 2 = 5 at index 4
    // therefore means lag 2. In the normalised case, lag 0 gives 4 / (4 · 4/3) = 0.75.
    const Case cases[] = {
        { "x against a single one", { 1, 2, 3 }, { 1 }, { 1, 2, 3 }, false },
        { "lag -1 only", { 1, 0 }, { 0, 1 }, { 1, 0, 0 }, false },
        { "shifted copy peaks at its lag", { 0, 0, 1, 2, 0 }, { 1, 2, 0 }, { 0, 0, 0, 2, 5, 2, 0 }, false },
        // Alternating ±1 against itself: sum 4 over K = 4 times σ² = 4/3.
        { "normalised", { 1, -1, 1, -1 }, { 1, -1, 1, -1 }, { -0.1875f, 0.375f, -0.5625f, 0.75f, -0.5625f, 0.375f, -0.1875f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CtvnfCcf_If* ccf = nullptr;
        ASSERT_EQ (CtvnfCcf_If::CreateInstance (ccf, 8, c.normalise), 0);
        const int32_t lengths[2] = { static_cast<int32_t> (c.x.size()), static_cast<int32_t> (c.y.size()) };
        // Two spare values of 42 follow the expected ones, so a write past the end is noticed.
        std::vector<float> out (c.expected.size() + 2, 42.0f);
        ccf->process (out.data(), c.x.data(), c.y.data(), lengths);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1e-5f) << i;
        EXPECT_EQ (out[c.expected.size()], 42.0f) << "nothing past L0 + L1 - 1";
        ccf->process (nullptr, c.x.data(), c.y.data(), lengths); // a null output is allowed
        EXPECT_EQ (CtvnfCcf_If::DestroyInstance (ccf), 0);
        EXPECT_EQ (ccf, nullptr);
    }
}

TEST (DspCrossCorrelationFactory, RefusesBadLengthsAndNullObjects)
{
    for (int length : { 0, -3, 1 })
    {
        SCOPED_TRACE (length);
        // A non-null start value shows that the refusal itself sets the pointer to null. A length
        // of 1 is refused as well.
        CtvnfCcf_If* ccf = reinterpret_cast<CtvnfCcf_If*> (0x1);
        EXPECT_EQ (CtvnfCcf_If::CreateInstance (ccf, length, false), 5000003);
        EXPECT_EQ (ccf, nullptr);
    }
    CtvnfCcf_If* none = nullptr;
    EXPECT_EQ (CtvnfCcf_If::DestroyInstance (none), 5000003);
}

TEST (DspCrossCorrelationFactory, ProcessAllocatesNothing)
{
    CtvnfCcf_If* ccf = nullptr;
    ASSERT_EQ (CtvnfCcf_If::CreateInstance (ccf, 300, true), 0);
    const auto x = randomSignal (300, 1), y = randomSignal (200, 2);
    // 300 + 200 - 1 = 499 lags.
    std::vector<float> out (499);
    const int32_t lengths[2] = { 300, 200 };
    {
        // Starts after the object and the signals exist, so only process is counted; the end of
        // the block puts the allocator hooks back.
        RealtimeAllocationCounter counter;
        ccf->process (out.data(), x.data(), y.data(), lengths);
        EXPECT_EQ (counter.count(), 0u);
    }
    CtvnfCcf_If::DestroyInstance (ccf);
}
} // namespace dsp_correlation_test
