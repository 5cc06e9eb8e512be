#pragma once

#include "plugin/AutomatedAudioProcessorParameterAudioProcessor.h"
#include "plugin/HostParameterTable.h"
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/editor/EditorMouse.h"
#include "ui/editor/LoopParameterWriter.h"

namespace sonivo::test
{
/** A processor with nothing but host parameters, so that edits reach a host's gestures. */
class EditorHostProcessor : public tvnControllableToolbox::AutomatedAudioProcessorParameterAudioProcessor
{
public:
    EditorHostProcessor () : AutomatedAudioProcessorParameterAudioProcessor (BusesProperties ()) {}
    const juce::String getName () const override { return "editor host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources () override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds () const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor () override { return nullptr; }
    bool hasEditor () const override { return false; }
};

/** The processor's host parameter index of a parameter (by its automation handle), or -1. */
inline int hostParameterIndex (const EditorHostProcessor& processor, tvnControllableAPI::Parameter* parameter)
{
    auto* handle = parameter != nullptr ? parameter->getAutomationHandle () : nullptr;
    for (int i = 0; handle != nullptr && i < processor.getNumHostParameters (); ++i)
        if (processor.getHostParameterHandle (i) == handle)
            return i;
    return -1;
}

/** A parent that takes an editor's writes: records each as "name=value" (or the call's name)
    and writes the edited loop's parameter only. */
class RecordingLoopWriter : public juce::Component, public LoopParameterWriter
{
public:
    void setLoopParameterValue (tvnControllableAPI::Parameter* p, const double& value) override
    {
        calls.add (p->getName () + "=" + juce::String (value));
        LoopParameterWriter::write (nullptr, p, value);
    }
    void setLoopParameterValue (tvnControllableAPI::Parameter* p, const bool& value) override
    {
        calls.add (p->getName () + "=" + (value ? "true" : "false"));
        p->getValue ()->setAsBool (value);
    }
    void setLoopParameterChoiceIndex (tvnControllableAPI::Parameter* p, int index) override
    {
        calls.add (p->getName () + "#" + juce::String (index));
    }
    void copyToMultiSelectionParameters (tvnControllableAPI::Parameter* p) override
    {
        calls.add ("copy " + p->getName ());
    }
    void markAdjusting () override { calls.add ("markAdjusting"); }

    juce::StringArray calls;
};

/** A fixture (over a player instance) with its loops' host parameters registered with a
    processor whose gestures and values are logged. */
template <class Fixture>
class WithHostParameters : public Fixture
{
protected:
    WithHostParameters ()
    {
        HostParameterTable::registerHostParameters (processor, *this->engine->getControllable (),
                                                    this->engine->getLoops ().size (), SonivoEngine::keyNames);
        processor.addListener (&hostLog);
    }
    ~WithHostParameters () override { processor.removeListener (&hostLog); }

    /** The host parameter index of a parameter path (by its automation handle), or -1. */
    int hostIndex (const juce::String& path)
    {
        return hostParameterIndex (processor, this->engine->getControllable ()->findParameter (path));
    }

    /** The host parameter index of a loop's parameter, or -1. */
    int hostIndexOf (int loop, const juce::String& name)
    {
        return hostParameterIndex (processor, this->param (loop, name));
    }

    /** The gestures and values the host heard on one index, in order, repeats told once. */
    juce::StringArray heard (int index) const { return hostLog.heardOn (index); }

    EditorHostProcessor processor;
    HostGestureLog hostLog;
};

/** A player instance whose loops' host parameters are registered with a processor, and an
    image to paint editors into (painting lays out their pads). */
class EditorFixture : public WithHostParameters<LoopsViewFixture>
{
protected:
    static void paintOnce (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth ()),
                           juce::jmax (1, component.getHeight ()), true);
        juce::Graphics g (image);
        component.paint (g);
    }
};
} // namespace sonivo::test
