#pragma once

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "plugin/actions/WarningMessageBox.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <utility>
#include <vector>

namespace sonivo::test
{
/** Stereo 32-bit float WAV of a sine at hz, frames long, at 44100 Hz. */
inline juce::File writeSineWav (const juce::File& file, double hz, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto v =
            0.3f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / 44100.0);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return sonivo::test::writeWavFile (file, audio, 44100.0);
}

/** Records the warning boxes instead of showing them, while it lives. */
struct RecordedWarnings
{
    std::vector<std::pair<juce::String, juce::String>> boxes;
    WarningMessageBox::ScopedRunner runner{
        [this] (const juce::String& title, const juce::String& message)
        { boxes.emplace_back (title, message); }};
};

/** A player instance (over a library database in the test's HOME, updated without a window)
    with its real undo manager, and two generated samples. */
class PlayerInstanceFixture : public ::testing::Test
{
protected:
    /** Over the given library, or a new library database. */
    explicit PlayerInstanceFixture (std::unique_ptr<SonivoSampleLibrary> library = {})
    {
        SonivoSettings::getInstance ();
        if (library == nullptr)
            library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                               { job.run (nullptr); });
        instance = new SonivoPlayerInstance (std::move (library));
        engine = instance->engine.get ();
        // Under the test program's own temporary HOME: test processes running side by side
        // once shared "/tmp/actions(n)" names, and one's teardown deleted another's samples.
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getNonexistentChildFile ("actions", "");
        sampleA = writeSineWav (folder.getChildFile ("Loops/tone_a.wav"), 440.0, 22050);
        sampleB = writeSineWav (folder.getChildFile ("Loops/tone_b.wav"), 660.0, 33075);
    }

    ~PlayerInstanceFixture () override
    {
        instance->undoManager->clearUndoHistory ();
        engine = nullptr;
        instance = nullptr;
        folder.deleteRecursively ();
    }

    juce::UndoManager& undoManager () { return *instance->undoManager; }
    SonivoLoopMixer& mixer () { return *engine->getLoopMixer (); }

    tvnControllableAPI::Parameter* param (int loop, const juce::String& name)
    {
        auto* p = engine->getLoop (loop)->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    juce::String text (int loop, const juce::String& name)
    {
        return param (loop, name)->getValue ()->toString ();
    }
    double number (int loop, const juce::String& name)
    {
        return param (loop, name)->getValue ()->getAsDouble ();
    }
    bool flag (int loop, const juce::String& name)
    {
        return param (loop, name)->getValue ()->getAsBool ();
    }
    void set (int loop, const juce::String& name, double value)
    {
        param (loop, name)->getValue ()->setAsDouble (value);
    }
    void setText (int loop, const juce::String& name, const juce::String& value)
    {
        param (loop, name)->getValue ()->setFromString (value);
    }
    tvnControllableAPI::Parameter* editLoopIndex ()
    {
        return engine->getDispatcher ()->getEditLoopIndexParameter ();
    }

    /** The saved values of one loop, as text, for comparing whole states. */
    juce::String loopState (int loop)
    {
        return tvnControllableToolbox::saveControllableToXml (
                   engine->getLoop (loop)->getControllable ())
            .toString ();
    }
    juce::String engineState ()
    {
        return tvnControllableToolbox::saveControllableToXml (engine->getControllable ())
            .toString ();
    }

    /** Waits until the loop's sample preparation has settled. */
    bool waitUntilSettled (int loop, int timeoutMs = 20000)
    {
        pumpMessagesFor (30);
        return pumpMessagesUntil (
            [&]
            {
                return !flag (loop, "adjusting") && !flag (loop, "rendering") &&
                       engine->getSampleManager ()->getPreparationThread ().getNumQueuedJobs () ==
                           0;
            },
            timeoutMs);
    }
    bool loadSample (int loop, const juce::File& file)
    {
        setText (loop, "fileName", file.getFullPathName ());
        return waitUntilSettled (loop);
    }
    int sampleFrames (int loop) { return param (loop, "totalLength")->getValue ()->getAsInt (); }

    SonivoPlayerInstance::Ptr instance;
    SonivoEngine* engine = nullptr;
    juce::File folder, sampleA, sampleB;
};
} // namespace sonivo::test
