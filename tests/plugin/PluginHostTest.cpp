// Loads the built plug-in as a host does, through the framework's plug-in format manager, and
// checks what a host sees of it. The plug-in is a separate binary with its own copy of
// everything; nothing of it is linked here.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using sonivo::test::channelPeak;
using sonivo::test::enableAllOutputs;
using sonivo::test::expectClicksOnTheHostBeat;
using sonivo::test::findClickPeaks;
using sonivo::test::hostBlock;
using sonivo::test::hostRate;
using sonivo::test::LoadedPlugin;
using sonivo::test::PlayingTransport;

LoadedPlugin loadBuiltPlugin (juce::AudioPluginFormatManager& formats, const juce::String& formatName)
{
    return sonivo::test::loadBuiltPlugin (
        formats, formatName,
        {SONIVO_TEST_VST3_BINARY_DIR, SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI});
}

/** A host transport standing at 97 bpm. */
class HostTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        PositionInfo info;
        info.setBpm (97.0);
        info.setIsPlaying (false);
        info.setTimeInSamples (0);
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }
};

float peak (const juce::AudioBuffer<float>& buffer)
{
    float p = 0.0f;
    for (int c = 0; c < buffer.getNumChannels (); ++c)
        for (int i = 0; i < buffer.getNumSamples (); ++i)
        {
            const float s = buffer.getSample (c, i);
            if (!std::isfinite (s))
                return INFINITY;
            p = std::max (p, std::abs (s));
        }
    return p;
}

constexpr int clickNote = 36;

/** The click loop as a file under HOME. */
juce::File writeClickLoop ()
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("click-loop")
                          .getChildFile ("Loop_120_click.wav");
    return sonivo::test::writeWavFile (file, sonivo::test::makeClickLoopAudio (), 44100.0, 24);
}

/** Saved engine values: path and text. */
using SavedValues = std::vector<std::pair<juce::String, juce::String>>;

/** The plug-in's state with loop 0 playing the file on output bus 1 ("3-4") and the master
    tempo at the host's 100 bpm, then the further values, as a host's state blob. */
juce::MemoryBlock clickLoopState (juce::AudioPluginInstance& plugin, const juce::File& file,
                                  const SavedValues& further = {})
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    return sonivo::test::editHostedPlayerState (
        blob,
        [&file, &further] (juce::XmlElement& state)
        {
            sonivo::test::setSavedEngineValue (state, "loop0.fileName", file.getFullPathName ());
            sonivo::test::setSavedEngineValue (state, "loop0.outputBus", "1");
            sonivo::test::setSavedEngineValue (state, "master.masterBpm", "100");
            sonivo::test::setSavedEngineValue (state, "master.outputBpm", "100");
            for (const auto& [path, text] : further)
                sonivo::test::setSavedEngineValue (state, path, text);
        });
}

juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin, PlayingTransport& transport,
                                     int frames, int noteOffAt)
{
    return sonivo::test::renderNote (plugin, transport, clickNote, frames, noteOffAt);
}

bool waitUntilLoopSounds (juce::AudioPluginInstance& plugin, PlayingTransport& transport)
{
    return sonivo::test::waitUntilLoopSounds (plugin, transport, clickNote, 2);
}

/** What one instance played of the held note: its clicks on output 3 and the audio. */
struct ClickRun
{
    juce::AudioBuffer<float> audio;
    std::vector<int> clicks;
};

constexpr int heldFrames = (int)(hostRate * 4.0);
constexpr int runFrames = (int)(hostRate * 6.0);

/** Plays the note for 4 s and 2 s beyond, checking where the sound goes and when it stops. */
ClickRun playClickNote (juce::AudioPluginInstance& plugin, PlayingTransport& transport)
{
    ClickRun run;
    run.audio = renderNote (plugin, transport, runFrames, heldFrames);
    for (int c = 0; c < 32; ++c)
    {
        if (c != 2 && c != 3)
        {
            EXPECT_EQ (channelPeak (run.audio, c, 0, runFrames), 0.0f) << "output " << c + 1;
        }
    }
    EXPECT_GT (channelPeak (run.audio, 2, 0, heldFrames), 0.3f);
    EXPECT_GT (channelPeak (run.audio, 3, 0, heldFrames), 0.3f);
    // Once the note's short release has passed nothing plays, where the loop would have
    // clicked three more times.
    for (int c : {2, 3})
    {
        EXPECT_EQ (channelPeak (run.audio, c, heldFrames + (int)(0.1 * hostRate), runFrames), 0.0f)
            << "output " << c + 1 << " after the note-off";
    }
    run.clicks = findClickPeaks (run.audio, 2, heldFrames);

    return run;
}

