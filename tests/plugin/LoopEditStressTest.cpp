// Random loop edits (copy, map, paste, move, clear, undo, redo) on loops that have every
// feature set, while the loops play and their samples are prepared and rendered: no edit may
// crash a preparation, and once everything has settled every loop plays the rendering of the
// sample it names, with its settings, and a cleared loop plays nothing.
//
// The edits are drawn from a seed, printed at the start; SONIVO_LOOP_EDIT_SEED replays a run
// and SONIVO_LOOP_EDIT_ROUNDS runs more rounds (scripts/loop-edit-soak runs it for long).

#include "engine/samples/PreparedSampleKey.h"
#include "plugin/actions/ChromaticMapAction.h"
#include "plugin/actions/ClearKeyAction.h"
#include "plugin/actions/CopyLoopAction.h"
#include "plugin/actions/MoveLoopAction.h"
#include "plugin/actions/PasteLoopParametersAction.h"
#include "plugin/actions/SamplerMapAction.h"
#include "plugin/actions/SliceMapAction.h"
#include "tests/plugin/ActionTestSupport.h"
#include "tests/support/AudioCallbackThread.h"

#include <cstdlib>
#include <iostream>
#include <random>

namespace
{
using sonivo::test::PlayerInstanceFixture;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;
using sonivo::test::writeSineWav;

/** The edits move between six loops: three filled ones, three empty at first. */
constexpr int numEditedLoops = 6;
constexpr int numFilledLoops = 3;
constexpr int actionsPerRound = 100;

unsigned int numberFromEnvironment (const char* name, unsigned int otherwise)
{
    const char* given = std::getenv (name);
    return given != nullptr ? (unsigned int)std::strtoul (given, nullptr, 10) : otherwise;
}

class LoopEditStress : public PlayerInstanceFixture
{
protected:
    /** Pitch, formant, slices of pitch, gain, balance and reverse, a low-pass filter,
        Vari-Speed at twice the speed, a loop range, attack and release, a stretch mode. */
    void fillLoop (int loop, const juce::File& file, const char* stretchMode)
    {
        setText (loop, "fileName", file.getFullPathName ());
        set (loop, "pitchSemitones.xyMode", 7.0);
        set (loop, "formantFactor.xyMode", 1.25);
        setSlices (loop, "pitchSemitones", {0.0, 3.0});
        setSlices (loop, "gain", {1.0, 0.5, 0.8, 1.0});
        setSlices (loop, "balance", {-0.5, 0.5, -0.5, 0.5});
        setSlices (loop, "reverse", {0.0, 1.0, 0.0, 1.0});
        setText (loop, "filterType", "Low");
        set (loop, "filterFrequency", 2000.0);
        set (loop, "resamplingMode", 0.0); // Vari-Speed
        set (loop, "resamplingRatio.xyMode", 2.0);
        set (loop, "beginLoopFraction", 0.25);
        set (loop, "endLoopFraction", 0.75);
        for (const char* envelope : {"envelopeAttack", "envelopeRelease"})
            set (loop, envelope, 0.3 * param (loop, envelope)->getMaximum ()->getAsDouble ());
        setText (loop, "durmixProcMode", stretchMode);
    }

    void setSlices (int loop, const juce::String& name, std::initializer_list<double> values)
    {
        param (loop, name + ".snapMode")->getValue ()->setAsInt ((int)values.size ());
        auto* slices = param (loop, name + ".slices");
        int i = 0;
        for (double v : values)
            slices->getValueList ()->getItem (i++)->setAsDouble (v);
        slices->notifyListeners (false);
    }

    bool allSettled ()
    {
        for (int loop = 0; loop < numEditedLoops; ++loop)
            if (flag (loop, "adjusting") || flag (loop, "rendering"))
                return false;
        return engine->getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0;
    }

    juce::UndoableAction* randomAction (std::mt19937& random)
    {
        auto pick = [&random] (int n)
        { return std::uniform_int_distribution<int> (0, n - 1) (random); };
        const int target = pick (numEditedLoops);
        int other = pick (numEditedLoops - 1);
        if (other >= target)
            ++other;
        switch (pick (7))
        {
        case 0:
            return new CopyLoopAction (engine, target, editLoopIndex (), other);
        case 1:
            return new MoveLoopAction (engine, target, other, editLoopIndex ());
        case 2:
            return new ClearKeyAction (engine, target);
        case 3:
            return new PasteLoopParametersAction (
                engine, target,
                new SharedXmlDocument (tvnControllableToolbox::saveControllableToXml (
                    engine->getLoop (other)->getControllable ())));
        case 4:
            return new ChromaticMapAction (engine, target, pick (25) - 12);
        case 5:
            return new SliceMapAction (engine, target, other, pick (4));
        default:
            return new SamplerMapAction (engine, target, pick (13));
        }
    }

