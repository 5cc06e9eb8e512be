#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoEngine;

/** The solo and mute buttons of one loop in pad view. It mirrors the loop's "soloed" and
    "muted" through shortcut values and listens to both (each only when it exists).
    Lifecycle: created by the component connector, owned by the loops view; leaves the
    listener lists it joined in its destructor. The engine outlives it.
    Threads: message thread only. */
class SoloMuteComponent : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    SoloMuteComponent (int loopIndex, SonivoEngine& engine);
    ~SoloMuteComponent () override;

    /** Listens to the parameter and binds the given shortcut value to it. */
    void follow (Parameter* parameter, tvnControllableLib::BoolShortcutValue& value);

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    juce::Path soloPath, mutePath;

    const int loopIndex;
    SonivoEngine& engine;
    tvnControllableLib::BoolShortcutValue soloed;
    tvnControllableLib::BoolShortcutValue muted;

private:
    juce::Array<Parameter*> listened;
};
