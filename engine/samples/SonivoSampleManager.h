#pragma once

#include "engine/samples/SamplePoolManager.h"

class SonivoSampleLibrary;

/** The engine's sample pool with the sample library through which the loading jobs open
    soundbank members.

    Lifecycle: built by the engine over its library, which must outlive it.
    Threads: as SamplePoolManager; the library pointer is fixed at construction.
*/
class SonivoSampleManager : public SamplePoolManager
{
public:
    SonivoSampleManager (SonivoSampleLibrary* library, SampleCacheSettings settings, Options options);
    SonivoSampleManager (SonivoSampleLibrary* library, SampleCacheSettings settings);

    SonivoSampleLibrary* getLibrary() const noexcept { return library; }

private:
    SonivoSampleLibrary* const library;
};
