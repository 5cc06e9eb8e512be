#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

/** One block of the soak as the audio thread measured it. */
struct SoakBlock
{
    float wallMicros = 0.0f;
    float cpuMicros = 0.0f;
    int voluntarySwitches = 0;
    int minorFaults = 0;
    int majorFaults = 0;
    int heldMutexes = 0;      // times the audio thread found a mutex held by another thread
    int automationPoints = 0; // points of the host's automation the block carried
    bool duringStateLoad = false;
};

/** What one soak run did and measured, and how busy the machine was meanwhile.

    Lifecycle: filled by the soak's threads (records by the audio thread, the rest by the
    message thread), read by printSoakReport once the audio thread has stopped. */
struct SoakRun
{
    double minutes = 0.0, hostRate = 48000.0;
    int blockFrames = 256;
    bool realTime = false;
    long lateBlocks = 0;
    std::string pluginPath;
    std::vector<SoakBlock> records;
    std::vector<std::pair<double, std::string>> actions; // seconds into the run, what
    int noteEvents = 0, tempoChanges = 0, stateEdits = 0;
    long rampsStarted = 0, jumps = 0, valueReads = 0;
    double readSum = 0.0; // the values read, so that the reads are not left out
    juce::String readText;
    std::vector<double> loads;              // the 1-minute load average, every 5 s
    std::vector<int> runnable;              // threads ready to run on the machine at those moments
    std::map<int, std::string> threadNames; // this process's threads by id, as last seen

    /** Notes the machine's load now and the names of this process's threads (from /proc). */
    void sampleLoad ();
};

/** Prints the figures after the warm-up: block times against the deadline, the blocks with a
    wait, the host's automation, the mutexes found held with their stacks, the stacks of long
    blocks, the machine's load. */
void printSoakReport (const SoakRun& run);
