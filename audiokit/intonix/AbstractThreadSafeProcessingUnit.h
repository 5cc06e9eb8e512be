#pragma once

#include "audiokit/intonix/ProcessingSetup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace tarvon
{
/** One engine instance that a processing thread uses block by block while another thread
    replaces it, without a lock: configure builds a new instance and swaps it in atomically;
    the instance it replaces is kept (retired) until the next configure, because the
    processing thread may still be in a block with it. Creation and disposal go through an
    InstanceDisposal that the subclass makes.

    Lifecycle: no instance until the first configure that the factory honours; the destructor
    disposes the active and the retired instance.
    Threads: processBlock on the processing thread (audio or a worker); configure on the
    thread that prepares or switches the effect, never while a block that began with the
    instance retired by the previous configure may still run (the owner guarantees it).
*/
template <class Engine> class AbstractThreadSafeProcessingUnit
{
public:
    class InstanceDisposal
    {
    public:
        virtual ~InstanceDisposal () = default;
        Engine* createInstance (const ProcessingSetup& setup) { return createInstance (setup, {}); }
        virtual Engine* createInstance (const ProcessingSetup& setup,
                                        const juce::NamedValueSet& properties) = 0;
        virtual bool dispose (Engine* instance) = 0;
    };

    AbstractThreadSafeProcessingUnit () : disposal (std::make_unique<InternalDisposal> ()) {}

    virtual ~AbstractThreadSafeProcessingUnit ()
    {
        if (auto* active = activeInstance.exchange (nullptr))
            disposal->dispose (active);
        if (auto* retired = retiredInstance.exchange (nullptr))
            disposal->dispose (retired);
    }

    virtual bool prepareInstance (const ProcessingSetup& setup,
                                  const juce::NamedValueSet& properties) = 0;
    virtual int process (juce::AudioSourceChannelInfo& input,
                         juce::AudioSourceChannelInfo& output) = 0;
    virtual void requestReset () = 0;
    virtual std::unique_ptr<InstanceDisposal> createInstanceDisposal () = 0;

    /** Builds an instance for the setup and makes it active; a refused setup keeps the old. */
    void configure (const ProcessingSetup& newSetup, const juce::NamedValueSet& newProperties)
    {
        if (&newSetup != &setup)
            setup = newSetup;
        if (&newProperties != &properties)
            properties = newProperties;
        disposal = createInstanceDisposal ();

        if (auto* retired = retiredInstance.exchange (nullptr))
            disposal->dispose (retired);

        auto* created = disposal->createInstance (setup, properties);
        if (created == nullptr)
            return;
        retiredInstance.store (activeInstance.exchange (created));

        if (!prepareInstance (setup, properties))
        {
            requestReset ();
            if (auto* refused = activeInstance.exchange (nullptr))
                disposal->dispose (refused);
        }
    }

    /** Runs the active instance over one block; 0 and no output without one. */
    int processBlock (juce::AudioSourceChannelInfo& input, juce::AudioSourceChannelInfo& output)
    {
        auto* used = activeInstance.load ();
        if (used == nullptr)
            return 0;
        const int produced = process (input, output);
        if (activeInstance.load () != used)
        {
            auto* taken = retiredInstance.exchange (used);
            if (taken != nullptr && taken != used)
                disposal->dispose (taken);
        }
        return produced;
    }

    Engine* getActiveInstance () const noexcept { return activeInstance.load (); }
    Engine* getRetiredInstance () const noexcept { return retiredInstance.load (); }
    const ProcessingSetup& getSetup () const noexcept { return setup; }

protected:
    std::atomic<Engine*> activeInstance{nullptr};
    std::atomic<Engine*> retiredInstance{nullptr};

private:
    /** Until the first configure a unit creates nothing. */
    class InternalDisposal : public InstanceDisposal
    {
    public:
        Engine* createInstance (const ProcessingSetup&, const juce::NamedValueSet&) override
        {
            return nullptr;
        }
        bool dispose (Engine*) override { return true; }
    };

    std::unique_ptr<InstanceDisposal> disposal;
    ProcessingSetup setup;
    juce::NamedValueSet properties;

    JUCE_DECLARE_NON_COPYABLE (AbstractThreadSafeProcessingUnit)
};
} // namespace tarvon