/** Plays the note on a plug-in that holds the click loop's state, as a host does: all outputs
    on, the transport as its play head, prepared, and once the loop sounds. Nothing when the
    outputs cannot be turned on or the loop never sounds. */
std::optional<ClickRun> playRestoredClickLoop (juce::AudioPluginInstance& plugin,
                                               PlayingTransport& transport)
{
    if (!enableAllOutputs (plugin))
        return {};
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (hostRate, hostBlock);
    if (!waitUntilLoopSounds (plugin, transport))
        return {};
    return playClickNote (plugin, transport);
}

/** The hosted plug-in's editor in a window of its own on the desktop, as a host shows it. */
std::unique_ptr<juce::AudioProcessorEditor> showHostedEditor (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded ());
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (10, 10);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    return editor;
}
} // namespace

/** Each test loads the built plug-in in the format it is given, as a host does. */
class PluginHost : public ::testing::TestWithParam<const char*>
{
protected:
    PluginHost () { formats.addDefaultFormats (); }

    juce::AudioPluginFormatManager formats;
};

TEST_P (PluginHost, LoadsTheBuiltInstrumentAndPlaysBlocks)
{
    auto loaded = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    const auto description = plugin.getPluginDescription ();
    EXPECT_EQ (description.name, "Sonivo");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin.acceptsMidi ());
    EXPECT_FALSE (plugin.producesMidi ());
    EXPECT_EQ (plugin.getTotalNumInputChannels (), 0);
    EXPECT_GE (plugin.getTotalNumOutputChannels (), 2);

    juce::MemoryBlock freshState;
    plugin.getStateInformation (freshState);

    HostTransport transport;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels (), 512);
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)100), 10);
        if (block == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        buffer.clear ();
        plugin.processBlock (buffer, midi);
        // No loop has a sample yet: a note plays silence, and nothing else comes out.
        ASSERT_EQ (peak (buffer), 0.0f) << "block " << block;
    }
    plugin.releaseResources ();

    // The host's tempo became the player's (a saved value), and a second instance takes the
    // first one's state and gives back the same.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    ASSERT_GT (state.getSize (), 0u);
    EXPECT_NE (state, freshState);
    auto second = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (state.getData (), (int)state.getSize ());
    juce::MemoryBlock secondState;
    second.instance->getStateInformation (secondState);
    EXPECT_EQ (secondState, state);
}

TEST (PluginHostVst3, ShowsSixteenStereoOutputsAndTakesThemAllOn)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats ();
    auto loaded = loadBuiltPlugin (formats, "VST3");
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    ASSERT_EQ (plugin.getBusCount (false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        SCOPED_TRACE (bus);
        EXPECT_EQ (plugin.getBus (false, bus)->getName (),
                   juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2));
        EXPECT_EQ (plugin.getBus (false, bus)->isEnabled (), bus == 0);
    }

    juce::AudioProcessor::BusesLayout all;
    for (int bus = 0; bus < 16; ++bus)
        all.outputBuses.add (juce::AudioChannelSet::stereo ());
    EXPECT_TRUE (plugin.setBusesLayout (all));
    EXPECT_EQ (plugin.getTotalNumOutputChannels (), 32);

    plugin.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8)127), 0);
    plugin.processBlock (buffer, midi);
    EXPECT_EQ (peak (buffer), 0.0f);
    plugin.releaseResources ();
}

TEST_P (PluginHost, PlaysAClickLoopOnItsOutputAtTheHostTempoAndASecondInstanceSoundsTheSame)
{
    const auto file = writeClickLoop ();

    auto first = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (first.instance, nullptr) << first.error;
    auto& plugin = *first.instance;
    const auto state = clickLoopState (plugin, file);
    ASSERT_GT (state.getSize (), 8u);
    plugin.setStateInformation (state.getData (), (int)state.getSize ());

    PlayingTransport transport;
    const auto run = playRestoredClickLoop (plugin, transport);
    ASSERT_TRUE (run.has_value ()) << plugin.getBusCount (false) << " output buses";
    const auto& played = *run;
    expectClicksOnTheHostBeat (played.clicks);

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    plugin.releaseResources ();

    auto second = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (second.instance, nullptr) << second.error;
    auto& copy = *second.instance;
    copy.setStateInformation (saved.getData (), (int)saved.getSize ());
    PlayingTransport copyTransport;
    const auto copyRun = playRestoredClickLoop (copy, copyTransport);
    ASSERT_TRUE (copyRun.has_value ());
    const auto& replayed = *copyRun;
    expectClicksOnTheHostBeat (replayed.clicks);

    // The same clicks: each one's shape around its peak matches the first instance's.
    ASSERT_GE (played.clicks.size (), 3u);
    ASSERT_GE (replayed.clicks.size (), 3u);
    const int a = played.clicks[1], b = replayed.clicks[1];
    float largestDifference = 0.0f;
    for (int c : {2, 3})
        for (int i = -200; i < 400; ++i)
            largestDifference =
                std::max (largestDifference, std::abs (played.audio.getSample (c, a + i) -
                                                       replayed.audio.getSample (c, b + i)));
    EXPECT_LT (largestDifference, 0.02f);
    EXPECT_NEAR (channelPeak (played.audio, 2, 0, heldFrames),
                 channelPeak (replayed.audio, 2, 0, heldFrames), 0.02f);
    copy.releaseResources ();
}

