/*
 * Calls the player processor directly, with no host in between, and checks what its blocks,
 * layouts and saved states do to the engine. In the fixture's tests MIDI notes and the play head's
 * answers go in through processBlock, and the effects are read back from the engine's parameters
 * by path. The state tests save a blob, change the player or the blob's XML, restore, and compare.
 * The later tests outside the fixture build their own processors, because they depend on how many
 * are alive or on another block size and sample rate. Settings, the default look-and-feel and the
 * parameter types' change queues are shared by the whole process, so a test that alters one has to
 * leave it usable for the next.
 */
#include "controllable/lib/ParameterTypeInstances.h"
#include "engine/settings/SonivoSettings.h"
#include "plugin/ResidentCode.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using sonivo::test::makePlayerProcessor;
using sonivo::test::notes;
using sonivo::test::TestPlayHead;

namespace
{
/** One player processor, prepared at 48 kHz for 512-frame blocks with the default layout. */
class PlayerFixture : public ::testing::Test
{
protected:
    // The buffer takes its channel count from the layout in force here, 2 channels with just the
    // first bus on. A test that enables more buses has to resize it before it renders.
    PlayerFixture ()
    {
        processor = makePlayerProcessor ();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (48000.0, 512);
        buffer.setSize (processor->getTotalNumOutputChannels (), 512);
    }

    ~PlayerFixture () override
    {
        // A test may have destroyed the processor itself, as the one that restores into a fresh
        // instance does.
        if (processor != nullptr)
            processor->releaseResources ();
    }

    // Takes the full dotted path from the engine down, such as "loop5.gain.xyMode". Many tests use
    // the result unchecked, so the path has to exist.
    tvnControllableAPI::Parameter* param (const juce::String& path)
    {
        return processor->getEngine ().getControllable ()->findParameter (path);
    }

    // Loops count from 0 to 71 and note 36 plays loop 0, so the loop of a note is the note minus
    // 36: note 50 is loop 14.
    bool triggered (int loop)
    {
        return processor->getEngine ()
            .getLoop (loop)
            ->getTriggerParameter ()
            ->getValue ()
            ->getAsBool ();
    }

    // Takes the events by value because processBlock wants a buffer it may change, and so that a
    // block without notes is just render (). The audio buffer is not cleared between blocks; the
    // tests that call this look at parameters, not at the sound.
    void render (juce::MidiBuffer midi = {}) { processor->processBlock (buffer, midi); }

    std::unique_ptr<SonivoPluginProcessor> processor;
    TestPlayHead playHead;
    juce::AudioBuffer<float> buffer;
};

/** Cuts a loop's slices into as many slices as values and gives them the values. */
void setSlices (tvnControllableAPI::Parameter* snapMode, tvnControllableAPI::Parameter* slices,
                std::initializer_list<double> values)
{
    // The snap mode is the number of slices and goes first: the loop below addresses the list's
    // items by index, so for four values the items 0 to 3 must already be there.
    snapMode->getValue ()->setAsInt ((int)values.size ());
    int i = 0;
    for (double v : values)
        slices->getValueList ()->getItem (i++)->setAsDouble (v);
    // Comes after the last item, so that the listeners told here find the complete set of values
    // and not a half-filled one.
    slices->notifyListeners (false);
}

// Copies the values out so that a test can compare number, order and content of the slices with
// one vector.
std::vector<double> sliceValues (tvnControllableAPI::Parameter* slices)
{
    std::vector<double> values;
    for (auto* item : slices->getValueList ()->getItems ())
        values.push_back (item->getAsDouble ());
    return values;
}

// Turns a blob back into its XML text, so that states are compared by content. A blob that cannot
// be read gives an empty string, which means two unreadable blobs compare equal: one side of a
// comparison has to be known to parse.
juce::String stateText (const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    return xml != nullptr ? xml->toString () : juce::String ();
}
} // namespace

// A bus is named after its two channels counted from 1, so bus 0 is "1-2" and bus 15 is "31-32".
// The disabled buses exist and have a stereo default layout but add no channels, hence 16 buses
// and a total of 2 channels.
TEST_F (PlayerFixture, FixedAnswersAndSixteenStereoOutputsWithOnlyTheFirstEnabled)
{
    EXPECT_EQ (processor->getName (), "Sonivo");
    EXPECT_TRUE (processor->acceptsMidi ());
    EXPECT_FALSE (processor->producesMidi ());
    EXPECT_FALSE (processor->hasEditor ());
    EXPECT_EQ (processor->createEditor (), nullptr);
    EXPECT_EQ (processor->getNumPrograms (), 0);
    EXPECT_EQ (processor->getTailLengthSeconds (), 0.0);

    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        SCOPED_TRACE (bus);
        auto* b = processor->getBus (false, bus);
        EXPECT_EQ (b->getName (), juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2));
        EXPECT_EQ (b->getDefaultLayout (), juce::AudioChannelSet::stereo ());
        EXPECT_EQ (b->isEnabled (), bus == 0);
    }
    EXPECT_EQ (processor->getTotalNumOutputChannels (), 2);
}

// The layouts are put to the processor's own rule first, without applying them, and then two of
// them are really set, where the channel total shows that they took effect.
TEST_F (PlayerFixture, LayoutsWithStereoOrDisabledBusesAreAcceptedOthersRefused)
{
    const auto stereo = juce::AudioChannelSet::stereo ();
    // Builds sixteen stereo outputs and replaces the one at the given index; -1 replaces none.
    auto layoutWith = [&] (int bus, juce::AudioChannelSet set)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (int i = 0; i < 16; ++i)
            layout.outputBuses.add (stereo);
        if (bus >= 0)
            layout.outputBuses.getReference (bus) = set;
        return layout;
    };
    EXPECT_TRUE (processor->checkBusesLayoutSupported (processor->getBusesLayout ()));
    EXPECT_TRUE (processor->isBusesLayoutSupported (layoutWith (-1, stereo)));
    EXPECT_TRUE (
        processor->isBusesLayoutSupported (layoutWith (7, juce::AudioChannelSet::disabled ())));
    EXPECT_FALSE (
        processor->isBusesLayoutSupported (layoutWith (7, juce::AudioChannelSet::mono ())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (
        layoutWith (0, juce::AudioChannelSet::create5point1 ())));
    // A layout without a single bus holds none of a refused kind, so the rule accepts it.
    EXPECT_TRUE (processor->isBusesLayoutSupported ({}));

    // Switching every bus on, as a host does for the multi-output set-up, is taken.
    auto all = layoutWith (-1, stereo);
    // The fixture has prepared the processor, and the bus layout is changed while it is not
    // prepared to play. The fixture's destructor then releases a second time.
    processor->releaseResources ();
    EXPECT_TRUE (processor->setBusesLayout (all));
    EXPECT_EQ (processor->getTotalNumOutputChannels (), 32);
    EXPECT_TRUE (processor->setBusesLayout (layoutWith (3, juce::AudioChannelSet::disabled ())));
    // One bus of the sixteen is off, which leaves 15 times 2 channels.
    EXPECT_EQ (processor->getTotalNumOutputChannels (), 30);
}

