/*
 * Creates stretch engines of two generations and hides their different interfaces behind
 * DurmixEngine. create() calls whichever factory is currently installed; the default one picks the
 * generation from the mode number, asks that library for an instance and hands it to a wrapper
 * that destroys it later.
 */
#include "audiokit/stretch/DurmixEngine.h"

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch1/CDurmixProIf.h"

#include <atomic>
#include <new>

namespace tvnControllableAudio
{
namespace
{
// The two generations destroy their instances differently: the first takes the pointer's
// address and clears it, the second takes the pointer and leaves clearing to the caller.
void destroyEngine (CDurmixProIf*& engine) { CDurmixProIf::DestroyInstance (&engine); }
void destroyEngine (CDurmixProV3If*& engine)
{
    CDurmixProV3If::DestroyInstance (engine);
    engine = nullptr;
}

/** Forwards the calls the source makes to one engine of either generation, which it owns. */
template <typename EngineInterface>
class OwnedEngine final : public DurmixEngine
{
public:
    explicit OwnedEngine (EngineInterface* e) : engine (e) {}
    // The type of the pointer picks the matching destroyEngine overload, so one template serves
    // both generations.
    ~OwnedEngine() override { destroyEngine (engine); }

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
    EngineInterface* engine;
};

// Atomic, so that a factory can be swapped while another thread loads it; engines that already
// exist are not affected.
std::atomic<DurmixEngine::Factory> currentFactory { &DurmixEngine::createDefault };
} // namespace

DurmixEngine* DurmixEngine::createDefault (int mode, int maxFramesPerBlock, int numChannels, float sampleRate)
{
    if (mode < secondGenerationOffset)
    {
        CDurmixProIf* engine = nullptr;
        // Both the status and the pointer must be good. An instance left behind by a failed call
        // is destroyed before null is returned.
        if (CDurmixProIf::CreateInstance (&engine, maxFramesPerBlock, numChannels, mode, sampleRate) != 0 || engine == nullptr)
        {
            if (engine != nullptr)
                CDurmixProIf::DestroyInstance (&engine);
            return nullptr;
        }
        // The non-throwing new gives null when memory runs out, so the engine, which has no owner
        // yet, can still be destroyed here instead of leaking.
        auto* wrapper = new (std::nothrow) OwnedEngine<CDurmixProIf> (engine);
        if (wrapper == nullptr)
            CDurmixProIf::DestroyInstance (&engine);
        return wrapper;
    }

    CDurmixProV3If* engine = nullptr;
    // The offset is taken off to get the engine's own mode: 11 becomes 1.
    if (CDurmixProV3If::CreateInstance (&engine, maxFramesPerBlock, numChannels, mode - secondGenerationOffset,
                                        sampleRate, minimumCombinedFactor)
            != 0
        || engine == nullptr)
    {
        if (engine != nullptr)
            CDurmixProV3If::DestroyInstance (engine);
        return nullptr;
    }
    auto* wrapper = new (std::nothrow) OwnedEngine<CDurmixProV3If> (engine);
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
    // A factory that throws bad_alloc counts as a refusal, so callers have only null to check;
    // other exceptions pass through. The caller owns the engine returned.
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
