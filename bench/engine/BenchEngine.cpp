/*
 * Builds a playing engine and times its audio callback under several loads, next to a peer made of
 * plain JUCE sources. The constructor sets up and prepares the engine on the calling thread, and
 * each run then hands its rendering loop to onRenderingThread. The steady and note-switching runs
 * go through timeBlocks, which warms up first, and from there to timeEachBlock, which the peer
 * also uses; the note-on run keeps its own loop because it times only part of what it renders. The
 * engine runs all render into the one shared buffer, out, so they must follow one another.
 */
#include "bench/engine/BenchEngine.h"

#include "engine/settings/SonivoSettings.h"
#include "tests/support/AllocationCounter.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Without the valgrind header profileWithCallgrind still renders the same blocks, but counts and
// dumps nothing.
#define SONIVO_BENCH_CALLGRIND 1
#endif

#include <chrono>
#include <string>
#include <vector>

namespace engineBench
{
namespace
{
/** Renders that many blocks of blockSize frames, timing each, and counts the allocations
    and page faults made meanwhile. With the frame the loops had reached before the first
    block (firstFrame, counted from their start), keeps every block's times and whether it
    crosses a slice boundary or loop begin (Timing::steadyBlocks). */
Timing timeEachBlock (int blocks, int blockSize, const std::function<void (int)>& renderBlock,
                      long long firstFrame = -1)
{
    Timing t;
    t.spans.reserve ((std::size_t) blocks); // before the allocations are counted
    if (firstFrame >= 0)
        t.steadyBlocks.reserve ((std::size_t) blocks);
    BlockTimer timer;
    sonivo::test::AllocationCounter counter;
    const long faultsBefore = processPageFaults();
    for (int i = 0; i < blocks; ++i)
    {
        // The timer adds to a running total, so the block's own processor time is the difference
        // across the call.
        const double cpuBefore = t.cpuTotal;
        const double wall = timer.time (t, [&] { renderBlock (i); });
        if (firstFrame < 0)
            continue;
        const long long start = firstFrame + (long long) i * blockSize;
        // Rounds start up to a multiple of sliceFrames. A boundary exactly at start counts for
        // this block, while one at start + blockSize belongs to the next, so no boundary is
        // counted twice.
        const long long nextBoundary = (start + sliceFrames - 1) / sliceFrames * sliceFrames;
        const bool atBoundary = nextBoundary < start + blockSize;
        t.steadyBlocks.push_back ({ wall, t.cpuTotal - cpuBefore, start, atBoundary, timer.followedRest() });
    }
    t.allocations = counter.count();
    t.pageFaults = processPageFaults() - faultsBefore;
    t.frames = t.blocks * blockSize;
    return t;
}
} // namespace

// With stretching on, the output tempo is 125 against a master of 100, a factor of 1.25; with it
// off the two are equal. The message loop has to run between the parameter changes and
// prepareToPlay, so that no reaction to them lands in a measured block.
BenchEngine::BenchEngine (bool realtimeStretching, double hostRate, int block)
    : rate (hostRate), blockSize (block)
{
    SonivoSettings::getInstance()->enableMasterRealtimeStretching.value.set (realtimeStretching);
    engine = new SonivoEngine (nullptr);
    auto* dispatcher = engine->getControllable();
    dispatcher->findParameter ("master.masterBpm")->getValue()->setAsDouble (100.0);
    dispatcher->findParameter ("master.outputBpm")->getValue()->setAsDouble (realtimeStretching ? 125.0 : 100.0);
    for (int i = 0; i < numLoops; ++i)
    {
        // This object owns the buffer; the engine's loop is given a plain pointer to it.
        auto* buffer = samples.add (new juce::AudioBuffer<float> (makeTwoBars (i)));
        auto* loop = engine->getLoop (i);
        loop->getSampleSource().setBuffer (buffer, false);
        auto* loopParameters = loop->getControllable();
        loopParameters->findParameter ("filterType")->getValue()->setFromString ("Low");
        loopParameters->findParameter ("filterSlope")->getValue()->setFromString ("12dB");
        loopParameters->findParameter ("filterFrequency")->getValue()->setAsDouble (2000.0);
        // Loops 0, 16, 32, 48 and 64 share bus 0; with 72 loops, buses 0 to 7 carry five each and
        // 8 to 15 carry four.
        loopParameters->findParameter ("outputBus")->getValue()->setAsInt (i % 16);
        loop->getPlayingParameter()->getValue()->setAsBool (true);
    }
    // Let the message-thread reactions to the settings above run before rendering.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    engine->getAudioSource()->prepareToPlay (blockSize, rate);
    out.setSize (SonivoEngine::outputChannels, blockSize);
}

// The engine is let go here by hand because samples is declared after it and would otherwise be
// destroyed first, while the loops still point at its buffers.
BenchEngine::~BenchEngine()
{
    engine->getAudioSource()->releaseResources();
    engine = nullptr;
}

Timing BenchEngine::run (double seconds)
{
    return onRenderingThread ([&] { return render (seconds); });
}

Timing BenchEngine::runWithMessageThreadStalled (double seconds)
{
    // The false keeps the waiting message thread from dispatching messages until the rendering is
    // over.
    return onRenderingThread ([&] { return render (seconds); }, false);
}

Timing BenchEngine::runNoteOns (int repeats)
{
    return onRenderingThread ([&] { return renderNoteOns (repeats); });
}

Timing BenchEngine::runNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart)
{
    return onRenderingThread ([&] { return renderNotesInBlocks (seconds, notesPerBlock, atBlockStart); });
}