// Sends one message per block and reads the loop's trigger and its fine gain, which a note-on sets
// to velocity / 127: velocity 64 gives about 0.504.
TEST_F (PlayerFixture, NotesTriggerLoopsWithTheirVelocity)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        int loop;
        bool on;
        float velocity; // the loop's "gain.fine" after a note-on
    };
    // The rows run in order on one player and build on each other: the note-on at velocity 0 ends
    // the loop 4 that the row before started, and the last row ends loop 0 from the first. Loop 71
    // is left on, which the check after the table counts on.
    const Case cases[] = {
        {"note 36 at 127", juce::MidiMessage::noteOn (1, 36, (juce::uint8)127), 0, true, 1.0f},
        {"note 40 at 64, channel 9", juce::MidiMessage::noteOn (9, 40, (juce::uint8)64), 4, true,
         64.0f / 127.0f},
        {"note-on at velocity 0 is a note-off", juce::MidiMessage::noteOn (1, 40, (juce::uint8)0),
         4, false, 0},
        {"note 107 is the last loop", juce::MidiMessage::noteOn (1, 107, (juce::uint8)100), 71,
         true, 100.0f / 127.0f},
        {"note-off", juce::MidiMessage::noteOff (1, 36, (juce::uint8)30), 0, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        render (notes ({c.message}));
        EXPECT_EQ (triggered (c.loop), c.on);
        // Rows that end a note carry no velocity to compare; their 0 is a filler.
        if (c.on)
        {
            EXPECT_NEAR (processor->getEngine ()
                             .getLoop (c.loop)
                             ->getGainFineParameter ()
                             ->getValue ()
                             ->getAsDouble (),
                         c.velocity, 1e-6);
        }
    }

    // Out of range notes and other messages trigger nothing.
    render (notes ({juce::MidiMessage::noteOn (1, 35, (juce::uint8)100),
                    juce::MidiMessage::noteOn (1, 108, (juce::uint8)100),
                    juce::MidiMessage::controllerEvent (1, 36, 127),
                    juce::MidiMessage::pitchWheel (1, 100)}));
    // Notes 35 and 108 lie just outside the 72 loops (36 to 107). Loop 71 is still held from the
    // table, so it has to be the one loop that is on.
    for (int loop = 0; loop < 72; ++loop)
        EXPECT_EQ (triggered (loop), loop == 71) << loop;
}

// In both two-note blocks the higher note comes first, so a player that simply took the last
// note-on would name the wrong loop.
TEST_F (PlayerFixture, TheHighestNoteOnOfABlockBecomesTheEditLoopWhileTriggerSwitchIsOn)
{
    auto* editLoop = param ("editLoopIndex");
    auto* triggerSwitch = param ("triggerSwitch");

    triggerSwitch->getValue ()->setAsBool (false);
    // 9 is neither loop 4 nor loop 2, which the two notes would select, so a selection made with
    // the switch off would show.
    editLoop->getValue ()->setAsInt (9);
    render (notes ({juce::MidiMessage::noteOn (1, 40, (juce::uint8)100),
                    juce::MidiMessage::noteOn (1, 38, (juce::uint8)100)}));
    EXPECT_EQ (editLoop->getValue ()->getAsInt (), 9);

    triggerSwitch->getValue ()->setAsBool (true);
    render (notes ({juce::MidiMessage::noteOn (1, 41, (juce::uint8)100),
                    juce::MidiMessage::noteOn (1, 39, (juce::uint8)100)}));
    // Note 41 gives 41 - 36 = 5; the later and lower note 39 would have given 3.
    EXPECT_EQ (editLoop->getValue ()->getAsInt (), 5);

    // A note above the loops still names the last loop; note-offs never select.
    render (notes ({juce::MidiMessage::noteOn (1, 120, (juce::uint8)100)}));
    // 120 - 36 is 84, which is held to the last index, 71. For choosing the edit loop the note is
    // clamped, whereas for triggering a note above 107 is ignored.
    EXPECT_EQ (editLoop->getValue ()->getAsInt (), 71);
    render (notes ({juce::MidiMessage::noteOff (1, 36)}));
    EXPECT_EQ (editLoop->getValue ()->getAsInt (), 71);
}

