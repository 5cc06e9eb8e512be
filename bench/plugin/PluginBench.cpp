// The built VST3 as a host runs it, loaded through juce::AudioPluginFormatManager:
//
// - instantiation plus destruction of one instance (hosts build plug-ins while scanning and
//   loading projects; goal under 1 s);
// - the cost of a 48 kHz block with all 16 output pairs on and 72 loops playing, each its own
//   generated two-bar file at 120 bpm (the host's tempo, so no stretch), started by MIDI notes
//   36..107, at 64 and 512 frames. The peer is an engine in this process with the same files,
//   tempo and triggers rendering the same blocks directly; the ratio (goal <= 1.1) is what the
//   plug-in shell and the format wrapper add.
//
// Blocks are timed one by one in thread CPU time, the engine's and the plug-in's alternating
// so that both meet the same load. Not a test: nothing here asserts.

#include "bench/BenchClocks.h"
#include "bench/plugin/HostedBenchSupport.h"
#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/plugin/HostedPlayerState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr double tempo = 120.0;
constexpr int numLoops = SonivoEngine::numLoops;
constexpr int firstNote = 36;
constexpr double secondsPerRow = 10.0;

using benchClock::threadSeconds;
using benchClock::wallMillis;

/** Two bars at 120 bpm: a chord with a click per beat, its root set by the loop. */
juce::File writeLoopFile (const juce::File& folder, int loop)
{
    const auto file = folder.getChildFile ("Loop_120_" + juce::String (loop) + ".wav");
    writeChordLoop (file, tempo, 110.0 * std::pow (2.0, (loop % 24) / 12.0));
    return file;
}

/** The engine parameter values both players get: every loop its file and an output pair, the
    tempo at the host's. */
std::vector<std::pair<juce::String, juce::String>>
playerValues (const juce::Array<juce::File>& files)
{
    std::vector<std::pair<juce::String, juce::String>> values;
    values.emplace_back ("master.masterBpm", juce::String (tempo));
    values.emplace_back ("master.outputBpm", juce::String (tempo));
    for (int i = 0; i < numLoops; ++i)
    {
        values.emplace_back ("loop" + juce::String (i) + ".fileName", files[i].getFullPathName ());
        values.emplace_back ("loop" + juce::String (i) + ".outputBus", juce::String (i % 16));
    }
    return values;
}

/** A host transport playing at the tempo. */
class PlayingTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double)samples / hostRate * tempo / 60.0);
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }

    juce::int64 samples = 0;
};

struct Timing
{
    double total = 0.0, worst = 0.0;
    int blocks = 0;
};

void printRow (const std::string& name, const Timing& t, int block, const Timing* peer)
{
    const double deadline = 1.0e6 * block / hostRate;
    const double mean = 1.0e6 * t.total / std::max (1, t.blocks);
    std::printf ("%-38s %8.1f us/block (%5.1f%% of %5.0f us)  worst %8.1f us", name.c_str (), mean,
                 100.0 * mean / deadline, deadline, 1.0e6 * t.worst);
    if (peer != nullptr)
        std::printf ("  %.3fx the engine's time (goal <= 1.1)", t.total / peer->total);
    std::printf ("\n");
}

/** Energy of one loop period of all 32 outputs. */
double periodEnergy (const std::function<void (juce::AudioBuffer<float>&)>& render, int block)
{
    juce::AudioBuffer<float> out (32, block);
    double energy = 0.0;
    const int blocks = (int)(4.0 * hostRate) / block;
    for (int b = 0; b < blocks; ++b)
    {
        render (out);
        for (int c = 0; c < 32; ++c)
        {
            const auto* d = out.getReadPointer (c);
            for (int i = 0; i < block; ++i)
                energy += (double)d[i] * d[i];
        }
    }
    return energy;
}

/** Renders loop periods until the sound stops growing: every loop's sample prepared and
    playing (at most 60 s). Returns whether it settled. */
bool renderUntilSteady (const std::function<void (juce::AudioBuffer<float>&)>& render, int block)
{
    double last = -1.0;
    const double deadline = wallMillis () + 60000.0;
    while (wallMillis () < deadline)
    {
        const double energy = periodEnergy (render, block);
        if (energy > 0.0 && std::abs (energy - last) < 0.002 * energy)
            return true;
        last = energy;
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
    }
    return false;
}

/** Times the two renderers block by block, alternating, so that both meet the same machine
    load over the row. */
std::pair<Timing, Timing>
timeBlocksAlternating (const std::function<void (juce::AudioBuffer<float>&)>& first,
                       const std::function<void (juce::AudioBuffer<float>&)>& second, int block)
{
    juce::AudioBuffer<float> out (32, block);
    Timing a, b;
    const int blocks = (int)(secondsPerRow * hostRate / block);
    auto timeOne = [&out] (const std::function<void (juce::AudioBuffer<float>&)>& render, Timing& t)
    {
        const double start = threadSeconds ();
        render (out);
        const double used = threadSeconds () - start;
        t.total += used;
        t.worst = std::max (t.worst, used);
        ++t.blocks;
    };
    for (int i = 0; i < blocks; ++i)
    {
        timeOne (first, a);
        timeOne (second, b);
    }
    return {a, b};
}

/** The peer: an engine with the same values and notes, pulled directly. */
struct DirectEngine
{
    DirectEngine (const juce::Array<juce::File>& files, int block)
    {
        engine = new SonivoEngine (nullptr);
        auto* controllable = engine->getControllable ();
        for (const auto& [path, value] : playerValues (files))
            controllable->findParameter (path)->getValue ()->setFromString (value);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
        engine->getAudioSource ()->prepareToPlay (block, hostRate);
    }
    ~DirectEngine ()
    {
        engine->getAudioSource ()->releaseResources ();
        engine = nullptr;
    }

