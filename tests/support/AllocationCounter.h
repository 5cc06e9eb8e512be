#pragma once

#include <cstddef>

namespace sonivo::test
{
/** Counts heap allocations made by the current thread while it is alive.

    Test programs replace the global operator new; a real-time path is checked by wrapping
    its calls in a counter and expecting zero:

        AllocationCounter counter;
        engine.process (...);
        EXPECT_EQ (counter.count(), 0u);
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const noexcept;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace sonivo::test