// What counts is the change of the transport between two blocks, not its state: a start switches
// trigger play mode off and makes it unavailable, and a stop makes it available again and releases
// the loops unless the mode is on.
TEST_F (PlayerFixture, TransportStartEndsTriggerPlayModeAndStopReleasesTheLoops)
{
    auto* mode = param ("master.triggerPlayMode");
    auto* available = param ("master.triggerPlayModeAvailable");
    mode->getValue ()->setAsBool (true);

    render (notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100),
                    juce::MidiMessage::noteOn (1, 37, (juce::uint8)100)}));
    // The notes were taken in a block with the transport standing, so this block is the first to
    // see it run.
    playHead.playing = true;
    render ();
    EXPECT_FALSE (mode->getValue ()->getAsBool ());
    EXPECT_FALSE (available->getValue ()->getAsBool ());
    // The start ends the mode but not the notes: the loop goes on until the transport stops.
    EXPECT_TRUE (triggered (0));

    playHead.playing = false;
    render ();
    EXPECT_FALSE (triggered (0));
    EXPECT_FALSE (triggered (1));
    EXPECT_TRUE (available->getValue ()->getAsBool ());

    // A second stopped block changes nothing more.
    render (notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100)}));
    // The transport already stood in the blocks before, so there is no stop to act on here.
    // Releasing the loops in any stopped block would cut off a note played while the host stands
    // still.
    render ();
    EXPECT_TRUE (triggered (0));

    // While trigger play mode is on, a stopping transport leaves the loops alone.
    playHead.playing = true;
    // The start has to be rendered before the mode is set, because it switches the mode off; set
    // earlier, the mode would be gone by the time the transport stops.
    render ();
    mode->getValue ()->setAsBool (true);
    playHead.playing = false;
    render ();
    EXPECT_TRUE (triggered (0));

    // No position: transport and tempo are not looked at.
    playHead.hasPosition = false;
    mode->getValue ()->setAsBool (false);
    render ();
    EXPECT_TRUE (triggered (0));
}

// The rows share one player, so a row whose tempo is ignored expects the value the last accepted
// row left: after 97.5 the zero, the negative, the NaN and the infinity all leave 97.5.
TEST_F (PlayerFixture, HostTempoBecomesTheOutputTempoAsTheHostGivesIt)
{
    auto* output = param ("master.outputBpm");
    struct Case
    {
        const char* what;
        double host;
        double expected;
    };
    const Case cases[] = {
        {"first tempo", 120.0, 120.0},
        {"same tempo", 120.0, 120.0},
        {"new tempo", 97.5, 97.5},
        {"zero ignored", 0.0, 97.5},
        {"negative ignored", -60.0, 97.5},
        {"NaN ignored", std::nan (""), 97.5},
        {"infinity ignored", INFINITY, 97.5},
        {"above the master range", 999.0, 999.0},
        {"below the master range", 12.0, 12.0},
        {"fractional, kept exactly", 87.654321, 87.654321},
        {"zero after a low tempo still ignored", 0.0, 87.654321},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        playHead.bpm = c.host;
        render ();
        // Compared exactly, without a tolerance, because the host's number has to arrive unrounded
        // and not limited to the master tempo's range.
        EXPECT_EQ (output->getValue ()->getAsDouble (), c.expected);
    }
}

TEST_F (PlayerFixture, ResetFromAnotherThreadReleasesTheLoopsAtTheNextBlock)
{
    render (notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100),
                    juce::MidiMessage::noteOn (1, 50, (juce::uint8)100)}));
    ASSERT_TRUE (triggered (0));
    // Joining at once means that reset has returned before the next check, so a loop that is still
    // on proves that reset leaves the release to the next block.
    std::thread ([this] { processor->reset (); }).join ();
    EXPECT_TRUE (triggered (0)); // only requested so far
    render ();
    EXPECT_FALSE (triggered (0));
    EXPECT_FALSE (triggered (14));
}

// Runs the paths a block can take (notes on and off, transport starts and stops, a tempo change)
// and counts the memory allocations made meanwhile.
TEST_F (PlayerFixture, ProcessBlockAllocatesNothing)
{
    playHead.playing = false;
    playHead.bpm = 120.0;
    param ("triggerSwitch")->getValue ()->setAsBool (true);
    // One block goes by uncounted, so that work done once for a first block does not enter the
    // count.
    render ();
    // The MIDI buffers are filled ahead because adding events allocates.
    juce::MidiBuffer on = notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100),
                                  juce::MidiMessage::noteOn (1, 60, (juce::uint8)90)});
    juce::MidiBuffer off =
        notes ({juce::MidiMessage::noteOff (1, 36), juce::MidiMessage::noteOff (1, 60)});
    juce::MidiBuffer none;

    // On a thread of its own, as a host's audio thread: changes made on the message thread
    // reach its listeners by a posted message, which is allowed to allocate.
    std::size_t allocations = 1;
    std::thread audio (
        [&]
        {
            sonivo::test::AllocationCounter counter;
            // Over the 40 blocks the transport changes every 5 (standing in 0 to 4, running in 5
            // to 9), the tempo changes at block 20, notes start in blocks 0, 4, 8 and so on and
            // end in 2, 6, 10 and so on. The odd blocks have no events.
            for (int i = 0; i < 40; ++i)
            {
                playHead.playing = (i / 5) % 2 == 1;
                playHead.bpm = i < 20 ? 120.0 : 96.0;
                processor->processBlock (buffer, i % 4 == 0 ? on : i % 4 == 2 ? off : none);
            }
            // The count starts out as 1 outside, so a thread that never got here would fail the
            // test instead of passing with zero.
            allocations = counter.count ();
        });
    audio.join ();
    EXPECT_EQ (allocations, 0u);
}