// The block count is cut to whole blocks: 10 s at 48000 Hz in blocks of 512 gives 937, not 937.5.
// The first timed frame is taken to be the end of this call's warm-up, 25600 for that block size,
// which holds when nothing was rendered on this engine before.
Timing BenchEngine::timeBlocks (double seconds, const std::function<void (int)>& renderBlock)
{
    constexpr int warmUpBlocks = 50;
    for (int i = 0; i < warmUpBlocks; ++i)
        engine->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));
    // At the host's own rate the loops' frames are the host's (the split needs them to be).
    const long long firstFrame = rate == internalRate ? (long long) warmUpBlocks * blockSize : -1;
    return timeEachBlock ((int) (seconds * rate / blockSize), blockSize, renderBlock, firstFrame);
}

Timing BenchEngine::render (double seconds)
{
    auto* source = engine->getAudioSource();
    const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
    return timeBlocks (seconds, [&] (int) { source->getNextAudioBlock (info); });
}

Timing BenchEngine::renderNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart)
{
    auto* source = engine->getAudioSource();
    // Starts as all off although the loops already play, so the first switch of each loop is a
    // note-on.
    std::vector<bool> on ((std::size_t) numLoops, false);
    return timeBlocks (seconds, [&] (int i) {
        int rendered = 0;
        for (int j = 0; j < notesPerBlock; ++j)
        {
            // Three notes in a block of 512 fall on frames 128, 256 and 384, giving four pieces of
            // 128. The result stays below blockSize, so the last piece is never empty; notes that
            // share a frame render nothing between them.
            const int frame = atBlockStart ? 0 : (j + 1) * blockSize / (notesPerBlock + 1);
            if (frame > rendered)
            {
                source->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, rendered, frame - rendered));
                rendered = frame;
            }
            // The count carries on from block to block: with three notes a block, block 24 returns
            // to loop 0 and switches it off.
            const auto loop = (std::size_t) ((i * notesPerBlock + j) % numLoops);
            on[loop] = ! on[loop];
            engine->setLoopTriggered ((int) loop, on[loop], 1.0f);
        }
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, rendered, blockSize - rendered));
    });
}

// Each repetition renders 20 untimed blocks, pauses, requests every loop and times four blocks.
// The counters are created after the untimed part, so the release of the previous notes is left
// out, while the cost of making the requests is included.
Timing BenchEngine::renderNoteOns (int repeats)
{
    auto* source = engine->getAudioSource();
    const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
    for (auto* loop : engine->getLoops())
        loop->getPlayingParameter()->getValue()->setAsBool (false);
    Timing t;
    BlockTimer timer;
    t.noteOnBlocks.reserve ((std::size_t) repeats); // nothing allocates while counted
    t.spans.reserve ((std::size_t) repeats * 4);
    for (int r = 0; r < repeats; ++r)
    {
        for (int i = 0; i < 20; ++i)
            source->getNextAudioBlock (info);
        // Gives the message thread time to deliver the change reports before counting starts.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        sonivo::test::AllocationCounter counter;
        const long faultsBefore = processPageFaults();
        for (int i = 0; i < numLoops; ++i)
            engine->requestLoopTriggered (i, true, 1.0f);
        for (int b = 0; b < 4; ++b)
        {
            const double worstBefore = t.worst;
            const double wall = timer.time (t, [&] { source->getNextAudioBlock (info); });
            if (b == 0)
                t.noteOnBlocks.push_back (wall);
            // Remembers which repetition, counted from 0, set a new worst block.
            if (wall > worstBefore)
                t.worstRepeat = r;
        }
        t.pageFaults += processPageFaults() - faultsBefore;
        t.allocations += counter.count();
        // Only requested here; the 20 untimed blocks of the next repetition render the release.
        engine->requestAllLoopsOff();
    }
    t.frames = t.blocks * blockSize;
    return t;
}

