#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <memory>

/** The engine side of a DAW for one hosted VST3: calls the plug-in's IAudioProcessor::process
    itself, block by block, with the block's notes in an IEventList, its automation points in
    IParameterChanges (several per parameter and block, as an automation lane sends them) and
    the transport in a ProcessContext. The framework's hosting loads, prepares and releases the
    plug-in (the instance given) and serves the state calls; its own processBlock, which sends
    one value per parameter and block, is not used.

    Lifecycle: made after the instance is prepared (prepareToPlay: buses active, processing on),
    destroyed before it is released.
    Threads: add notes and points and process on one thread (the audio thread); nothing here
    allocates after construction, nor takes a lock.
*/
class Vst3BlockDriver
{
public:
    static constexpr int maxEvents = 128;
    static constexpr int maxQueues = 512;
    static constexpr int maxPoints = 16;

    Vst3BlockDriver (juce::AudioPluginInstance& plugin, double sampleRate, int blockFrames);
    ~Vst3BlockDriver ();

    Vst3BlockDriver (const Vst3BlockDriver&) = delete;
    Vst3BlockDriver& operator= (const Vst3BlockDriver&) = delete;

    /** False when the instance is no VST3 or its processor could not be reached. */
    bool isReady () const noexcept { return processor != nullptr; }

    /** A note of the next block at the frame offset; events must come in offset order. */
    bool addNote (int offset, int pitch, bool on, float velocity) noexcept;

    /** An automation point of the next block; points of one parameter in offset order. */
    bool addPoint (Steinberg::Vst::ParamID id, int offset, double normalisedValue) noexcept;

    /** Processes one block at the given transport and forgets its notes and points. */
    Steinberg::tresult process (bool playing, double bpm, double ppq, juce::int64 frame) noexcept;

    /** The number of parameter queues and points the last block carried. */
    int getLastQueueCount () const noexcept { return lastQueues; }
    int getLastPointCount () const noexcept { return lastPoints; }

    const juce::AudioBuffer<float>& getOutput () const noexcept { return output; }

private:
    class Events;
    class Queue;
    class Changes;

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::unique_ptr<Events> events;
    std::unique_ptr<Changes> changes, outputChanges;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data{};
    juce::AudioBuffer<float> output;
    std::vector<Steinberg::Vst::AudioBusBuffers> buses;
    std::vector<std::array<float*, 2>> channels;
    double rate;
    int frames;
    int lastQueues = 0, lastPoints = 0;
};