TEST_F (PlayerFixture, AMessageThreadTooBusyToTakeChangesCostsTheAudioThreadNoWrites)
{
    // A host whose message thread stalls until the change FIFOs are full: every change the
    // notes make overruns them. Their lines could wait on whoever reads standard error, so the
    // audio thread leaves them to the message thread, which writes them once it runs again.
    const auto types = tvnControllableLib::processWideParameterTypes ();
    // Adds up, over the parameter types, the overrun lines that were noted but not yet written.
    const auto owedLines = [&]
    {
        int owed = 0;
        for (auto* type : types)
            owed += type->getNumOwedOverrunLines ();
        return owed;
    };
    render ();
    // Cancelled entries: the ticks skip them.
    for (auto* type : types)
        while (type->getNumQueuedChanges () < tvnControllableLib::LockFreeParameterFifo::capacity - 1)
            type->pushChangedParameter (nullptr);

    juce::MidiBuffer on = notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100),
                                  juce::MidiMessage::noteOn (1, 60, (juce::uint8)90)});
    juce::MidiBuffer off =
        notes ({juce::MidiMessage::noteOff (1, 36), juce::MidiMessage::noteOff (1, 60)});
    std::string duringBlocks;
    {
        sonivo::test::StderrCapture capture;
        // The message thread waits in join and runs no message loop, so nothing empties the queues
        // while the blocks are played.
        std::thread audio (
            [&]
            {
                // On and off alternate so that the blocks go on changing parameters: a note that
                // is already on could leave nothing to report.
                for (int i = 0; i < 8; ++i)
                    processor->processBlock (buffer, i % 2 == 0 ? on : off);
            });
        audio.join ();
        duringBlocks = capture.text ();
    }
    // Read before the message loop runs again, because running it writes the lines and brings the
    // number down to 0.
    const int owed = owedLines ();
    EXPECT_GT (owed, 0); // the notes' changes did overrun
    EXPECT_EQ (duringBlocks, "");

    std::string afterwards;
    {
        sonivo::test::StderrCapture capture;
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
            [&]
            {
                // Waits for both: the queues must be empty and the lines written. Stopping at the
                // first of the two could cut the captured text short.
                for (auto* type : types)
                    if (type->getNumQueuedChanges () > 0)
                        return false;
                return owedLines () == 0;
            }));
        afterwards = capture.text ();
    }
    // One line is expected for each one owed, and each reports no free space because the queues
    // were full throughout: with 3 owed the text is the same line three times.
    std::string expected;
    for (int i = 0; i < owed; ++i)
        expected += "overrun in LockFreeParameterFifo, freespace is 0/65536\n";
    // The sizes are compared first because they tell how much is missing or too much. The texts
    // are compared inside EXPECT_TRUE, so that a failure does not print both in full.
    EXPECT_EQ (afterwards.size (), expected.size ());
    EXPECT_TRUE (afterwards == expected);
}

TEST_F (PlayerFixture, PreparingToPlayBringsThePlayersCodeIntoMemory)
{
    // The pages of this program that nothing has touched yet leave the system's cache; after
    // prepareToPlay every page of the code's file is in memory, so that a path the audio thread
    // takes for the first time does not read it from disk.
    if (!canMakeOwnCodeResident ())
        GTEST_SKIP () << "a sanitizer build: the player leaves its code to the system";
    // The descriptor serves only to name the file to the system. The advice concerns the file's
    // cached pages as a whole and outlasts the descriptor, which can be closed straight away.
    const int file = ::open ("/proc/self/exe", O_RDONLY);
    ASSERT_GE (file, 0);
    ::posix_fadvise (file, 0, 0, POSIX_FADV_DONTNEED);
    ::close (file);
    // A negative share means that it could not be found out, which is different from 0, nothing in
    // memory.
    const double before = residentShareOfOwnCode ();
    ASSERT_GE (before, 0.0) << "the system cannot tell which pages are in memory";
    // The fixture has already prepared the player once. This call has to bring the pages in again
    // after they were given up, so loading the code just the first time would not do.
    processor->prepareToPlay (48000.0, 512);
    const double after = residentShareOfOwnCode ();
    // Leaves room for one page in a thousand, which the system may take back between the loading
    // and the look.
    EXPECT_GE (after, 0.999) << "resident before: " << before;
}

// Sets saved and unsaved parameters, saves, checks the blob's layout and content, then restores
// into a new player and saves again.
TEST_F (PlayerFixture, StateHoldsOnlySavedParametersAndRestoresInAFreshInstance)
{
    param ("triggerSwitch")->getValue ()->setAsBool (true);
    param ("master.masterBpm")->getValue ()->setAsDouble (133.0);
    param ("loop5.gain.xyMode")->getValue ()->setAsDouble (0.3);
    // The loop being edited belongs to the session and not to the state, so this 17 must appear
    // neither in the text nor in the restored player.
    param ("editLoopIndex")->getValue ()->setAsInt (17);
    setSlices (param ("loop5.pitchSemitones.snapMode"), param ("loop5.pitchSemitones.slices"),
               {3.0, -2.0, 0.0, 7.0});
    setSlices (param ("loop5.formantFactor.snapMode"), param ("loop5.formantFactor.slices"),
               {0.8, 1.25});

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    // Four bytes of magic, four of length and the closing zero make 9, so a longer blob holds some
    // text.
    ASSERT_GT (blob.getSize (), 9u);
    EXPECT_EQ (juce::String ((const char*)blob.getData (), 4), "VC2!");
    EXPECT_EQ (static_cast<const char*> (blob.getData ())[blob.getSize () - 1], 0);
    const auto text = stateText (blob);
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName (), "state");
    ASSERT_NE (xml->getChildByName ("c"), nullptr);
    EXPECT_EQ (xml->getChildByName ("c")->getStringAttribute ("prefix"), "engine");
    // The quotes are part of what is searched. With them "trigger" matches just an attribute with
    // exactly that value, and not "triggerSwitch", which is saved and would otherwise fail the
    // test.
    for (auto* unsaved :
         {"\"editLoopIndex\"", "\"trigger\"", ".edit\"", "\"editLoop.", "triggerPlayMode"})
        EXPECT_FALSE (text.contains (unsaved)) << unsaved;

    // The first player goes before the second is made, so that nothing it still holds can pass for
    // a restored value. The fixture's destructor allows for the null pointer.
    processor->releaseResources ();
    processor.reset ();

    auto fresh = makePlayerProcessor ();
    auto* engine = fresh->getEngine ().getControllable ();
    fresh->setStateInformation (blob.getData (), (int)blob.getSize ());
    EXPECT_TRUE (engine->findParameter ("triggerSwitch")->getValue ()->getAsBool ());
    EXPECT_DOUBLE_EQ (engine->findParameter ("master.masterBpm")->getValue ()->getAsDouble (),
                      133.0);
    EXPECT_NEAR (engine->findParameter ("loop5.gain.xyMode")->getValue ()->getAsDouble (), 0.3,
                 1e-9);
    // Checked as "not 17" and not against a default, since the point is that the saved player's
    // choice does not travel.
    EXPECT_NE (engine->findParameter ("editLoopIndex")->getValue ()->getAsInt (), 17);
    EXPECT_EQ (sliceValues (engine->findParameter ("loop5.pitchSemitones.slices")),
               (std::vector<double>{3.0, -2.0, 0.0, 7.0}));
    EXPECT_EQ (sliceValues (engine->findParameter ("loop5.formantFactor.slices")),
               (std::vector<double>{0.8, 1.25}));

    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Saving the restored player has to give the very same text, which also catches parameters
    // that the checks above do not name.
    EXPECT_EQ (stateText (again), text);
}

