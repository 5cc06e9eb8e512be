/*
 * Checks the caller's set-up values, picks one of three engines by mode and hands the finished
 * object over through the interface pointer. An engine is held by a local owner until its set-up
 * has succeeded, so the caller receives either a working engine or null. Exceptions for lack of
 * memory end here as a status code.
 */
#include "dsp/stretch1/CDurmixProIf.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch1/CdurmixClassic.h"
#include "dsp/stretch1/CdurmixPro.h"
#include "dsp/stretch1/CdurmixUNARO.h"

#include <memory>
#include <new>

int CDurmixProIf::CreateInstance (CDurmixProIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate)
{
    *out = nullptr;
    tvnfInit (-1);
    if (maxFramesPerBlock > 1024)
        return tvnfErrArgument;
    // The negated range turns a NaN sample rate away as well.
    if (! (sampleRate >= 8000.0f && sampleRate <= 384000.0f))
        return tvnfErrSampleRate;
    if (numChannels < 1 || numChannels > 48)
        return tvnfErrChannels;

    // Memory exhaustion while setting an engine up is reported as a failed set-up rather
    // than thrown at the caller; whatever was obtained is freed on the way out.
    try
    {
        return createEngine (out, maxFramesPerBlock, numChannels, mode, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        *out = nullptr;
        return tvnfErrMemory;
    }
}

// Each case releases its unique_ptr only after set-up succeeds; an early return or a bad_alloc
// frees the partly built engine.
int CDurmixProIf::createEngine (CDurmixProIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate)
{
    switch (mode)
    {
        case 2:
        case 3:
        {
            std::unique_ptr<CdurmixClassic> engine (new CdurmixClassic());
            // The vocoder is created straight into the engine's own slot, so the engine's
            // destructor covers it. Modes 2 and 3 become vocoder modes 0 and 1.
            if (CDurmixMCIf::CreateInstance (engine->getVocoderSlot(), maxFramesPerBlock, numChannels, mode - 2, sampleRate)
                != tvnfOk)
                return tvnfErrMemory;
            *out = engine.release();
            return tvnfOk;
        }
        case 4:
        case 5:
        {
            std::unique_ptr<CdurmixUNARO> engine (new CdurmixUNARO (maxFramesPerBlock, numChannels, mode, sampleRate));
            if (engine->init() != tvnfOk)
                return tvnfErrMemory;
            *out = engine.release();
            return tvnfOk;
        }
        case 0:
        case 1:
        {
            std::unique_ptr<CdurmixPro> engine (new CdurmixPro (maxFramesPerBlock, numChannels, mode, sampleRate));
            if (engine->init() != tvnfOk)
                return tvnfErrMemory;
            *out = engine.release();
            return tvnfOk;
        }
        default:
            return tvnfErrArgument;
    }
}

int CDurmixProIf::DestroyInstance (CDurmixProIf** engine)
{
    if (engine == nullptr || *engine == nullptr)
        return tvnfErrArgument;
    // Deletes through the virtual destructor; with the pointer cleared afterwards, a repeated call
    // returns the argument error.
    delete *engine;
    *engine = nullptr;
    return tvnfOk;
}
