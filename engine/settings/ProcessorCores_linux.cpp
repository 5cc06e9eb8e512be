// Linux: the cores of the process's affinity mask, which a host or taskset may have narrowed;
// the count of installed cores would overstate what the process gets.

#include "engine/settings/ProcessorCores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace ProcessorCores
{
int getAvailable()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return std::max (1, (int) std::thread::hardware_concurrency());
}
} // namespace ProcessorCores
