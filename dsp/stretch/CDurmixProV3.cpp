/*
 * Creates and destroys the engine behind the public interface. CreateInstance checks the
 * arguments, picks a core by mode, wraps it in an engine whose driver runs it, and attaches the
 * core before handing the engine out. An engine is given to the caller only after attachCore has
 * succeeded, and it goes back through DestroyInstance, which releases the core before deleting the
 * object.
 */
#include "dsp/stretch/CDurmixProV3.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch/CDurmixEffV3Core.h"
#include "dsp/stretch/CDurmixProCore.h"
#include "dsp/stretch/CDurmixEffV3mobileCore.h"
#include "dsp/stretch/CdurmixUNAROV3.h"

#include <cmath>
#include <memory>
#include <new>

CDurmixProV3::CDurmixProV3 (CDurmixCoreBase* core, int maxFramesPerBlock, int numChannels)
    : driver (new CDurmixV3 (core, maxFramesPerBlock, numChannels))
{
}

CDurmixProV3::~CDurmixProV3()
{
    delete driver;
}

// On failure the caller's pointer is left null, provided it was given at all. Modes 3 and 4 have
// an engine class of their own; a mode other than 0, 1, 3 or 4 gets the mobile core.
int CDurmixProV3If::CreateInstance (CDurmixProV3If** out, int maxFramesPerBlock, int numChannels, int mode,
                                    float sampleRate, float minCombinedFactor)
{
    if (out == nullptr)
        return tvnfErrArgument;
    *out = nullptr;
    tvnfInit (-1);
    if (maxFramesPerBlock > 1024)
        return tvnfErrArgument;
    // Stated as a negated range so that NaN is refused as well; the minimum factor is tested the
    // same way.
    if (! (sampleRate >= 8000.0f && sampleRate <= 384000.0f))
        return tvnfErrSampleRate;
    if (numChannels < 1 || numChannels > 48)
        return tvnfErrChannels;
    if (! (minCombinedFactor > 0.0f))
        return tvnfErrArgument;

    try
    {
        if (mode == 3 || mode == 4)
        {
            std::unique_ptr<CdurmixUNAROV3> mono (
                new CdurmixUNAROV3 (maxFramesPerBlock, numChannels, mode, sampleRate, minCombinedFactor));
            if (mono->attachCore() != tvnfOk)
            {
                mono->releaseCore();
                return tvnfErrMemory;
            }
            *out = mono.release();
            return tvnfOk;
        }
        std::unique_ptr<CDurmixCoreBase> core;
        if (mode == 0)
            core.reset (new CDurmixProCore (numChannels, sampleRate, minCombinedFactor));
        else if (mode == 1)
            core.reset (new CDurmixEffV3Core (numChannels, sampleRate, minCombinedFactor));
        else
            core.reset (new CDurmixEffV3mobileCore (numChannels, sampleRate, minCombinedFactor));

        // The minimum factor must leave at least one frame of synthesis hop.
        if (std::floor (static_cast<float> (core->getAnalysisHop()) * minCombinedFactor) <= 0.0f)
            return tvnfErrArgument;

        // The core leaves its unique_ptr here and passes to the engine's driver. If attaching
        // fails, releaseCore runs before the engine's own unique_ptr deletes it.
        std::unique_ptr<CDurmixProV3> engine (new CDurmixProV3 (core.release(), maxFramesPerBlock, numChannels));
        if (engine->attachCore() != tvnfOk)
        {
            engine->releaseCore();
            return tvnfErrMemory;
        }
        *out = engine.release();
        return tvnfOk;
    }
    catch (const std::bad_alloc&)
    {
        *out = nullptr;
        return tvnfErrMemory;
    }
}

// A null engine is accepted and counts as success.
int CDurmixProV3If::DestroyInstance (CDurmixProV3If* engine)
{
    if (engine == nullptr)
        return 0;
    engine->releaseCore();
    delete engine;
    return 0;
}
