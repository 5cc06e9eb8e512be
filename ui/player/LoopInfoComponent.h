#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoPlayerInstance;

/** One line with the edited loop's sample, in the loops view's one-row key view; a click asks
    the command manager to reveal that sample in the library browser (asynchronously).

    Lifecycle: inert until connect, which makes it listen to "editLoop.fileName"; it leaves
    that listener list when it is destroyed.
    Threads: message thread only. */
class LoopInfoComponent : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    LoopInfoComponent ();
    ~LoopInfoComponent () override;

    /** Stores the instance and follows its engine's "editLoop.fileName" (nothing more when
        the engine has none). */
    void connect (SonivoPlayerInstance* instance);

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    /** The part of a sample URL shown: what follows a "sonivo:", "userbank:" or
        "usersample:" scheme; any other text (a plain file path) whole. */
    static juce::String getShownText (const juce::String& url);

    SonivoPlayerInstance* playerInstance = nullptr;
    juce::Font font;
    juce::String text;

private:
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> fileNameParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopInfoComponent)
};