void BenchEngine::profileWithCallgrind()
{
    onRenderingThread (
        [&]
        {
            auto* source = engine->getAudioSource();
            const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
            // Renders one block. With a name its cost is dumped under that name; with nullptr it
            // runs uncounted.
            auto block = [&] (const char* name)
            {
#if SONIVO_BENCH_CALLGRIND
                if (name != nullptr)
                {
                    // Clearing first makes each dump hold a single block. The toggles come in
                    // pairs and rely on collection being off at the start; otherwise they would
                    // count everything except the named blocks.
                    CALLGRIND_ZERO_STATS;
                    CALLGRIND_TOGGLE_COLLECT;
                }
#endif
                source->getNextAudioBlock (info);
#if SONIVO_BENCH_CALLGRIND
                if (name != nullptr)
                {
                    CALLGRIND_TOGGLE_COLLECT;
                    CALLGRIND_DUMP_STATS_AT (name);
                }
#endif
            };
            for (auto* loop : engine->getLoops())
                loop->getPlayingParameter()->getValue()->setAsBool (false);
            for (int r = 1; r <= 7; ++r)
            {
                for (int i = 0; i < 20; ++i)
                    block (nullptr);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                for (int i = 0; i < numLoops; ++i)
                    engine->requestLoopTriggered (i, true, 1.0f);
                const auto noteOn = "note-on " + std::to_string (r);
                block (r == 1 || r == 7 ? noteOn.c_str() : nullptr);
                // The loops start in step at frame 0 of the note-on block.
                const int sliceBlock = 11025 / blockSize, beginBlock = twoBars / blockSize;
                // The first repetition runs two blocks past the return to the loop begin; the
                // others need only a short stretch before their note-off.
                const int last = r == 1 ? beginBlock + 2 : 30;
                for (int b = 1; b <= last; ++b)
                {
                    // The note-on block is block 0, so with blocks of 256 the boundary at frame
                    // 11025 lies in block 43 (frames 11008 to 11263), and blocks 42 to 44 are
                    // dumped. The neighbours show the cost just before and after.
                    std::string name;
                    if (r == 1 && b == 20)
                        name = "steady";
                    else if (r == 1 && std::abs (b - sliceBlock) <= 1)
                        name = "slice " + std::to_string (b);
                    else if (r == 1 && std::abs (b - beginBlock) <= 1)
                        name = "begin " + std::to_string (b);
                    block (name.empty() ? nullptr : name.c_str());
                }
                engine->requestAllLoopsOff();
            }
            // A dummy value, since onRenderingThread passes on what its callback returns.
            return 0;
        });
}

Timing runPeer (int blockSize, double seconds)
{
    struct Voice
    {
        // The memory source reads sample in place and loops over it, and the resampler points at
        // the memory source without owning it. The members must therefore stay declared in this
        // order, so that each is built after, and destroyed before, what it uses.
        explicit Voice (int loop)
            : sample (makeTwoBars (loop)), memory (sample, false, true), resampler (&memory, false, 2)
        {
            resampler.setResamplingRatio (1.0);
            for (auto& f : filters)
                f.setCoefficients (juce::IIRCoefficients::makeLowPass (internalRate, 2000.0, 0.5));
        }
        juce::AudioBuffer<float> sample;
        juce::MemoryAudioSource memory;
        juce::ResamplingAudioSource resampler;
        // One filter per channel, as each keeps its own history from block to block.
        juce::IIRFilter filters[2];
    };
    // Held by pointer so that a voice never moves when the vector grows; its members point at one
    // another.
    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < numLoops; ++i)
    {
        voices.push_back (std::make_unique<Voice> (i));
        voices.back()->resampler.prepareToPlay (blockSize, internalRate);
    }
    juce::AudioBuffer<float> scratch (2, blockSize), out (SonivoEngine::outputChannels, blockSize);

    auto block = [&]
    {
        // The voices are added into out, so the previous block must be wiped first.
        out.clear();
        for (int i = 0; i < numLoops; ++i)
        {
            auto& v = *voices[(size_t) i];
            v.resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, blockSize));
            scratch.applyGain (0.7f);
            for (int c = 0; c < 2; ++c)
            {
                v.filters[c].processSamples (scratch.getWritePointer (c), blockSize);
                // Loop 17 goes to pair 1, channels 2 and 3.
                out.addFrom (2 * (i % 16) + c, 0, scratch, c, 0, blockSize);
            }
        }
    };
    return onRenderingThread (
        [&]
        {
            for (int i = 0; i < 50; ++i)
                block();
            // No first frame is passed, so the peer's blocks are not sorted by slice boundary.
            return timeEachBlock ((int) (seconds * internalRate / blockSize), blockSize,
                                  [&] (int) { block(); });
        });
}
} // namespace engineBench
