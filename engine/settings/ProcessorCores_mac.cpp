// macOS: no affinity masks; every installed core is available.

#include "engine/settings/ProcessorCores.h"

#include <algorithm>
#include <thread>

namespace ProcessorCores
{
int getAvailable()
{
    return std::max (1, (int) std::thread::hardware_concurrency());
}
} // namespace ProcessorCores
