#pragma once

// Hosting the built plug-in as a host does, through the framework's plug-in format manager:
// finding and creating an instance, a playing transport, rendering a held note on all outputs
// and finding the beats of a click loop. The plug-in is a separate binary with its own copy of
// everything; nothing of it is linked by the programs that include this.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "tests/plugin/HostTempoMap.h"
#include "tests/plugin/TimedNotes.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace sonivo::test
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

/** Closes a window of a hosted plug-in that the framework's hosting built.

    On Linux the framework's host side embeds the plug-in's X window in an XEmbedComponent
    (the VST3 window holds one; the LV2 window holds one that embeds, in turn, the window of a
    second one, which sits on the desktop and embeds the plug-in's window). The outer LV2
    embedding answers each configure event of the window it embeds with an asynchronous call
    holding a plain pointer to its internals, and nothing cancels the call when the component
    is deleted. Deleting the window while such a call is queued makes the next message loop
    run it on freed memory. Configure events come whenever the embedded window changes size,
    and they arrive in their own time from the X server (later still on a busy server), so no
    amount of waiting before the deletion is enough by itself.

    So every embedding first lets go of its embedded window, and the desktop window that the
    outer LV2 embedding holds is destroyed: under load, letting go alone still let a call be
    posted after the marker (a structure event of the embedding's own window, handled late,
    can hand it its old window back); a destroyed window sends no more events, and the
    framework drops the ones still queued for it. The calls posted until then are queued ahead of a marker posted now, messages being
    delivered in order; once the marker has run they have all run on a live component, and
    the window is deleted. Returns false (and deletes nothing) when the marker has not run
    within the time-out. */
inline bool closeHostedEditor (std::unique_ptr<juce::AudioProcessorEditor>& editor,
                               int timeoutMs = 30000)
{
   #if JUCE_LINUX || JUCE_BSD
    std::function<void (juce::Component&)> releaseEmbeddedWindows = [&] (juce::Component& c)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&c))
            embedding->removeClient ();
        for (auto* child : c.getChildren ())
            releaseEmbeddedWindows (*child);
    };
    releaseEmbeddedWindows (*editor);

    // The framework deletes these with the editor; they are only taken off the desktop here.
    auto& desktop = juce::Desktop::getInstance ();
    juce::Array<juce::XEmbedComponent*> desktopEmbeddings;
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (desktop.getComponent (i)))
            desktopEmbeddings.add (embedding);
    for (auto* embedding : desktopEmbeddings)
    {
        embedding->removeClient ();
        embedding->removeFromDesktop ();
    }
   #endif

    // Shared with the marker, which may still be queued if the wait gives up.
    auto markerRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    while (!*markerRan && juce::Time::getMillisecondCounter () < deadline)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    if (!*markerRan)
        return false;
    editor.reset ();
    return true;
}

/** Where the build put the plug-in: the VST3 binary's folder (inside the bundle), the LV2
    bundle folder and the LV2 URI. */
struct BuiltPluginPaths
{
    juce::String vst3BinaryDir, lv2BundleDir, lv2Uri;
};

/** Finds the built plug-in in the format's own way ("VST3" or "LV2") and creates an instance
    at 48 kHz. */
inline LoadedPlugin loadBuiltPlugin (juce::AudioPluginFormatManager& formats,
                                     const juce::String& formatName, const BuiltPluginPaths& paths)
{
    LoadedPlugin loaded;
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats ())
        if (f->getName () == formatName)
            format = f;
    if (format == nullptr)
    {
        loaded.error = "no " + formatName + " hosting";
        return loaded;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    if (formatName == "VST3")
    {
        // The binary sits in Sonivo.vst3/Contents/<architecture>; hosts are given the bundle.
        const auto bundle = juce::File (paths.vst3BinaryDir).getParentDirectory ().getParentDirectory ();
        format->findAllTypesForFile (found, bundle.getFullPathName ());
    }
    else
    {
        format->searchPathsForPlugins (
            juce::FileSearchPath (juce::File (paths.lv2BundleDir).getParentDirectory ().getFullPathName ()),
            false, false);
        format->findAllTypesForFile (found, paths.lv2Uri);
    }
    if (found.size () != 1)
    {
        loaded.error = "found " + juce::String (found.size ()) + " plug-ins";
        return loaded;
    }
    loaded.instance = formats.createPluginInstance (*found.getFirst (), 48000.0, 512, loaded.error);
    return loaded;
}

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** A host transport playing at a tempo (100 bpm unless set), moving on by each block it is
    asked for. Given a tempo map (follow), it plays the map from where it is on: the tempo of
    each block is the map's at the block's first frame, and the beat position goes on from
    where it was as the map's exact integral, also where the tempo changes inside a block. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        PositionInfo info;
        info.setBpm (tempoNow ());
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double)samples / rate);
        info.setPpqPosition (beatAtOrigin + beatsSinceOrigin ((double)(samples - origin)));
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }

    /** From here on the tempo follows map, whose frames count from here. */
    void follow (const TempoMap& next)
    {
        beatAtOrigin += beatsSinceOrigin ((double)(samples - origin));
        origin = samples;
        map = next;
        following = true;
    }

    double tempoNow () const
    {
        return following ? map.tempoAt ((double)(samples - origin)) : bpm;
    }

    juce::int64 samples = 0;
    double bpm = 100.0;
    double rate = hostRate;

private:
    double beatsSinceOrigin (double frames) const
    {
        return following ? map.beatAt (frames) : frames / rate * bpm / 60.0;
    }

    TempoMap map;
    bool following = false;
    juce::int64 origin = 0;
    double beatAtOrigin = 0.0;
};

/** Renders frames of audio in host blocks, the note pressed at the start and released
    noteOffAt frames in (never when negative), all 32 outputs kept. */
