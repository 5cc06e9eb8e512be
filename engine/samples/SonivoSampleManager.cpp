/*
 * Guards the library pointer with the mutex that useLibrary holds while its work runs.
 */
#include "engine/samples/SonivoSampleManager.h"

SonivoSampleManager::SonivoSampleManager (SonivoSampleLibrary* l, SampleCacheSettings s, Options options)
    : SamplePoolManager (std::move (s), std::move (options)), library (l)
{
}

SonivoSampleManager::SonivoSampleManager (SonivoSampleLibrary* l, SampleCacheSettings s)
    : SamplePoolManager (std::move (s)), library (l)
{
}

SonivoSampleLibrary* SonivoSampleManager::getLibrary() const
{
    const std::lock_guard<std::mutex> guard (libraryMutex);
    return library;
}

void SonivoSampleManager::withdrawLibrary()
{
    // Blocks until work inside useLibrary returns; called from within that work, it would lock a
    // non-recursive mutex twice.
    const std::lock_guard<std::mutex> guard (libraryMutex);
    library = nullptr;
}
