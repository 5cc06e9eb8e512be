#pragma once

#include "controllable/api/AutomationHandle.h"
#include "controllable/lib/ShortcutValues.h"

#include <atomic>
#include <memory>

namespace juce
{
class AudioProcessor;
class AudioProcessorParameter;
}

namespace tvnControllableLib
{
/** The automation handle of a parameter: pairs it with a normaliser and the host parameter
    (found by id among the processor's parameters) that represents it.

    Host values come in through setFromHost: denormalised and written through the shortcut
    value recorded at creation, without clamping, locks or allocation (a float parameter's
    normalised default, as a float, gives the default exactly); the final parameter
    reports only when the stored number changed. A NaN or infinite value is refused and only
    counted there; takeRefusedHostValues hands the count to whoever logs it. Edits made on the
    user's behalf go out through the setValueNotifyingHost operations, which the host
    parameter echoes back through setFromHost on the same thread.

    Lifecycle: reference counted; created by Parameter::createAutomationHandle, held by the
    parameter and by the host parameter; owns the normaliser. It stays bound to the value
    objects recorded at creation.
    Threads: setFromHost on any thread (often the audio thread, before the block); off the
    confirmed message thread the write and its report count as rendering audio (HostCallScope),
    so that nothing they reach takes a lock. The rest on the editing thread.
*/
class BasicAutomationHandle2 : public tvnControllableAPI::AutomationHandle
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterValue = tvnControllableAPI::ParameterValue;

    BasicAutomationHandle2 (Parameter* parameter, tvnControllableAPI::AutomationNormalizer* normaliser,
                            const juce::String& hostId, juce::AudioProcessor* processor);
    ~BasicAutomationHandle2() override;

    void beginChangeGesture() override;
    void endChangeGesture() override;
    void setValueNotifyingHost (const double& value) override;
    void setIntValueNotifyingHost (const int& value) override;
    void setBoolValueNotifyingHost (bool value) override;
    float getNormalisedValue() override;
    float getNormalisedDefault() override;
    void setFromHost (const float& hostValue) override;
    int takeRefusedHostValues() override;
    Parameter* getParameter() override;
    juce::String getHostName() override;
    float normalise (const ParameterValue& value) override;

    const juce::String& getHostId() const noexcept { return hostId; }
    tvnControllableAPI::AutomationNormalizer& getNormaliser() noexcept { return *normaliser; }

    /** setFromHost, telling whether the value was taken: false when it was refused (not
        finite, or made not finite by a modifier) and the parameter kept what it held. */
    bool applyHostValue (float hostValue);

    /** The normalised value the parameter holds, read as setFromHost writes it (lock-free on
        the shortcut value): what the host parameter takes back after a refusal. */
    float getNormalisedKeptValue();

    /** Attaches the shortcut value matching the parameter's type to its current value. */
    void attachToCurrentValue();

    /** The host parameter with the handle's id, or null. */
    juce::AudioProcessorParameter* findHostParameter() const;

private:
    void sendToHost (float normalised);

    Parameter::Ptr parameter;
    std::unique_ptr<tvnControllableAPI::AutomationNormalizer> normaliser;
    BoolShortcutValue boolShortcut;
    IntShortcutValue intShortcut;
    FloatShortcutValue floatShortcut;
    juce::String hostId;
    juce::String hostName;
    juce::AudioProcessor* processor;
    std::atomic<int> refusedHostValues { 0 };
};
} // namespace tvnControllableLib
