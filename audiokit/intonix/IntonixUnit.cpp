#include "audiokit/intonix/IntonixUnit.h"

namespace tvnControllableAudio
{
namespace
{
std::atomic<int (*) (IntonixIf*&, int, int, float)> createFunction{&IntonixIf::CreateInstance};
std::atomic<int (*) (IntonixIf*&)> destroyFunction{&IntonixIf::DestroyInstance};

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
    return previous;
}

IntonixUnit::EngineFactory IntonixUnit::getEngineFactory ()
{
    return {createFunction.load (), destroyFunction.load ()};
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
