#include "audiokit/intonix/IntonixUnit.h"

#include <mutex>
#include <vector>

namespace tvnControllableAudio
{
namespace
{
std::atomic<int (*) (IntonixIf*&, int, int, float)> createFunction{&IntonixIf::CreateInstance};
std::atomic<int (*) (IntonixIf*&)> destroyFunction{&IntonixIf::DestroyInstance};

/** What inputNeedOfAResetEngine learnt, per factory, rate and piece size. */
struct KnownNeed
{
    int (*create) (IntonixIf*&, int, int, float);
    double rate;
    int pieceFrames, need;
};
std::mutex knownNeedsLock;
std::vector<KnownNeed> knownNeeds;

class IntonixDisposal : public IntonixUnit::InstanceDisposal
{
public:
    IntonixDisposal () : factory (IntonixUnit::getEngineFactory ()) {}

    IntonixIf* createInstance (const tarvon::ProcessingSetup& setup,
                               const juce::NamedValueSet&) override
    {
        IntonixIf* created = nullptr;
        if (factory.create (created, setup.blockSize, setup.getNumChannels (), setup.sampleRate) !=
            0)
            return nullptr;
        // A unit is reset where its audio starts (a note, a sample to prelisten): the engine
        // takes that start as coming after silence, so it is corrected from its first frame.
        created->setLeadIn (true);
        return created;
    }

    bool dispose (IntonixIf* instance) override { return factory.destroy (instance) == 0; }

private:
    // Kept per disposal, so an instance is destroyed by the factory that created it.
    const IntonixUnit::EngineFactory factory;
};
} // namespace

IntonixUnit::EngineFactory IntonixUnit::setEngineFactory (EngineFactory factory)
{
    if (factory.create == nullptr || factory.destroy == nullptr)
        factory = {&IntonixIf::CreateInstance, &IntonixIf::DestroyInstance};
    EngineFactory previous{createFunction.exchange (factory.create),
                           destroyFunction.exchange (factory.destroy)};
    {
        // A factory's engines may ask for other amounts than the same factory's did before it
        // was replaced (a stand-in set up differently): learn them again.
        const std::lock_guard<std::mutex> hold (knownNeedsLock);
        knownNeeds.clear ();
    }
    return previous;
}

IntonixUnit::EngineFactory IntonixUnit::getEngineFactory ()
{
    return {createFunction.load (), destroyFunction.load ()};
}

int IntonixUnit::inputNeedOfAResetEngine (double rate, int pieceFrames)
{
    // Per factory as well: what a stand-in installed for a while asks for must not be given
    // for the engine installed later, even if the list was not cleared in between.
    const auto create = getEngineFactory ().create;
    {
        const std::lock_guard<std::mutex> hold (knownNeedsLock);
        for (const auto& k : knownNeeds)
            if (k.create == create && k.rate == rate && k.pieceFrames == pieceFrames)
                return k.need;
    }
    int need = 0;
    {
        IntonixUnit probe;
        probe.configure (tarvon::ProcessingSetup ((float)rate, pieceFrames), {});
        if (auto* instance = probe.getActiveInstance ())
            need = instance->setBlockSize (pieceFrames);
    }
    const std::lock_guard<std::mutex> hold (knownNeedsLock);
    knownNeeds.push_back ({create, rate, pieceFrames, need});
    return need;
}

std::unique_ptr<IntonixUnit::InstanceDisposal> IntonixUnit::createInstanceDisposal ()
{
    resetRequested.store (false); // a new instance starts clean
    return std::make_unique<IntonixDisposal> ();
}

IntonixIf* IntonixUnit::takePendingReset ()
{
    auto* instance = activeInstance.load ();
    if (instance != nullptr && resetRequested.exchange (false))
        instance->reset ();
    return instance;
}

int IntonixUnit::process (juce::AudioSourceChannelInfo& input, juce::AudioSourceChannelInfo& output)
{
    auto* instance = activeInstance.load ();
    if (instance == nullptr)
        return 0;
    float* in[maxChannels] = {};
    float* out[maxChannels] = {};
    const int channels =
        juce::jmin (input.buffer->getNumChannels (), output.buffer->getNumChannels (), maxChannels);
    for (int c = 0; c < channels; ++c)
    {
        in[c] = input.buffer->getWritePointer (c, input.startSample);
        out[c] = output.buffer->getWritePointer (c, output.startSample);
    }
    const int produced = instance->process (in, input.numSamples, out);
    output.numSamples = produced;
    return produced;
}
} // namespace tvnControllableAudio