// A saved state can hold anything: here a NaN output tempo beside a master tempo of 100
// (the two used to be mirrored into each other until the stack overflowed, taking the host
// down), and NaN and infinities for several of the loops' parameters (a pan is bounded to
// -1..1). The restore takes none of them, and the plug-in goes on playing the loop at the
// host's tempo.
TEST_P (PluginHost, RestoresAStateHoldingNonFiniteNumbersAndKeepsPlaying)
{
    const auto file = writeClickLoop ();
    auto loaded = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    const SavedValues hostile = {
        {"master.outputBpm", "nan"},      {"loop0.balance.xyMode", "nan"},
        {"loop0.gain.xyMode", "-inf"},    {"loop0.filterFrequency.xyMode", "1e999"},
        {"loop0.nextBeginLoop", "nan"},   {"loop0.nextLoopLength", "inf"},
        {"loop1.balance.xyMode", "-nan"},
    };
    const auto state = clickLoopState (plugin, file, hostile);
    ASSERT_GT (state.getSize (), 8u);
    plugin.setStateInformation (state.getData (), (int)state.getSize ());

    // No parameter took one of them: the state saved now holds a finite number for each.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    bool inspected = false;
    sonivo::test::editHostedPlayerState (
        saved,
        [&hostile, &inspected] (juce::XmlElement& xml)
        {
            auto* engine = xml.getChildByAttribute ("prefix", "engine");
            ASSERT_NE (engine, nullptr);
            for (const auto& entry : hostile)
            {
                auto* p = engine->getChildByAttribute ("name", entry.first);
                ASSERT_NE (p, nullptr) << entry.first;
                EXPECT_TRUE (std::isfinite (p->getDoubleAttribute ("value"))) << entry.first;
            }
            inspected = true;
        });
    EXPECT_TRUE (inspected);

    PlayingTransport transport;
    const auto played = playRestoredClickLoop (plugin, transport);
    ASSERT_TRUE (played.has_value ());
    EXPECT_TRUE (std::isfinite (peak (played->audio)));
    expectClicksOnTheHostBeat (played->clicks);
    plugin.releaseResources ();
}

TEST_P (PluginHost, OpensItsEditorAtAnAllowedWidthAgainAfterClosing)
{
    auto loaded = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    ASSERT_TRUE (loaded.instance->hasEditor ());

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        auto editor = showHostedEditor (*loaded.instance);
        ASSERT_NE (editor, nullptr);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (300);
        // The player's window size rule on the 1280 x 1024 test display (at most twice the
        // default start width of 588): 1176 wide at the main view's aspect ratio.
        EXPECT_EQ (editor->getWidth (), 1176);
        EXPECT_EQ (editor->getHeight (), 785);
        ASSERT_TRUE (sonivo::test::closeHostedEditor (editor));
    }
}

// Each size change of the hosted window reaches the framework's embedding of the plug-in's
// window as configure events, answered with queued calls on the embedding; closing the window
// with such a call still queued crashed the next message loop. Here the window is closed while
// the events of a size change are still arriving, at a different point in each round.
TEST_P (PluginHost, ClosesItsEditorWhileItsWindowIsStillResizing)
{
    auto loaded = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = showHostedEditor (*loaded.instance);
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return editor->getWidth () == 1176; }, 30000))
            << editor->getWidth ();

        // The host resizes its window, and with it the plug-in's window inside; the window
        // closes 0 to 3 ms later, while the configure events of the change come in.
        editor->setSize (900 + 10 * round, 600);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (round % 4);
        ASSERT_TRUE (sonivo::test::closeHostedEditor (editor));
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values ("VST3", "LV2"));