    void render (juce::AudioBuffer<float>& out)
    {
        if (!triggered)
            for (int i = 0; i < numLoops; ++i)
                engine->setLoopTriggered (i, true, 1.0f);
        triggered = true;
        engine->getAudioSource ()->getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    }

    SonivoEngine::Ptr engine;
    bool triggered = false;
};

/** The plug-in: the same values through a state blob, the notes through MIDI. */
struct HostedPlayer
{
    HostedPlayer (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& type,
                  const juce::Array<juce::File>& files, int block)
    {
        juce::String error;
        plugin = formats.createPluginInstance (type, hostRate, block, error);
        if (plugin == nullptr)
        {
            std::printf ("cannot load the plug-in: %s\n", error.toRawUTF8 ());
            return;
        }
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        const auto state = sonivo::test::editHostedPlayerState (
            blob,
            [&files] (juce::XmlElement& xml)
            {
                for (const auto& [path, value] : playerValues (files))
                    sonivo::test::setSavedEngineValue (xml, path, value);
            });
        if (state.isEmpty ())
            std::printf ("the player's state was not found in the host's blob\n");
        plugin->setStateInformation (state.getData (), (int)state.getSize ());

        juce::AudioProcessor::BusesLayout all;
        for (int bus = 0; bus < plugin->getBusCount (false); ++bus)
            all.outputBuses.add (juce::AudioChannelSet::stereo ());
        plugin->setBusesLayout (all);
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (hostRate, block);
        for (int i = 0; i < numLoops; ++i)
            notes.addEvent (juce::MidiMessage::noteOn (1, firstNote + i, (juce::uint8)127), 0);
    }
    ~HostedPlayer ()
    {
        if (plugin != nullptr)
            plugin->releaseResources ();
    }

    void render (juce::AudioBuffer<float>& out)
    {
        plugin->processBlock (out, triggered ? none : notes);
        triggered = true;
        transport.samples += out.getNumSamples ();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    PlayingTransport transport;
    juce::MidiBuffer notes, none;
    bool triggered = false;
};

void printInstantiation (juce::AudioPluginFormatManager& formats,
                         const juce::PluginDescription& type)
{
    std::printf ("Instantiation plus destruction of the VST3 (goal < 1 s):\n");
    for (int run = 0; run < 10; ++run)
    {
        juce::String error;
        const double start = wallMillis ();
        auto plugin = formats.createPluginInstance (type, hostRate, 512, error);
        const double built = wallMillis () - start;
        if (plugin == nullptr)
        {
            std::printf ("  cannot load the plug-in: %s\n", error.toRawUTF8 ());
            return;
        }
        plugin = nullptr;
        const double total = wallMillis () - start;

        // The engine alone, built and destroyed here: the share of the instance it takes.
        const double engineStart = wallMillis ();
        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
        engine->getControllable ()->getParameters ();
        engine = nullptr;
        const double engineTotal = wallMillis () - engineStart;
        std::printf ("  run %d: %7.1f ms (%.1f ms to build, %.1f ms to destroy); an engine alone "
                     "%.1f ms; heap in use afterwards %.1f MiB\n",
                     run + 1, total, built, total - built, engineTotal,
                     (double)mallinfo2 ().uordblks / 1048576.0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // "instantiation" runs the first row only.
    const bool instantiationOnly = argc > 1 && std::string (argv[1]) == "instantiation";
    // Keep the settings file, the library database and the render cache out of the user's
    // folders; the plug-in in this process reads the same HOME.
    const auto home = useTemporaryHome ("sonivo-bench-plugin");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();

        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        const auto type = findBuiltVst3OrSay (formats, SONIVO_BENCH_VST3_BINARY_DIR);
        if (type.name.isEmpty ())
            return 1;
        printInstantiation (formats, type);
        if (instantiationOnly)
        {
            SonivoSettings::deleteInstance ();
            return 0;
        }

        const auto folder = juce::File (home.string ()).getChildFile ("loops");
        folder.createDirectory ();
        juce::Array<juce::File> files;
        for (int i = 0; i < numLoops; ++i)
            files.add (writeLoopFile (folder, i));

        std::printf ("\n72 playing loops, 48 kHz, all 16 output pairs, %.0f s of audio per row, "
                     "one core\n",
                     secondsPerRow);
        for (int block : {64, 512})
        {
            DirectEngine engine (files, block);
            HostedPlayer player (formats, type, files, block);
            if (player.plugin == nullptr)
                return 1;
            auto renderEngine = [&engine] (juce::AudioBuffer<float>& out) { engine.render (out); };
            auto renderPlayer = [&player] (juce::AudioBuffer<float>& out) { player.render (out); };
            const bool steady =
                renderUntilSteady (renderEngine, block) && renderUntilSteady (renderPlayer, block);
            const auto [direct, hosted] = timeBlocksAlternating (renderEngine, renderPlayer, block);
            printRow ("engine directly, " + std::to_string (block) + " frames", direct, block,
                      nullptr);
            printRow ("VST3 through the host, " + std::to_string (block) + " frames", hosted, block,
                      &direct);
            if (!steady)
                std::printf ("  (the loops had not all settled within 60 s: figures unreliable)\n");
        }
        SonivoSettings::deleteInstance ();
    }
    std::filesystem::remove_all (home);
    return 0;
}