// Makes an older state by taking the slice entries out of a current one, then restores it over a
// player whose slices are set: entries the state lacks have to fall back to neutral, not keep what
// was there.
TEST_F (PlayerFixture, AStateSavedBeforeLoopsKeptPitchAndFormantSlicesLoadsThemNeutral)
{
    // The state of a player whose loops had no pitch and formant slices yet.
    param ("loop2.gain.xyMode")->getValue ()->setAsDouble (0.4);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    ASSERT_NE (xml, nullptr);
    auto* engineGroup = xml->getChildByAttribute ("prefix", "engine");
    ASSERT_NE (engineGroup, nullptr);
    int removed = 0;
    for (auto* entry = engineGroup->getFirstChildElement (); entry != nullptr;)
    {
        // The next entry is fetched first because removing an entry deletes it, and with it the
        // link to its neighbour.
        auto* next = entry->getNextElement ();
        const auto name = entry->getStringAttribute ("name");
        // The ".s" at the end matches ".slices" and ".snapMode" but leaves other entries of the
        // two, such as ".xyMode", in place.
        if (name.contains ("pitchSemitones.s") || name.contains ("formantFactor.s"))
        {
            engineGroup->removeChildElement (entry, true);
            ++removed;
        }
        entry = next;
    }
    // 4 times 72 is 288. Another number would mean that the names have changed and that the state
    // built here is no longer the one meant.
    ASSERT_EQ (removed, 4 * 72); // ".slices" and ".snapMode" of both, in every loop
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);

    // Moves the player away from the saved state, so that a restore that did nothing would leave
    // 0.9 and the slices set below.
    param ("loop2.gain.xyMode")->getValue ()->setAsDouble (0.9);
    setSlices (param ("loop2.pitchSemitones.snapMode"), param ("loop2.pitchSemitones.slices"),
               {5.0, -5.0});
    setSlices (param ("loop2.formantFactor.snapMode"), param ("loop2.formantFactor.slices"),
               {1.5, 0.6});
    processor->setStateInformation (older.getData (), (int)older.getSize ());

    EXPECT_NEAR (param ("loop2.gain.xyMode")->getValue ()->getAsDouble (), 0.4, 1e-9);
    // Neutral is 0 for a pitch in semitones and 1 for a formant factor. Both lists still have two
    // items, as many as were set above.
    EXPECT_EQ (sliceValues (param ("loop2.pitchSemitones.slices")),
               (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ (sliceValues (param ("loop2.formantFactor.slices")), (std::vector<double>{1.0, 1.0}));
    // The loop prepares its sample again for the slices it lost.
    EXPECT_TRUE (param ("loop2.adjusting")->getValue ()->getAsBool ());
}

// Brings two players to the same base values, one through a state in which just the bases were
// edited and one through its parameters, and compares the combined values, the cache key and the
// sound.
TEST_F (PlayerFixture, AStateThatChangesOnlyBaseValuesSoundsAsTheSameEditsMadeWhilePlaying)
{
    // A saved state carries each combined value beside its base; a state edited by hand or by
    // another program may change the bases only, leaving the combined values of before.
    const struct
    {
        const char* base;
        double value;
    } edits[] = {
        {"loop0.gain.xyMode", 0.4},
        {"loop0.balance.xyMode", -0.6},
        {"loop0.filterFrequency.xyMode", 900.0},
        {"loop0.filterQ.xyMode", 1.5},
        {"loop0.filterGain.xyMode", 0.7},
        {"loop0.pitchSemitones.xyMode", 5.0},
        {"loop0.formantFactor.xyMode", 1.3},
    };
    // One second of 441 Hz at 44100 Hz: a period is exactly 100 frames and 441 of them fill the
    // buffer, so the looped sine has no jump at its seam.
    juce::AudioBuffer<float> sine (2, 44100);
    for (int i = 0; i < sine.getNumSamples (); ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (
                c, i,
                0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));
    auto live = makePlayerProcessor ();
    // The filter type is set alike in both players before anything is saved, so that they differ
    // only in the way the base values reach them.
    for (auto* p : {processor.get (), live.get ()})
        p->getEngine ()
            .getControllable ()
            ->findParameter ("loop0.filterType")
            ->getValue ()
            ->setFromString ("Low");
    for (const auto& edit : edits)
        live->getEngine ().getControllable ()->findParameter (edit.base)->getValue ()->setAsDouble (
            edit.value);

    // Saved before any edit, so the blob's combined values belong to the old bases.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    auto state = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    ASSERT_NE (state, nullptr);
    int changed = 0;
    // Compares whole names: "loop0.gain.xyMode" is changed while the combined "loop0.gain" keeps
    // its old value, which the restore must not trust.
    for (auto* entry : state->getChildByAttribute ("prefix", "engine")->getChildIterator ())
        for (const auto& edit : edits)
            if (entry->getStringAttribute ("name") == edit.base)
            {
                entry->setAttribute ("value", edit.value);
                ++changed;
            }
    // Seven edits must find seven entries; a renamed parameter would otherwise drop out of the
    // test unnoticed.
    ASSERT_EQ (changed, (int)std::size (edits));
    juce::AudioProcessor::copyXmlToBinary (*state, blob);
    processor->setStateInformation (blob.getData (), (int)blob.getSize ());

    auto& restoredEngine = processor->getEngine ();
    auto& liveEngine = live->getEngine ();
    for (const char* combined : {"loop0.gain", "loop0.balance", "loop0.filterFrequency",
                                 "loop0.filterQ", "loop0.filterGain"})
        EXPECT_DOUBLE_EQ (
            param (combined)->getValue ()->getAsDouble (),
            liveEngine.getControllable ()->findParameter (combined)->getValue ()->getAsDouble ())
            << combined;
    // Pitch and formant are rendered by the preparation: the same values, the same key.
    auto& restoredChain = restoredEngine.getLoop (0)->getSampleSource ().getPreRenderChain ();
    auto& liveChain = liveEngine.getLoop (0)->getSampleSource ().getPreRenderChain ();
    for (const char* combined : {"pitchSemitones", "formantFactor"})
        EXPECT_NEAR (
            restoredChain.getStretchSource ().findParameter (combined)->getValue ()->getAsDouble (),
            liveChain.getStretchSource ().findParameter (combined)->getValue ()->getAsDouble (),
            1.0e-9)
            << combined;
    // Equal keys mean that both loops ask for the same prepared sample, and unlike the comparison
    // above this one allows no rounding difference.
    EXPECT_EQ (restoredChain.makeCacheKey (), liveChain.makeCacheKey ());

    // The two loops play the sine alike, past the smoothing of balance and filter.
    juce::AudioBuffer<float> restoredOut (2, 512), liveOut (2, 512);
    // The loops are prepared and played directly, at the same rate and block size. The processors
    // themselves are not in the same condition: one was prepared by the fixture at 48 kHz, the
    // other not at all.
    for (auto [engine, out] :
         {std::pair{&restoredEngine, &restoredOut}, std::pair{&liveEngine, &liveOut}})
    {
        auto* loop = engine->getLoop (0);
        loop->getSampleSource ().setBuffer (&sine, false);
        loop->getSampleSource ().findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        loop->prepareToPlay (512, 44100.0);
        loop->getPlayingParameter ()->getValue ()->setAsBool (true);
        // The blocks overwrite one another, so just the eighth is compared: frames 3584 to 4095,
        // some 81 to 93 ms after the start, when the smoothed values have settled.
        for (int block = 0; block < 8; ++block)
            loop->getNextAudioBlock (juce::AudioSourceChannelInfo (out, 0, 512));
        loop->getPlayingParameter ()->getValue ()->setAsBool (false);
        loop->releaseResources ();
        // The sine is a local buffer lent to both engines in turn, so the loop lets go of it
        // before the test's locals are destroyed.
        loop->getSampleSource ().setBuffer (nullptr, false);
    }
    // Without this check two silent outputs would count as alike.
    EXPECT_GT (liveOut.getMagnitude (0, 0, 512), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (restoredOut.getSample (c, i), liveOut.getSample (c, i), 1.0e-6)
                << c << " " << i;
    live->releaseResources ();
}

// Solo and mute are read back from the mixer and not from their parameters, to show that a restore
// acts on the mix and does not just store values.
TEST_F (PlayerFixture, RestoredSoloAndMuteReachTheMixerAndHostParametersShowRestoredValues)
{
    // The real engine's loops give every entry of the host table a parameter.
    ASSERT_EQ (processor->getParameters ().size (), 648);
    // The table has nine entries for each of the 72 loops, 648 in all. Index 108 is 12 * 9, the
    // first entry of loop 12, and 647 is 71 * 9 + 8, the last entry of the last loop.
    const struct
    {
        int index;
        const char* name;
    } names[] = {{0, "C1 Begin"}, {108, "C2 Begin"}, {647, "B6 Finetuning"}};
    for (const auto& n : names)
        EXPECT_EQ (processor->getParameters ()[n.index]->getName (64), n.name);

    auto* mixer = processor->getEngine ().getLoopMixer ();
    mixer->setLoopSoloed (3, true);
    mixer->setLoopMuted (9, true);
    param ("loop0.gain.xyMode")->getValue ()->setAsDouble (0.25);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    // Another solo and mute meanwhile; the restore brings back the saved ones.
    mixer->setLoopSoloed (5, true);
    // Together with the solo of loop 5 these changes make the restore work in both directions: it
    // has to clear a solo and a mute that were not saved and to bring back a mute that was
    // removed.
    mixer->setLoopMuted (3, true);
    mixer->setLoopMuted (9, false);
    param ("loop0.gain.xyMode")->getValue ()->setAsDouble (1.5);
    // Brings the 1.5 just set in the engine to the host parameter. Otherwise the value remembered
    // below could be an older one, and the later comparison would prove nothing.
    processor->syncHostParameters ();
    auto* volume = processor->getParameters ()[2];
    ASSERT_EQ (volume->getName (64), "C1 Volume");
    const float before = volume->getValue ();
    processor->setStateInformation (blob.getData (), (int)blob.getSize ());

    for (int loop = 0; loop < 72; ++loop)
    {
        SCOPED_TRACE (loop);
        EXPECT_EQ (mixer->isLoopSoloed (loop), loop == 3);
        EXPECT_EQ (mixer->isLoopMuted (loop), loop == 9);
    }
    // No sync is called after the restore: setStateInformation itself has to bring the host
    // parameters up to date.
    EXPECT_NE (volume->getValue (), before);
    EXPECT_NEAR (volume->getValue (), processor->getHostParameterHandle (2)->getNormalisedValue (),
                 1e-6);
}

// Goes both ways for a few entries of the host table: a host value has to arrive in the engine,
// and an engine value has to show in the host parameter after a sync.
TEST_F (PlayerFixture, HostParametersDriveTheEnginesLoopParameters)
{
    // Each row: host index, the engine path it must reach, a host value and the engine value
    // it gives (loop begins are fractions of the loop, 0..1).
    const struct
    {
        int index;
        const char* path;
        const char* name;
        float hostValue;
    } rows[] = {
        {0, "loop0.nextBeginLoop", "C1 Begin", 0.25f},
        {108, "loop12.nextBeginLoop", "C2 Begin", 0.5f},
        {647, "loop71.resamplingRatio.fine", "B6 Finetuning", 0.75f},
    };
    ASSERT_EQ (processor->getParameters ().size (), 648);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        auto* hostParameter = processor->getParameters ()[row.index];
        auto* engineParameter = param (row.path);
        ASSERT_NE (engineParameter, nullptr);
        EXPECT_EQ (hostParameter->getName (64), row.name);
        // The host drives the loop's own parameter, whose value the engine's path forwards.
        EXPECT_EQ (processor->getHostParameterHandle (row.index)->getParameter ()->getValue (),
                   engineParameter->getValue ());

        // Automation reaches the engine's value, and a value set in the engine reaches the host.
        const double before = engineParameter->getValue ()->getAsDouble ();
        hostParameter->setValue (row.hostValue);
        const double automated = engineParameter->getValue ()->getAsDouble ();
        EXPECT_NE (automated, before);
        EXPECT_NEAR (processor->getHostParameterHandle (row.index)->getNormalisedValue (),
                     row.hostValue, 1e-4);
        // Puts the old value back, which serves as the change made on the engine's side and also
        // leaves the loop as it was for the checks after the table.
        engineParameter->getValue ()->setAsDouble (before);
        processor->syncHostParameters ();
        EXPECT_NEAR (hostParameter->getValue (),
                     processor->getHostParameterHandle (row.index)->getNormalisedValue (), 1e-6);
        // Shows that the sync really moved the host parameter; without it a value stuck at the
        // automated position might go unnoticed.
        EXPECT_NE (hostParameter->getValue (), row.hostValue);
    }
    // Loop begins are plain fractions: the host's value is the engine's.
    EXPECT_NEAR (param ("loop0.nextBeginLoop")->getValue ()->getAsDouble (), 0.0, 1e-9);
    processor->getParameters ()[0]->setValue (0.25f);
    EXPECT_NEAR (param ("loop0.nextBeginLoop")->getValue ()->getAsDouble (), 0.25, 1e-6);
}

// Gives the player blobs that fail at different stages of reading and compares its whole state
// after each with the one before.
TEST_F (PlayerFixture, ForeignTruncatedOrEmptyBlobsChangeNothing)
{
    param ("master.masterBpm")->getValue ()->setAsDouble (140.0);
    juce::MemoryBlock good;
    processor->getStateInformation (good);
    // The tempo now differs from the 140 in the good blob, from which three of the bad ones are
    // made. If one of them were taken after all, the tempo would change and the comparison fail.
    param ("master.masterBpm")->getValue ()->setAsDouble (90.0);
    juce::MemoryBlock before;
    processor->getStateInformation (before);

    // This one is well formed and even names a real group and parameter. Just its outer tag is not
    // "state", and that alone has to be enough to refuse it; taken, it would set the tempo to 50.
    juce::MemoryBlock foreignXml;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<PLUGIN><c prefix=\"engine\"><p name=\"master.masterBpm\" "
                         "value=\"50\"/></c></PLUGIN>"),
        foreignXml);
    // Index 3 is the "!" of "VC2!"; the length and the text stay intact.
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData ())[3] = '?';
    // The length in the header still counts the full text, but the last 20 bytes are gone.
    juce::MemoryBlock lengthBeyondEnd (good.getData (), good.getSize () - 20);
    // 8 bytes are the magic and the length, with none of the text they announce.
    juce::MemoryBlock headerOnly (good.getData (), 8);
    juce::MemoryBlock notXml;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("state"), notXml);
    // The text starts at offset 8, after the header, so this replaces its opening bracket while
    // magic and length stay right.
    static_cast<char*> (notXml.getData ())[8] = '{';

    struct Case
    {
        const char* what;
        const juce::MemoryBlock* blob;
    };
    const juce::MemoryBlock none;
    const Case cases[] = {{"another plug-in's XML", &foreignXml},
                          {"wrong magic", &wrongMagic},
                          {"truncated", &lengthBeyondEnd},
                          {"header only", &headerOnly},
                          {"unparsable", &notXml},
                          {"empty", &none}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setStateInformation (c.blob->getData (), (int)c.blob->getSize ());
        juce::MemoryBlock after;
        processor->getStateInformation (after);
        EXPECT_EQ (stateText (after), stateText (before));
    }
}

