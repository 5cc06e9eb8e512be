#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MutexWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using sonivo::test::makePlayerProcessor;
using sonivo::test::MutexWatch;
using sonivo::test::TestPlayHead;

namespace
{
// Host parameter k of loop i is number 9 i + k (plugin/HostParameterTable.h).
constexpr int perLoop = 9;
constexpr int begin = 0, length = 1, volume = 2, pan = 3, cutoff = 4, reverse = 6, resampling = 7;

/** What the VST3 wrapper does with the last point of each of the host's parameter queues, on
    the host's audio thread before it asks for the block (JuceVST3Component::process): an
    unchanged value is left alone, any other set as if the user had moved it. The LV2 wrapper
    does the same with the values of its control ports. */
void applyAsTheWrapperDoes (juce::AudioProcessorParameter& parameter, float value)
{
    if (parameter.getValue () == value)
        return;
    parameter.setValueNotifyingHost (value);
}

/** The one mutex JUCE takes to tell whether a thread is the message thread. */
const void* findMessageThreadMutex ()
{
    const auto taken = MutexWatch::lockedDuring (
        [] { juce::MessageManager::getInstance ()->isThisTheMessageThread (); });
    return taken.size () == 1 ? taken[0] : nullptr;
}
} // namespace

TEST (HostAudioThread, NoWayTheHostsAudioThreadTakesIntoThePlayerAsksJuceWhichThreadItIs)
{
    // JUCE answers under a plain mutex that the message thread holds all the time; a
    // real-time thread asking waits for as long as the message thread is kept off the
    // processor, tens of milliseconds on a busy machine. Each case runs on a thread that has
    // not rendered before, as the host's audio thread after the host restarted its audio.
    if (!MutexWatch::canSee ())
        GTEST_SKIP () << "this build cannot see which mutexes a thread locks";
    const void* messageThreadMutex = findMessageThreadMutex ();
    ASSERT_NE (messageThreadMutex, nullptr);

    auto processor = makePlayerProcessor ();
    TestPlayHead playHead;
    playHead.playing = true;
    playHead.bpm = 120.0;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels (), 256);
    auto& hostParameters = processor->getParameters ();
    ASSERT_GE (hostParameters.size (), 2 * perLoop);
    auto host = [&] (int loop, int k) -> juce::AudioProcessorParameter&
    { return *hostParameters[loop * perLoop + k]; };
    // Whether the framework parameter behind a host parameter holds the host's value.
    auto reached = [&] (int loop, int k, float value)
    {
        auto* handle = processor->getHostParameterHandle (loop * perLoop + k);
        return handle != nullptr && std::abs (handle->getNormalisedValue () - value) < 1.0e-5f;
    };
    auto triggered = [&] (int loop)
    {
        return processor->getEngine ()
            .getLoop (loop)
            ->getTriggerParameter ()
            ->getValue ()
            ->getAsBool ();
    };
    auto render = [&] (juce::MidiBuffer midi) { processor->processBlock (buffer, midi); };
    auto ramp = [] (int block, int point) { return 0.1f + 0.02f * (float)(4 * block + point); };
    juce::MemoryBlock state;

    struct Case
    {
        const char* what;
        std::function<void ()> entry;
        std::function<bool ()> tookEffect;
    };
    const Case cases[] = {
        {"automation ramps of four parameters, several values a block, before each block",
         [&]
         {
             for (int block = 0; block < 8; ++block)
             {
                 for (int point = 1; point <= 4; ++point)
                 {
                     applyAsTheWrapperDoes (host (0, volume), ramp (block, point));
                     applyAsTheWrapperDoes (host (0, pan), 1.0f - ramp (block, point));
                     applyAsTheWrapperDoes (host (1, cutoff), ramp (block, point));
                     applyAsTheWrapperDoes (host (1, resampling), 0.5f * ramp (block, point));
                 }
                 render (block == 0 ? sonivo::test::notes (
                                          {juce::MidiMessage::noteOn (1, 36, (juce::uint8)100)})
                                    : juce::MidiBuffer ());
             }
         },
         [&]
         {
             return reached (0, volume, ramp (7, 4)) && reached (0, pan, 1.0f - ramp (7, 4)) &&
                    reached (1, cutoff, ramp (7, 4)) &&
                    reached (1, resampling, 0.5f * ramp (7, 4)) && triggered (0);
         }},
        {"jumps of a switch and of the loop range before a block",
         [&]
         {
             applyAsTheWrapperDoes (host (1, reverse), 1.0f);
             applyAsTheWrapperDoes (host (1, begin), 0.25f);
             applyAsTheWrapperDoes (host (1, length), 0.5f);
             render ({});
         },
         [&] {
             return reached (1, reverse, 1.0f) && reached (1, begin, 0.25f) &&
                    reached (1, length, 0.5f);
         }},
        {"the state asked for during playback",
         [&]
         {
             processor->getStateInformation (state);
             render ({});
         },
         [&] { return state.getSize () > 0; }},
        {"a reset while the audio runs, then a block",
         [&]
         {
             processor->reset ();
             render ({});
         },
         [&] { return !triggered (0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int asked = -1;
        std::thread audio (
            [&]
            {
                const MutexWatch watch (messageThreadMutex);
                c.entry ();
                asked = watch.count ();
            });
        audio.join ();
        EXPECT_EQ (asked, 0);
        EXPECT_TRUE (c.tookEffect ());
    }
    processor->releaseResources ();
}
