#pragma once

#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "tests/plugin/ActionTestSupport.h"
#include "tests/support/AudioCallbackThread.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WavFiles.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SoloMuteComponent.h"
#include "ui/player/SonivoComponentConnector.h"

#include <gtest/gtest.h>

namespace sonivo::test
{
/** Stereo 32-bit float WAV whose first half is loud (0.9) and second half quiet (0.05). */
inline juce::File writeLoudFirstHalfWav (const juce::File& file, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float level = i < frames / 2 ? 0.9f : 0.05f;
        const auto v = level * (i % 2 == 0 ? 1.0f : -1.0f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return sonivo::test::writeWavFile (file, audio, 44100.0);
}

/** A click on a component with the given modifiers, as a loop component passes it on. */
inline juce::MouseEvent makeLoopClick (juce::Component& component, juce::ModifierKeys mods,
                                       bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime ();
    const juce::Point<float> at (2.0f, 2.0f);
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, at, now, 1, dragged);
}

/** A player instance with its main view, connected by the component connector as the
    processor connects it. */
class LoopsViewFixture : public PlayerInstanceFixture
{
protected:
    LoopsViewFixture ()
    {
        main = instance->gui->mainComponent;
        view = main->keyAssignmentArea->loopsView;
        connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (engine->getControllable (), main, {});
    }
    ~LoopsViewFixture () override { connector = nullptr; }

    int editLoop () { return editLoopIndex ()->getValue ()->getAsInt (); }
    juce::Array<int> selected () { return view->getSelection (); }

    /** Writes a loud-first-half WAV and loads it into each loop, waiting until prepared. */
    void loadLoops (std::initializer_list<int> loops)
    {
        for (auto loop : loops)
            setText (loop, "fileName",
                     writeLoudFirstHalfWav (folder.getChildFile ("Loud/loop" + juce::String (loop) + ".wav"), 8820)
                         .getFullPathName ());
        for (auto loop : loops)
            ASSERT_TRUE (waitUntilSettled (loop)) << loop;
        for (auto loop : loops)
            ASSERT_TRUE (engine->loopHasSample (loop)) << loop;
    }

    SonivoComponentConnector::Ptr connector;
    SonivoMainComponent* main = nullptr;
    LoopsViewComponent* view = nullptr;
};
} // namespace sonivo::test