// Follows the objects that the players share through their count of users: built with the first
// player, kept while one is left, and given up with the last.
TEST (PlayerProcessors, ShareOneSettingsObjectAndLookAndFeelUntilTheLastGoes)
{
    ASSERT_EQ (SonivoPluginProcessor::getLiveProcessorCount (), 0);
    ASSERT_EQ (SonivoPlayerInstance::LookAndFeelHolder::current, nullptr);
    // Removes a settings object left by earlier tests, so that the first player here has to build
    // one and the observer sees it.
    SonivoSettings::deleteInstance ();
    int settingsBuilt = 0;
    SonivoSettings::setConstructionObserver ([&] { ++settingsBuilt; });

    juce::LookAndFeel_V3 previous;
    // Installs a look-and-feel the test can recognise, to see whether the players put back what
    // they found.
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
    {
        auto first = makePlayerProcessor ();
        auto second = makePlayerProcessor ();
        EXPECT_EQ (settingsBuilt, 1);
        EXPECT_EQ (SonivoPluginProcessor::getLiveProcessorCount (), 2);
        auto* holder = SonivoPlayerInstance::LookAndFeelHolder::current;
        ASSERT_NE (holder, nullptr);
        EXPECT_EQ (first->getPlayerInstance ().lookAndFeel.get (), holder);
        EXPECT_EQ (second->getPlayerInstance ().lookAndFeel.get (), holder);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), &holder->getLookAndFeel ());

        first.reset ();
        EXPECT_EQ (SonivoPlayerInstance::LookAndFeelHolder::current, holder);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), &holder->getLookAndFeel ());
        // Would build a new object, and raise the count to 2, if the first player had taken the
        // settings with it.
        SonivoSettings::getInstance ();
        EXPECT_EQ (settingsBuilt, 1);
    }
    EXPECT_EQ (SonivoPluginProcessor::getLiveProcessorCount (), 0);
    EXPECT_EQ (SonivoPlayerInstance::LookAndFeelHolder::current, nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel (), &previous);

    // The next processor builds a fresh settings object (reading the file again) and holder.
    {
        auto later = makePlayerProcessor ();
        // The count rises to 2 just here, which shows that the last player to go had deleted the
        // settings object.
        EXPECT_EQ (settingsBuilt, 2);
        EXPECT_NE (SonivoPlayerInstance::LookAndFeelHolder::current, nullptr);
    }
    // The observer refers to a counter on this function's stack, and the default look-and-feel is
    // a local object as well; both are unhooked before they go out of scope.
    SonivoSettings::setConstructionObserver ({});
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Restores, edits and resets on the message thread while another thread plays blocks without a
// pause, then checks that the last edit has survived.
TEST (PlayerProcessors, StateRestoresAndEditsWhileAThreadRenders)
{
    auto processor = makePlayerProcessor ();
    TestPlayHead playHead;
    playHead.bpm = 120.0;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 256);
    auto* controllable = processor->getEngine ().getControllable ();

    controllable->findParameter ("master.masterBpm")->getValue ()->setAsDouble (110.0);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            // The audio and MIDI buffers belong to this thread; with the main thread it shares the
            // processor and the two atomics.
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer on = notes ({juce::MidiMessage::noteOn (1, 36, (juce::uint8)100)});
            juce::MidiBuffer off = notes ({juce::MidiMessage::noteOff (1, 36)});
            juce::MidiBuffer none;
            for (int i = 0; !stop.load (); ++i)
            {
                processor->processBlock (buffer, i % 3 == 0 ? on : i % 3 == 1 ? off : none);
                ++blocks;
            }
        });

    // Looked up once and used across all 30 restores, so a restore has to change the parameters in
    // place and must not replace them.
    auto* gain = controllable->findParameter ("loop3.gain.fine");
    auto* triggerSwitch = controllable->findParameter ("triggerSwitch");
    for (int i = 0; i < 30; ++i)
    {
        // The restore comes before the edits in a round, so what remains at the end is the last
        // round's edit and not the saved gain.
        processor->setStateInformation (blob.getData (), (int)blob.getSize ());
        gain->getValue ()->setAsDouble (0.01 * i);
        triggerSwitch->getValue ()->setAsBool (i % 2 == 0);
        processor->reset ();
        // Lets the message thread handle what the blocks and edits have posted, which a real host
        // does all the time.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (2);
    }
    // On a busy machine the audio thread may hardly have started by now; waiting for ten blocks
    // makes sure that the test has had something to run against.
    while (blocks.load () < 10)
        std::this_thread::yield ();
    // The thread uses the processor and locals of this function, so it has to end before the
    // resources are released.
    stop = true;
    audio.join ();
    processor->releaseResources ();

    EXPECT_GE (blocks.load (), 10);
    // The last round sets 0.01 * 29. The notes play loop 0, so their velocity does not touch the
    // fine gain of loop 3.
    EXPECT_NEAR (gain->getValue ()->getAsDouble (), 0.29, 1e-9);
}

