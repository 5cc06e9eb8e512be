#include "bench/plugin/AudioThreadStackCatcher.h"

#include <execinfo.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
using namespace AudioThreadStackCatcher;

// Two rooms: [0] the sleeps, [1] the long blocks caught running.
Stack stacks[2][maxStacks];
std::atomic<int> numStacks[2] = {{0}, {0}};
std::atomic<bool> signalledAsleep{false};
std::atomic<long> currentBlock{-1};
std::atomic<double> blockStartMs{-1.0}; // -1 between blocks
std::atomic<bool> stopping{false};
std::thread watchdog;

double nowMs ()
{
    return std::chrono::duration<double, std::milli> (
               std::chrono::steady_clock::now ().time_since_epoch ())
        .count ();
}

void catchStack (int)
{
    if (blockStartMs.load () < 0.0)
        return; // the block ended before the signal came: the thread sleeps until the next one
    const bool asleep = signalledAsleep.load ();
    auto& count = numStacks[asleep ? 0 : 1];
    const int slot = count.load ();
    if (slot >= maxStacks)
        return;
    auto& stack = stacks[asleep ? 0 : 1][slot];
    stack.count = backtrace (stack.frames, maxFrames);
    stack.block = currentBlock.load ();
    stack.asleep = asleep;
    count.store (slot + 1);
}

/** The kernel's stack of a sleeping thread of this process into the next sleep's room, so
    that the signal's catch finds it there; read with the thread still asleep. */
void noteKernelStack (pid_t tid)
{
    const int slot = numStacks[0].load ();
    if (slot >= maxStacks)
        return;
    auto& text = stacks[0][slot].kernelStack;
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stack", (int)tid);
    FILE* f = std::fopen (path, "r");
    if (f == nullptr)
    {
        std::snprintf (text, sizeof (text), "(no kernel stack readable)\n");
        return;
    }
    const size_t n = std::fread (text, 1, sizeof (text) - 1, f);
    text[n] = 0;
    std::fclose (f);
}

/** The scheduling state letter of a thread of this process ('R' running, 'S' sleeping, 'D' in
    uninterruptible wait such as a page being read), read without allocating. */
char threadState (pid_t tid)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", (int)tid);
    FILE* f = std::fopen (path, "r");
    if (f == nullptr)
        return '?';
    char text[512] = {};
    const size_t n = std::fread (text, 1, sizeof (text) - 1, f);
    std::fclose (f);
    const char* close = std::strrchr (text, ')');
    return n > 0 && close != nullptr && close[1] == ' ' ? close[2] : '?';
}

void watch (pthread_t audio, pid_t tid)
{
    // Above the audio thread, so that it looks on time however busy the machine is.
    sched_param param{};
    param.sched_priority = 75;
    pthread_setschedparam (pthread_self (), SCHED_FIFO, &param);
    constexpr double runningMarkMs = 1.0;
    long signalledAsleepIn = -1, signalledRunningIn = -1;
    while (!stopping.load ())
    {
        std::this_thread::sleep_for (std::chrono::microseconds (250));
        const double began = blockStartMs.load ();
        const long block = currentBlock.load ();
        const double running = nowMs () - began;
        if (began < 0.0 || running < watchAfterMs)
            continue;
        const char s = threadState (tid);
        const bool asleep = s == 'S' || s == 'D';
        if (asleep ? block == signalledAsleepIn
                   : (block == signalledRunningIn || running < runningMarkMs))
            continue;
        if (currentBlock.load () != block || blockStartMs.load () != began)
            continue;
        (asleep ? signalledAsleepIn : signalledRunningIn) = block;
        if (asleep)
            noteKernelStack (tid);
        signalledAsleep = asleep;
        pthread_kill (audio, SIGUSR2);
    }
}
} // namespace

namespace AudioThreadStackCatcher
{
void install ()
{
    void* warm[4];
    backtrace (warm, 4);
    struct sigaction action
    {
    };
    action.sa_handler = catchStack;
    action.sa_flags = SA_RESTART;
    sigaction (SIGUSR2, &action, nullptr);
}

void start (pthread_t audioThread, pid_t audioThreadId)
{
    stopping = false;
    watchdog = std::thread (watch, audioThread, audioThreadId);
}

void stop ()
{
    stopping = true;
    if (watchdog.joinable ())
        watchdog.join ();
}

void blockStarted (long block)
{
    currentBlock = block;
    blockStartMs = nowMs ();
}

void blockEnded ()
{
    blockStartMs = -1.0;
}

int getNumStacks ()
{
    return numStacks[0].load () + numStacks[1].load ();
}

const Stack& getStack (int index)
{
    const int asleep = numStacks[0].load ();
    return index < asleep ? stacks[0][index] : stacks[1][index - asleep];
}
} // namespace AudioThreadStackCatcher
