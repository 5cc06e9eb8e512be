#pragma once

#include "engine/samples/SamplePoolManager.h"

#include <mutex>

class SonivoSampleLibrary;

/** The engine's sample pool with the sample library through which the loading jobs open
    soundbank members.

    The library can be withdrawn (the player instance deletes its library before its engine):
    jobs reach the library only inside useLibrary, and withdrawLibrary waits until a job that
    is inside it has finished, so no job ever uses a deleted library.

    Lifecycle: built by the engine over its library.
    Threads: as SamplePoolManager; useLibrary on the preparation thread, withdrawLibrary on
    the message thread (never from inside useLibrary).
*/
class SonivoSampleManager : public SamplePoolManager
{
public:
    SonivoSampleManager (SonivoSampleLibrary* library, SampleCacheSettings settings, Options options);
    SonivoSampleManager (SonivoSampleLibrary* library, SampleCacheSettings settings);

    /** The library now (null once withdrawn). Only a hint: use it inside useLibrary. */
    SonivoSampleLibrary* getLibrary() const;

    /** Calls work with the library (null once withdrawn), which stays alive until it returns. */
    template <typename Work>
    auto useLibrary (Work&& work)
    {
        const std::lock_guard<std::mutex> guard (libraryMutex);
        return work (library);
    }

    /** Takes the library away, waiting for a job that is using it. */
    void withdrawLibrary();

private:
    mutable std::mutex libraryMutex;
    SonivoSampleLibrary* library;
};