TEST (PlayerTempo, AHostTempoChangeWhileTheMasterStretchReadsAheadIsPreparedSeamlessly)
{
    // The stretch pulls the loops ahead of what it has played. A new tempo drops that: the
    // loops replay it from memory, and a cross-fade covers the stretch starting afresh. Going
    // back to the master tempo without this put every later beat 60 ms early.
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (true);
    // The setting is switched on beforehand, so that the player is built and prepared with it in
    // force.
    auto processor = makePlayerProcessor ();
    auto* controllable = processor->getEngine ().getControllable ();
    auto* master = controllable->findParameter ("master.masterBpm");
    auto* output = controllable->findParameter ("master.outputBpm");
    auto& chain = *processor->getEngine ().getMasterChain ();
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 512);

    // A loop that sounds, so that there is a mix to cross-fade from.
    juce::AudioBuffer<float> sine (2, 1 << 15);
    // 441 Hz does not fit 32768 frames in whole periods, so the loop has a jump at its seam. That
    // does no harm here, since the checks look at frame counts and not at the sound.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sine.getNumSamples (); ++i)
            sine.setSample (c, i,
                            0.25f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 *
                                                     i / 44100.0));
    auto* loop = processor->getEngine ().getLoop (0);
    loop->getSampleSource ().setBuffer (&sine, false);
    loop->getSampleSource ().findParameter ("sourceLooping")->getValue ()->setAsBool (true);
    loop->getPlayingParameter ()->getValue ()->setAsBool (true);

    // Blocks shorter than the cross-fade leave some of an armed one for the next block. The
    // unstretched case comes first, while the stretch has never read ahead.
    juce::AudioBuffer<float> shortBlock (2, 16), longBlock (2, 512);
    juce::MidiBuffer midi;
    struct Case
    {
        const char* what;
        double output, host; // master tempo 120
        // Whether the change has to arm a cross-fade. It takes both: frames already read ahead,
        // and a host tempo that differs from the output tempo.
        bool prepared;
    };
    const Case cases[] = {
        {"unstretched, to another tempo", 120.0, 100.0, false},
        {"stretched, to another stretched tempo", 96.0, 100.0, true},
        {"stretched, back to the master tempo", 96.0, 120.0, true},
        {"host tempo unchanged", 96.0, 96.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The play head must give no tempo during the set-up blocks, or the last case's host tempo
        // would replace the output tempo set below.
        playHead.bpm.reset ();
        master->getValue ()->setAsDouble (120.0);
        output->getValue ()->setAsDouble (c.output);
        // Four blocks are 2048 frames, enough to use up the cross-fade of the previous case or of
        // the tempo just set; the check below makes sure of it.
        for (int i = 0; i < 4; ++i)
            processor->processBlock (longBlock, midi); // an earlier cross-fade runs out
        ASSERT_EQ (chain.getCrossfadeRemaining (), 0);
        // The stretch reads ahead just when it has work to do: at 96 against a master tempo of 120
        // it does, at 120 it is passed by.
        EXPECT_EQ (chain.readAheadFrames () >= 1, c.output != 120.0);
        playHead.bpm = c.host;
        // The block that brings the new tempo is 16 frames long. A cross-fade armed in it cannot
        // finish, so what remains can still be seen afterwards; a block of 512 could hide it.
        processor->processBlock (shortBlock, midi);
        EXPECT_EQ (chain.getCrossfadeRemaining () > 0, c.prepared);
    }
    processor->releaseResources ();
    // The settings object is shared by the process, so the switch would otherwise stay on for
    // players made later.
    SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (false);
}
