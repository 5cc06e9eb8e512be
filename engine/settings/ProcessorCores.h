#pragma once

/** How many processor cores this process may run on, for sizing sets of worker threads. Each
    platform has its own source file. */
namespace ProcessorCores
{
/** The cores the process is allowed to use (its affinity, where the platform has one), at
    least 1. */
int getAvailable();
} // namespace ProcessorCores