    /** An edit that takes a loop's sample away (the loop cleared, moved away, or given the
        settings of an empty loop) or undoes the last edit. */
    juce::UndoableAction* takeSampleAway (std::mt19937& random, int loop)
    {
        auto pick = [&random] (int n)
        { return std::uniform_int_distribution<int> (0, n - 1) (random); };
        int other = pick (numEditedLoops - 1);
        if (other >= loop)
            ++other;
        switch (pick (3))
        {
        case 0:
            return new ClearKeyAction (engine, loop);
        case 1:
            return new MoveLoopAction (engine, other, loop, editLoopIndex ());
        default:
            return new CopyLoopAction (engine, loop, editLoopIndex (), other);
        }
    }

    /** Half of the edits are drawn at random (an undo one in five, a redo one in ten, else an
        action) and followed by a pause of up to 150 ms. The other half wait
        until some loop's preparation is under way and, a few milliseconds into it (where
        its rendering begins), take that loop's sample away or undo the last edit: the moment
        at which an edit meets a rendering. */
    void editOnce (std::mt19937& random)
    {
        auto pick = [&random] (int n)
        { return std::uniform_int_distribution<int> (0, n - 1) (random); };
        if (pick (2) == 0)
        {
            const int kind = pick (10);
            if (kind < 2)
                undoManager ().undo ();
            else if (kind == 2)
                undoManager ().redo ();
            else
            {
                undoManager ().beginNewTransaction ();
                undoManager ().perform (randomAction (random));
            }
            pumpMessagesFor (pick (150));
            return;
        }

        pumpMessagesUntil ([&] { return preparingLoop () >= 0; }, 400);
        pumpMessagesFor (pick (30));
        const int loop = preparingLoop ();
        if (loop < 0 || pick (4) == 0)
        {
            undoManager ().undo ();
            return;
        }
        undoManager ().beginNewTransaction ();
        undoManager ().perform (takeSampleAway (random, loop));
    }

    /** A loop whose preparation is under way, or -1. */
    int preparingLoop ()
    {
        for (int loop = 0; loop < numEditedLoops; ++loop)
            if (flag (loop, "rendering"))
                return loop;
        return -1;
    }
};

TEST_F (LoopEditStress, RandomEditsWhileLoopsPlayAndRenderNeverCrashAndEndOnTheirSamples)
{
    const auto seed = numberFromEnvironment ("SONIVO_LOOP_EDIT_SEED", std::random_device{}());
    const auto rounds = numberFromEnvironment ("SONIVO_LOOP_EDIT_ROUNDS", 2);
    std::cout << "LoopEditStress: seed " << seed << ", " << rounds << " rounds of "
              << actionsPerRound << " edits (SONIVO_LOOP_EDIT_SEED=" << seed << " replays it)"
              << std::endl;
    SCOPED_TRACE (testing::Message () << "seed " << seed);
    std::mt19937 random (seed);

    // The loops' tempos differ from the master tempo: each setting is rendered.
    const juce::File files[numFilledLoops] = {
        writeSineWav (folder.getChildFile ("Loops/tone_120_a.wav"), 440.0, 44100),
        writeSineWav (folder.getChildFile ("Loops/tone_100_b.wav"), 330.0, 52920),
        writeSineWav (folder.getChildFile ("Loops/tone_120_c.wav"), 550.0, 22050)};
    const char* modes[numFilledLoops] = {"Pro V3", "Efficient", "Transient"};
    auto* master = engine->getControllable ();
    master->findParameter ("master.outputBpm")->getValue ()->setAsDouble (97.0);
    master->findParameter ("master.masterBpm")->getValue ()->setAsDouble (97.0);

    for (unsigned int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (testing::Message () << "round " << round);
        for (int loop = 0; loop < numFilledLoops; ++loop)
            fillLoop (loop, files[loop], modes[loop]);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return allSettled (); }, 120000));

        {
            sonivo::test::AudioCallbackThread player (*engine->getAudioSource (), 32, 128, 1);
            for (int loop = 0; loop < numEditedLoops; ++loop)
                engine->requestLoopTriggered (loop, true, 1.0f);
            for (int i = 0; i < actionsPerRound; ++i)
                editOnce (random);
            // Every loop prepared again, as the views ask after their edits: each then plays
            // the rendering of its sample with its settings of now.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return allSettled (); }, 120000));
            for (int loop = 0; loop < numEditedLoops; ++loop)
                param (loop, "adjusting")->getValue ()->setAsBool (true);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return allSettled (); }, 120000));
        }

        for (int loop = 0; loop < numEditedLoops; ++loop)
        {
            SCOPED_TRACE (testing::Message () << "loop " << loop);
            const auto url = text (loop, "fileName");
            const auto playing = engine->getLoop (loop)->getSampleSource ().getCurrentSample ();
            if (url.isEmpty ())
            {
                EXPECT_EQ (playing, nullptr);
                EXPECT_EQ (sampleFrames (loop), 0);
                continue;
            }
            ASSERT_NE (playing, nullptr);
            const auto rendered = makePreparedSampleKey (
                url,
                engine->getLoop (loop)->getSampleSource ().getPreRenderChain ().makeCacheKey ());
            EXPECT_TRUE (playing->key == rendered ||
                         playing->key == makePreparedSampleKey (url, {}))
                << playing->key << " is not the rendering of " << url;
            EXPECT_EQ (sampleFrames (loop), playing->forwardBuffer->getNumSamples ());
        }
    }
}
} // namespace
