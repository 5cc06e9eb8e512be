#include "audiokit/stretch/DurmixEngine.h"

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"

#include <atomic>
#include <new>

namespace tvnControllableAudio
{
namespace
{
class FirstGenerationEngine final : public DurmixEngine
{
public:
    explicit FirstGenerationEngine (CDurmixProIf* e) : engine (e) {}
    ~FirstGenerationEngine() override { CDurmixProIf::DestroyInstance (&engine); }

    int process (float** in, int n, float** out) override { return engine->process (in, n, out); }
    int getFramesNeeded (int n) override { return engine->getFramesNeeded (n); }
    int getMaxFramesNeeded (float s, float p) override { return engine->getMaxFramesNeeded (s, p); }
    int setFormantFactor (float f) override { return engine->setFormantFactor (f); }
    int setPitchRefStretchFactor (float* p, bool adjust, float s) override
    {
        return engine->setPitchRefStretchFactor (p, adjust, s);
    }
    int reset() override { return engine->reset(); }

private:
    CDurmixProIf* engine;
};

class SecondGenerationEngine final : public DurmixEngine
{
public:
    explicit SecondGenerationEngine (CDurmixProV3If* e) : engine (e) {}
    ~SecondGenerationEngine() override
    {
        // This generation's destroy leaves clearing the pointer to the caller.
        CDurmixProV3If::DestroyInstance (engine);
        engine = nullptr;
    }

    int process (float** in, int n, float** out) override { return engine->process (in, n, out); }
    int getFramesNeeded (int n) override { return engine->getFramesNeeded (n); }
    int getMaxFramesNeeded (float s, float p) override { return engine->getMaxFramesNeeded (s, p); }
    int setFormantFactor (float f) override { return engine->setFormantFactor (f); }
    int setPitchRefStretchFactor (float* p, bool adjust, float s) override
    {
        return engine->setPitchRefStretchFactor (p, adjust, s);
    }
    int reset() override { return engine->reset(); }

private:
    CDurmixProV3If* engine;
};

std::atomic<DurmixEngine::Factory> currentFactory { &DurmixEngine::createDefault };
} // namespace

DurmixEngine* DurmixEngine::createDefault (int mode, int maxFramesPerBlock, int numChannels, float sampleRate)
{
    if (mode < secondGenerationOffset)
    {
        CDurmixProIf* engine = nullptr;
        if (CDurmixProIf::CreateInstance (&engine, maxFramesPerBlock, numChannels, mode, sampleRate) != 0 || engine == nullptr)
        {
            if (engine != nullptr)
                CDurmixProIf::DestroyInstance (&engine);
            return nullptr;
        }
        auto* wrapper = new (std::nothrow) FirstGenerationEngine (engine);
        if (wrapper == nullptr)
            CDurmixProIf::DestroyInstance (&engine);
        return wrapper;
    }

    CDurmixProV3If* engine = nullptr;
    if (CDurmixProV3If::CreateInstance (&engine, maxFramesPerBlock, numChannels, mode - secondGenerationOffset,
                                        sampleRate, minimumCombinedFactor)
            != 0
        || engine == nullptr)
    {
        if (engine != nullptr)
            CDurmixProV3If::DestroyInstance (engine);
        return nullptr;
    }
    auto* wrapper = new (std::nothrow) SecondGenerationEngine (engine);
    if (wrapper == nullptr)
        CDurmixProV3If::DestroyInstance (engine);
    return wrapper;
}

DurmixEngine::Factory DurmixEngine::setFactory (Factory factory)
{
    return currentFactory.exchange (factory != nullptr ? factory : &DurmixEngine::createDefault);
}

DurmixEngine* DurmixEngine::create (int mode, int maxFramesPerBlock, int numChannels, float sampleRate)
{
    try
    {
        return currentFactory.load() (mode, maxFramesPerBlock, numChannels, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace tvnControllableAudio
