#pragma once

#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/intonix/IntonixAudioChain.h"
#include "audiokit/intonix/IntonixUnit.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "tests/support/MessagePump.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sonivo::test
{
/** What every stand-in engine reports: instances, calls and the threads that made them. The
    vectors are reserved so that logging from a render allocates nothing. */
struct FakeIntonixLog
{
    struct Call
    {
        int instance;
        std::thread::id thread;
        int inFrames;
        int outFrames;
    };

    // Guards the vectors, arrays and counters that engines write from several threads. The
    // settings latency, gain, refuse and creationsLeft are read without it, so set them before
    // another thread uses an engine.
    std::mutex lock;
    int latency = 256;
    float gain = 1.0f;
    std::array<float, 12> weights{};
    int created = 0;
    int destroyed = 0;
    int resets = 0;
    int resetsOnMainThread = 0;
    float lastRate = 0.0f;
    std::vector<Call> calls;
    std::vector<int> blockSizes;
    std::array<float, 12> offsets{};
    // Stays at -1, outside the range the tests set, until an engine is given a sensitivity.
    float sensitivity = -1.0f;
    bool refuse = false;
    int creationsLeft = -1; // refuse once this many were made (-1: no limit)
    // Set to make process calls off the main thread take a while (a slow worker); calls that
    // reach an instance while its process runs are counted as overlaps.
    std::atomic<bool> slow{false};
    std::thread::id mainThread;
    std::atomic<int> overlaps{0};

    // One log for the whole process, because the factory functions are static and have no other
    // way to reach a test's data.
    static FakeIntonixLog& get ()
    {
        static FakeIntonixLog log;
        return log;
    }
    void clear ()
    {
        std::lock_guard<std::mutex> g (lock);
        latency = 256;
        gain = 1.0f;
        weights.fill (0.0f);
        created = destroyed = resets = resetsOnMainThread = 0;
        lastRate = 0.0f;
        calls.clear ();
        // Clearing keeps the capacity, so only the first test pays for this allocation.
        calls.reserve (200000);
        blockSizes.clear ();
        blockSizes.reserve (200000);
        offsets.fill (0.0f);
        sensitivity = -1.0f;
        refuse = false;
        creationsLeft = -1;
        slow = false;
        overlaps = 0;
        // Makes the calling thread the main one for resetsOnMainThread and for slow, so the log
        // must be cleared on the test's own thread.
        mainThread = std::this_thread::get_id ();
    }
    // Returns a copy, so a test can go through it while engines are still logging.
    std::vector<Call> callsSnapshot ()
    {
        std::lock_guard<std::mutex> g (lock);
        return calls;
    }
    int processCallsOn (std::thread::id thread)
    {
        std::lock_guard<std::mutex> g (lock);
        int n = 0;
        for (auto& c : calls)
            n += c.thread == thread ? 1 : 0;
        return n;
    }
};

/** An engine with a fixed latency that returns its input unchanged (times the log's gain):
    it asks for frames + latency after a reset and then exactly what it outputs, so fed what
    it asks, output frame k is input frame k. */
class FakeIntonix : public IntonixIf
{
public:
    explicit FakeIntonix (int instanceId) : id (instanceId) {}

    // Queues the input and, once a whole block is there, hands out the oldest blockSize frames;
    // with less it returns 0 and keeps what it has. With latency 256 and block 128 the first call
    // gets 384 frames, puts out frames 0 to 127 and keeps 256, and each later call needs just 128.
    // Both in and out must have two channels.
    int process (float** in, int numFrames, float** out) override
    {
        auto& log = FakeIntonixLog::get ();
        // Set before the sleep, so that a slow call keeps the instance marked as busy for the
        // whole 40 ms and an overlapping call is sure to be seen.
        const Busy busy (*this);
        if (log.slow && std::this_thread::get_id () != log.mainThread)
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        // queued grows with i, so each frame lands behind the last one. More than 32768 waiting
        // frames would overwrite the oldest.
        for (int i = 0; i < numFrames; ++i, ++queued)
            for (int c = 0; c < 2; ++c)
                ring[(size_t)c][(size_t)((head + queued) & mask)] = in[c][i];
        int produced = 0;
        if (queued >= blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    out[c][i] = ring[(size_t)c][(size_t)((head + i) & mask)] * log.gain;
            head = (head + blockSize) & mask;
            queued -= blockSize;
            produced = blockSize;
        }
        std::lock_guard<std::mutex> g (log.lock);
        // Once the reserved room is full, further calls go unlogged, since growing the vector
        // would allocate during a render.
        if (log.calls.size () < log.calls.capacity ())
            log.calls.push_back ({id, std::this_thread::get_id (), numFrames, produced});
        return produced;
    }
    int flush (float**) override { return 0; }
    int setLeadIn (bool) override { return 0; } // no history: nothing to lead into
    int reset () override
    {
        touch ();
        // The old samples stay in the ring but can no longer be reached, and the full latency has
        // to be fed again.
        head = queued = 0;
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        ++log.resets;
        if (std::this_thread::get_id () == log.mainThread)
            ++log.resetsOnMainThread;
        return 0;
    }
    int getFramesNeeded () override
    {
        // Counts what is already queued: with 256 frames waiting, latency 256 and block 128 it
        // asks for 128. A smaller block or latency can make the difference negative, hence the
        // floor at 0.
        return juce::jmax (0, blockSize + FakeIntonixLog::get ().latency - queued);
    }
    // Keeps the queued frames, so the size may change in the middle of a stream: with 256 frames
    // waiting and latency 256, a change to 100 asks for 100 more.
    int setBlockSize (int frames) override
    {
        touch ();
        blockSize = frames;
        auto& log = FakeIntonixLog::get ();
        {
            std::lock_guard<std::mutex> g (log.lock);
            if (log.blockSizes.size () < log.blockSizes.capacity ())
                log.blockSizes.push_back (frames);
        }
        return getFramesNeeded ();
    }
    int getLatency () override { return FakeIntonixLog::get ().latency; }
    int setPitchClassOffset (int pc, float semitones) override
    {
        // Pitch classes run from 0 to 11. As in create and destroy, 2 means refused and 0 means
        // done.
        if (pc < 0 || pc > 11)
            return 2;
        touch ();
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        log.offsets[(size_t)pc] = semitones;
        return 0;
    }
    float getPitchClassOffset (int) override { return 0.0f; }
    int setPitchClassEnabled (int, bool) override { return 0; }
    bool getPitchClassEnabled (int) override { return true; }
    int setReferenceFrequency (float) override { return 0; }
    float getReferenceFrequency () override { return 440.0f; }
    int setTargetReferenceFrequency (float) override { return 0; }
    float getTargetReferenceFrequency () override { return 440.0f; }
    int setSensitivity (float x) override
    {
        touch ();
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        log.sensitivity = x;
        return 0;
    }
    float getSensitivity () override { return 0.0f; }
    int setTransientMode (bool) override { return 0; }
    int setTransientFactor (float) override { return 0; }
    float getTransientFactor () override { return 0.0f; }
    int setSmoothing (float) override { return 0; }
    float getSmoothing () override { return 0.0f; }
    int setPitchCorrectFactor (float) override { return 0; }
    float getPitchCorrectFactor () override { return 0.0f; }
    int setMaxFrequency (float) override { return 0; }
    float getMaxFrequency () override { return 0.0f; }
    int setFormantFactor (float) override { return 0; }
    float getFormantFactor () override { return 1.0f; }
    void setFormantCorrection (bool) override {}
    bool getFormantCorrection () override { return false; }
    void getPitchClassWeights (float* out) override
    {
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        for (int i = 0; i < 12; ++i)
            out[i] = log.weights[(size_t)i];
    }

    static int create (IntonixIf*& out, int, int channels, float rate)
    {
        out = nullptr;
        auto& log = FakeIntonixLog::get ();
        // Written as a negated comparison so that a rate that is not a number is refused too. A
        // creationsLeft of 0 refuses, a positive value counts down with each engine made, and -1
        // never reaches 0. On refusal out stays null.
        if (!(rate >= 11025.0f) || channels <= 0 || log.refuse || log.creationsLeft == 0)
            return 2;
        if (log.creationsLeft > 0)
            --log.creationsLeft;
        std::lock_guard<std::mutex> g (log.lock);
        // Ids start at 1 in each test and follow the order of creation, so a logged call can be
        // matched to its instance.
        out = new FakeIntonix (++log.created);
        log.lastRate = rate;
        return 0;
    }
    static int destroy (IntonixIf*& p)
    {
        // Clears the caller's pointer after deleting, so destroying the same pointer twice is
        // refused and not counted.
        if (p == nullptr)
            return 2;
        delete p;
        p = nullptr;
        auto& log = FakeIntonixLog::get ();
        std::lock_guard<std::mutex> g (log.lock);
        ++log.destroyed;
        return 0;
    }

    const int id;

private:
    struct Busy
    {
        explicit Busy (FakeIntonix& e) : engine (e) { engine.busy.store (true); }
        ~Busy () { engine.busy.store (false); }
        FakeIntonix& engine;
    };
    // Called by reset, setBlockSize, setPitchClassOffset and setSensitivity. It counts a call that
    // arrives while process is running but does not block it, so a test can require overlaps to be
    // 0.
    void touch ()
    {
        if (busy.load ())
            ++FakeIntonixLog::get ().overlaps;
    }

    std::atomic<bool> busy{false};
    // The ring length is a power of two, so masking an index wraps it: position 32768 becomes 0.
    static constexpr int mask = (1 << 15) - 1;
    std::array<std::vector<float>, 2> ring{std::vector<float> (mask + 1),
                                           std::vector<float> (mask + 1)};
    int head = 0, queued = 0, blockSize = 128;
};

/** Installs the stand-in engine for a test's lifetime, with a fresh log. */
struct FakeIntonixScope
{
    FakeIntonixScope ()
    {
        FakeIntonixLog::get ().clear ();
        // Keeps the factory it replaces, so that the destructor can put it back and later tests
        // again get the engine they expect.
        previous = tvnControllableAudio::IntonixUnit::setEngineFactory (
            {&FakeIntonix::create, &FakeIntonix::destroy});
    }
    ~FakeIntonixScope () { tvnControllableAudio::IntonixUnit::setEngineFactory (previous); }
    tvnControllableAudio::IntonixUnit::EngineFactory previous;
};

/** Starts the chain's worker with a job that waits for release before it runs, so a test can
    hold one unfinished; counts the workers started and the jobs finished. */
class GatedWorkerStarter : public tvnControllableAudio::IntonixAudioChain::WorkerStarter
{
public:
    std::unique_ptr<tvnControllableAudio::IntonixWorker>
    start (tvnControllableAudio::IntonixAudioChain& chain) override
    {
        // Counted before the refusal, so started also includes the attempts that got no worker.
        ++started;
        if (refuse)
            return nullptr;
        // The job holds this starter and the chain by reference, so both must outlive the worker.
        return tvnControllableAudio::IntonixWorker::start (
            [this, &chain] (int unitIndex)
            {
                {
                    std::unique_lock<std::mutex> l (m);
                    // The lock is given up at the end of this block, before the job runs, so
                    // release and hold never wait for a running job.
                    cv.wait (l, [this] { return open; });
                }
                chain.runWorker (unitIndex);
                // Counted only when runWorker has returned, so a test that sees it rise knows that
                // the job is done.
                ++finished;
            });
    }
    void release ()
    {
        std::lock_guard<std::mutex> l (m);
        open = true;
        cv.notify_all ();
    }
    // Stops only jobs that have not yet passed the gate. A test that holds one must call release
    // before anything joins the worker, or the join waits forever.
    void hold ()
    {
        std::lock_guard<std::mutex> l (m);
        open = false;
    }

    std::atomic<int> started{0}, finished{0};
    std::atomic<bool> refuse{false};

private:
    std::mutex m;
    std::condition_variable cv;
    bool open = true;
};

/** A loop-like Intonix chain over a memory source whose sample k holds (k + 1) / 65536 on
    both channels (or a sine), prepared for 128-frame blocks at 44.1 kHz. */
template <class Chain = tvnControllableAudio::IntonixAudioChain> struct IntonixChainFixture
{
    // Builds the chain but does not prepare it: the caller does so with prepareToPlay, after
    // settings such as the memory size or another worker starter. A sineHz above 0 chooses a sine
    // of amplitude 0.5, computed for 44.1 kHz; otherwise the frames are numbered.
    explicit IntonixChainFixture (int length = 1 << 16, double sineHz = 0.0)
        : buffer (2, length), memory (new tvnControllableAudio::MemoryAudioSource ()),
          chain (new Chain (new tvnControllableLib::ForwardToFirstStrategy ()))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (
                    c, i,
                    sineHz > 0.0 ? (float)(0.5 * std::sin (2.0 * juce::MathConstants<double>::pi *
                                                           sineHz * i / 44100.0))
                                 : sampleAt (i));
        memory->setBuffer (&buffer, false);
        chain->setRootAudioSource (memory.get (), false);
        chain->setWorkerStarter (&starter);
    }

    static float sampleAt (int i) { return (float)(i + 1) / 65536.0f; }

    // The result is used unchecked by set and get, so the name must be one that the chain really
    // has.
    tvnControllableAPI::Parameter* param (const char* name)
    {
        return chain->getControllable ()->findParameter (name);
    }
    void set (const char* name, double value) { param (name)->getValue ()->setAsDouble (value); }
    double get (const char* name) { return param (name)->getValue ()->getAsDouble (); }

    /** Switches the correction on through its parameter and lets the chain hear of it. */
    void enable ()
    {
        param ("intonix.isEnabled")->getValue ()->setAsBool (true);
        // Gives up after the time limit without failing, so a test that depends on the correction
        // must check isProcessingEnabled itself.
        pumpMessagesUntil ([this] { return chain->isProcessingEnabled (); }, 300);
    }
    void render (juce::AudioBuffer<float>& out, int frames, int start = 0)
    {
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, frames));
    }

    juce::AudioBuffer<float> buffer;
    tvnControllableAudio::MemoryAudioSource::Ptr memory;
    // Declared before the chain, which is given its address, so that the chain is destroyed first.
    GatedWorkerStarter starter;
    juce::ReferenceCountedObjectPtr<Chain> chain;
};
} // namespace sonivo::test
