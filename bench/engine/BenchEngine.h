#pragma once

#include "bench/engine/BenchSupport.h"

#include <functional>

namespace engineBench
{
/** An engine with 72 playing loops as the benchmark describes, prepared for the host: each
    loop a generated two-bar sample from memory with a "12dB" low-pass at 2 kHz, on bus
    loop % 16, all started together so that they run in step (and cross their slice
    boundaries and loop begins in the same blocks). */
struct BenchEngine
{
    BenchEngine (bool realtimeStretching, double hostRate, int block);
    ~BenchEngine();

    /** The loops playing for that much audio, block by block on the rendering thread. */
    Timing run (double seconds);

    /** As run, with the message thread stalled meanwhile (it only waits for the rendering
        thread, as a host's message thread busy loading or scanning): the change FIFOs fill
        and every later change report overruns them. */
    Timing runWithMessageThreadStalled (double seconds);

    /** Every loop stopped, then repeatedly: a note-on for every loop at once (through the
        trigger requests, as MIDI arrives), the note-on block and the three after it timed,
        then a note-off for all and the release rendered untimed, while the message thread
        delivers the change reports. */
    Timing runNoteOns (int repeats);

    /** Every loop playing; in every block notesPerBlock loops in turn switch (a note-on, or a
        note-off for a loop switched on before), each at its own frame spread over the block,
        and the block is rendered in pieces split at those frames as the processor does. With
        atBlockStart the same notes are all applied before the block, which is rendered whole:
        what notes cost before they took effect at their own frame. */
    Timing runNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart);

    /** For callgrind (run with --collect-atstart=no): counts the first note-on block for every
        loop after preparing, the blocks around the first slice boundary and the first return
        to the loop begin of the loops in step, and the seventh note-on block, each dumped on
        its own. */
    void profileWithCallgrind();

    double rate;
    int blockSize;
    SonivoEngine::Ptr engine;
    juce::OwnedArray<juce::AudioBuffer<float>> samples;
    juce::AudioBuffer<float> out;

private:
    /** Times the blocks of the seconds of audio after 50 blocks of warm-up (smoothing ramps,
        first blocks), each rendered by renderBlock with its index. */
    Timing timeBlocks (double seconds, const std::function<void (int)>& renderBlock);
    Timing render (double seconds);
    Timing renderNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart);
    Timing renderNoteOns (int repeats);
};

/** The same audio work with plain JUCE sources, on a rendering thread: per loop a looping
    juce::MemoryAudioSource, a juce::ResamplingAudioSource at ratio 1, a gain and a
    juce::IIRFilter low-pass per channel, added into the loop's pair of a 32-channel block. */
Timing runPeer (int blockSize, double seconds);
} // namespace engineBench
