/*
 * Stands in for a plug-in so that automation tests can create host parameters without a host: its
 * audio, program and state callbacks are empty or return fixed values. A test passes its address
 * when creating an automation handle, then calls find() with the same id to read the host's side
 * of the parameter.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sonivo::test
{
/** A processor that does nothing but hold host parameters, for automation tests. */
class TestAudioProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The host parameter registered under id, or null. */
    juce::RangedAudioParameter* find (const juce::String& id) const
    {
        // The list is typed by JUCE's base parameter class, so each entry is cast first; entries
        // of other kinds are skipped.
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID() == id)
                    return ranged;
        // A caller that dereferences the result directly must have registered the id beforehand.
        return nullptr;
    }
};
} // namespace sonivo::test
