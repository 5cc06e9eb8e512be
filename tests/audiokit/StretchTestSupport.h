#pragma once

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/stretch/DurmixAudioSource.h"
#include "audiokit/stretch/DurmixEngine.h"
#include "controllable/lib/ForwardToFirstStrategy.h"

#include <cmath>
#include <vector>

namespace sonivo::test
{
/** A stand-in engine with a simple input need, ceil (frames × pitch / stretch) + pad, which
    writes a constant to its output and records what it was asked. Every instance reports to
    one shared log, so a test sees engines the source created itself. */
struct FakeEngineLog
{
    std::vector<int> createdModes;
    float createdRate = 0.0f;
    int destroyed = 0;
    int resets = 0;
    int processCalls = 0;
    int largestOutputPerCall = 0;
    int totalOutput = 0;
    int totalInput = 0;
    int factorCalls = 0;
    float stretch = 1.0f;
    float pitch = 1.0f;
    float formant = 1.0f;
    int pad = 0;
    int maxNeed = 0;
    bool refuse = false;
    float outputValue = 0.25f;
    // Frames each process call writes when it runs short (-1: the whole block), and what it
    // returns then.
    int shortOutput = -1;
    int shortStatus = -1;

    static FakeEngineLog& get()
    {
        static FakeEngineLog log;
        return log;
    }
    void clear()
    {
        *this = FakeEngineLog();
        createdModes.reserve (32); // so that an engine created while rendering logs without allocating
    }
};

class FakeEngine : public tvnControllableAudio::DurmixEngine
{
public:
    ~FakeEngine() override { ++FakeEngineLog::get().destroyed; }

    int process (float** in, int numInFrames, float** out) override
    {
        auto& log = FakeEngineLog::get();
        juce::ignoreUnused (in);
        ++log.processCalls;
        log.totalInput += numInFrames;
        const int written = log.shortOutput >= 0 ? juce::jmin (log.shortOutput, lastAsked) : lastAsked;
        log.totalOutput += written;
        log.largestOutputPerCall = juce::jmax (log.largestOutputPerCall, written);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < written; ++i)
                out[c][i] = log.outputValue;
        return log.shortOutput >= 0 ? log.shortStatus : lastAsked;
    }
    int getFramesNeeded (int numOutFrames) override
    {
        auto& log = FakeEngineLog::get();
        lastAsked = numOutFrames;
        return (int) std::ceil (numOutFrames * (double) log.pitch / log.stretch) + log.pad;
    }
    int getMaxFramesNeeded (float, float) override { return FakeEngineLog::get().maxNeed; }
    int setFormantFactor (float f) override
    {
        FakeEngineLog::get().formant = f;
        return 0;
    }
    int setPitchRefStretchFactor (float* p, bool, float s) override
    {
        auto& log = FakeEngineLog::get();
        ++log.factorCalls;
        log.pitch = *p;
        log.stretch = s;
        return 0;
    }
    int reset() override
    {
        ++FakeEngineLog::get().resets;
        return 0;
    }

    static tvnControllableAudio::DurmixEngine* create (int mode, int, int, float rate)
    {
        auto& log = FakeEngineLog::get();
        if (log.refuse)
            return nullptr;
        log.createdModes.push_back (mode);
        log.createdRate = rate;
        return new FakeEngine();
    }

private:
    int lastAsked = 0;
};

/** Installs the fake engine factory for a test's lifetime, with a fresh log. */
struct FakeEngineScope
{
    FakeEngineScope()
    {
        FakeEngineLog::get().clear();
        previous = tvnControllableAudio::DurmixEngine::setFactory (&FakeEngine::create);
    }
    ~FakeEngineScope() { tvnControllableAudio::DurmixEngine::setFactory (previous); }
    tvnControllableAudio::DurmixEngine::Factory previous;
};

/** A chain of a memory source (sample k holds k, or a sine) and a stretch source. */
struct StretchChain
{
    explicit StretchChain (bool bypass, int length = 200000, double sineHz = 0.0)
        : buffer (2, length),
          memory (new tvnControllableAudio::MemoryAudioSource()),
          stretch (new tvnControllableAudio::DurmixAudioSource (bypass)),
          chain (new tvnControllableAudio::AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy()))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, sineHz > 0.0 ? (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * sineHz * i / 44100.0))
                                                     : (float) i);
        memory->setBuffer (&buffer, false);
        chain->setRootAudioSource (memory.get(), false);
        chain->appendProvider (stretch.get());
    }

    void set (const char* name, double value) { stretch->findParameter (name)->getValue()->setAsDouble (value); }
    double read (const char* name) { return stretch->findParameter (name)->getValue()->getAsDouble(); }
    void setMode (const char* mode) { stretch->findParameter ("durmixProcMode")->getValue()->setFromString (mode); }
    juce::int64 rootPosition() const { return memory->getNextReadPosition(); }

    juce::AudioBuffer<float> buffer;
    tvnControllableAudio::MemoryAudioSource::Ptr memory;
    tvnControllableAudio::DurmixAudioSource::Ptr stretch;
    tvnControllableAudio::AudioSourceChain::Ptr chain;
};
} // namespace sonivo::test