inline juce::AudioBuffer<float> renderNote (juce::AudioProcessor& plugin,
                                            PlayingTransport& transport, int note, int frames,
                                            int noteOffAt)
{
    juce::AudioBuffer<float> out (32, frames);
    out.clear ();
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels (), hostBlock);
    for (int at = 0; at < frames; at += hostBlock)
    {
        const int n = std::min (hostBlock, frames - at);
        juce::MidiBuffer midi;
        if (at == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)127), 0);
        if (noteOffAt >= at && noteOffAt < at + n)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), noteOffAt - at);
        block.setSize (block.getNumChannels (), n, false, false, true);
        block.clear ();
        plugin.processBlock (block, midi);
        transport.samples += n;
        for (int c = 0; c < std::min (32, block.getNumChannels ()); ++c)
            out.copyFrom (c, at, block, c, 0, n);
    }
    return out;
}

inline float channelPeak (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    float p = 0.0f;
    for (int i = from; i < to; ++i)
        p = std::max (p, std::abs (audio.getSample (channel, i)));
    return p;
}

/** Tries attempt now and then, pumping messages for 100 ms between the tries (the plug-in
    prepares its loops' samples on its own threads meanwhile), until it succeeds; false when
    it has not within 60 s. */
inline bool keepTryingForAMinute (const std::function<bool ()>& attempt)
{
    const auto deadline = juce::Time::getMillisecondCounter () + 60000;
    while (juce::Time::getMillisecondCounter () < deadline)
    {
        if (attempt ())
            return true;
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    }
    return false;
}

/** Waits (at most 60 s) until the held note sounds on the channel: the loop's sample has
    been prepared. A start may wait for the next bar, so each try holds the note for more than
    one bar at 100 bpm and then lets it fade. */
inline bool waitUntilLoopSounds (juce::AudioProcessor& plugin, PlayingTransport& transport,
                                 int note, int channel)
{
    return keepTryingForAMinute (
        [&]
        {
            const auto audio =
                renderNote (plugin, transport, note, (int)(hostRate * 4.0), (int)(hostRate * 3.0));
            return channelPeak (audio, channel, 0, (int)(hostRate * 3.0)) > 0.1f;
        });
}

/** Click positions on a channel: each rise above half the channel's peak, at its largest
    sample, clicks at least 0.3 s apart. */
inline std::vector<int> findClickPeaks (const juce::AudioBuffer<float>& audio, int channel, int to)
{
    const float threshold = 0.5f * channelPeak (audio, channel, 0, to);
    std::vector<int> clicks;
    for (int i = 0; i < to; ++i)
    {
        if (std::abs (audio.getSample (channel, i)) < threshold)
            continue;
        int top = i;
        for (int j = i; j < std::min (to, i + 480); ++j)
            if (std::abs (audio.getSample (channel, j)) > std::abs (audio.getSample (channel, top)))
                top = j;
        clicks.push_back (top);
        i = top + (int)(0.3 * hostRate);
    }
    return clicks;
}

/** At least four clicks, 0.6 s apart (100 bpm) within 2 ms. */
inline void expectClicksOnTheHostBeat (const std::vector<int>& clicks)
{
    juce::String found;
    for (int c : clicks)
        found << c << " ";
    ASSERT_GE (clicks.size (), 4u) << found;
    for (size_t i = 1; i < clicks.size (); ++i)
        EXPECT_NEAR (clicks[i] - clicks[i - 1], 0.6 * hostRate, 0.002 * hostRate)
            << "clicks " << found;
}

/** Real-time master stretching on or off in the settings file that the plug-in reads when
    its first instance is created. */
inline void writeRealtimeStretchingSetting (bool on)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("kestrova")
                          .getChildFile ("Sonivo Player V3.xml");
    file.getParentDirectory ().createDirectory ();
    juce::PropertiesFile settings (file, options);
    settings.setValue ("enableMasterRealtimeStretching", on);
    ASSERT_TRUE (settings.saveIfNeeded ());
}

/** Called after each block with the audio rendered so far and its length; false ends the
    rendering there. */
using BlockWatcher = std::function<bool (const juce::AudioBuffer<float>&, int rendered)>;

/** Renders frames of the first output channel in host blocks of blockSize, each note in the
    block that holds its frame. A watcher may end the rendering early: the audio is then as
    long as what was rendered. */
inline juce::AudioBuffer<float> playFirstChannel (juce::AudioProcessor& plugin,
                                                  PlayingTransport& transport, int blockSize,
                                                  int frames, const std::vector<TimedNote>& notes,
                                                  const BlockWatcher& watcher = {})
{
    juce::AudioBuffer<float> out (1, frames);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels (), blockSize);
    for (int at = 0; at < frames; at += blockSize)
    {
        const int n = std::min (blockSize, frames - at);
        auto midi = notesInBlock (notes, at, n);
        block.setSize (block.getNumChannels (), n, false, false, true);
        block.clear ();
        plugin.processBlock (block, midi);
        transport.samples += n;
        out.copyFrom (0, at, block, 0, 0, n);
        if (watcher && !watcher (out, at + n))
        {
            out.setSize (1, at + n, true);
            break;
        }
    }
    return out;
}

/** Turns all 16 stereo output buses on; true when the plug-in then has 32 outputs. */
inline bool enableAllOutputs (juce::AudioPluginInstance& plugin)
{
    juce::AudioProcessor::BusesLayout all;
    for (int bus = 0; bus < plugin.getBusCount (false); ++bus)
        all.outputBuses.add (juce::AudioChannelSet::stereo ());
    return plugin.setBusesLayout (all) && plugin.getTotalNumOutputChannels () == 32;
}
} // namespace sonivo::test
