/*
 * Runs pitch correction as a stream: process queues blocks in inputFifo, and hopCore slides a
 * window of N samples over them in steps of N / 8, taking each window through encoding, analysis,
 * synthesis and decoding into outputFifo. Each input hop yields one output hop, real or silent,
 * which keeps the delay constant. Parameter changes go straight to the analysis or mark the target
 * grid for a rebuild at the next process call. initialise has to succeed first, since it creates
 * the FIFOs and tables that the other methods use.
 */
#include "dsp/intonix/Intonix.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int refused = 2;
}

int IntonixIf::CreateInstance (IntonixIf*& out, int maxBlockSize, int numChannels, float sampleRate)
{
    out = nullptr;
    tvnfInit (-1);
    // The negated comparison also refuses a NaN sample rate, which a plain "less than" test would
    // let through.
    if (! (sampleRate >= 11025.0f) || numChannels <= 0 || maxBlockSize < 0)
        return refused;
    // N doubles with the rate so that the window keeps about the same duration: 4096 at 48000 Hz
    // and 8192 at 96000 Hz both last 85 ms.
    const int N = sampleRate < 32000.0f ? 2048 : sampleRate < 64000.0f ? 4096 : sampleRate < 128000.0f ? 8192
                                               : sampleRate < 256000.0f ? 16384 : 32768;
    Intonix* p = nullptr;
    try
    {
        p = new Intonix (N, maxBlockSize, numChannels, sampleRate);
        const int status = p->initialise();
        if (status != 0)
        {
            delete p;
            return status;
        }
    }
    catch (const std::bad_alloc&)
    {
        // p is still null if the constructor's allocation failed, and deleting null does nothing;
        // if initialise threw, this frees the half-built engine.
        delete p;
        return tvnfErrMemory;
    }
    out = p;
    return 0;
}

int IntonixIf::DestroyInstance (IntonixIf*& p)
{
    if (p == nullptr)
        return refused;
    delete p;
    p = nullptr;
    return 0;
}

Intonix::Intonix (int N, int block, int numChannels, float rate)
    : sampleRate (rate), fftSize (N), hop (N / 8), channels (numChannels), blockSize (block)
{
}

int Intonix::initialise()
{
    windowBuffers.init (channels, fftSize, true);
    synthesisHop.init (channels, hop, true);
    windowFifo.init (channels, fftSize, 0, true);

    PitchAnalysis::Config c;
    c.sampleRate = sampleRate;
    c.fftSize = fftSize;
    c.hop = hop;
    c.channels = channels;
    c.maxFundamental = maxFundamental;
    c.onsetWindow = onsetWindow;
    c.regionWindowMs = regionWindow;
    c.vibratoRate = vibratoRate;
    c.vibratoDepth = vibratoDepth;
    c.captureWidth = captureWidth;
    c.holdBaseMs = holdBase;
    analysis.configure (c);
    synthesis.configure (sampleRate, fftSize, hop, channels, regionWindow);
    // The pool comes after analysis.configure because its frame count and peak capacity are read
    // from the analysis.
    pool.configure (analysis.getHistoryLength() + 1, fftSize, analysis.getPeakCapacity(), channels);

    analysis.setVibrato (vibratoRate, vibratoDepth);
    analysis.setMinCandidateFrequency (20.0f);
    analysis.setMaxHarmonic (40);
    analysis.setHarmonicToleranceCents (25.0f);
    analysis.setPitchCorrectAmount (0.0f);
    pitchCorrect = 0.0f;
    restartCounters();

    inputReference = targetReference = 440.0f;
    // The defaults go through the public setters, so the values derived from them reach the
    // analysis and a refusal makes creation fail.
    if (setSensitivity (0.25f) != 0 || setTransientFactor (1.0f) != 0 || setSmoothing (46.0f) != 0)
        return refused;
    analysis.setFormantCorrection (false);
    targetsDirty = true;

    offsets.init (1, 12, true);
    enabled.init (1, 12, true);
    for (int i = 0; i < 12; ++i)
        enabled[0][i] = true;
    inputHop.init (channels, hop, true);
    outputHop.init (channels, hop, true);
    zeroHop.init (channels, hop, true);

    // The output FIFO also has to take a whole block when the caller's blocks exceed a hop.
    inputFifo.init (channels, 4 * fftSize, fftSize / 2 + leadIn, true);
    outputFifo.init (channels, std::max (4 * fftSize, 2 * blockSize + 2 * fftSize), 0, true);
    targetGrid.init (1, octaveCount * 12, true);
    initialised = true;
    return 0;
}

// Needs both stages configured, as the counters start from their latencies. The negative
// inputCount makes getFramesNeeded ask for the latency on top of the block until the first process
// call.
void Intonix::restartCounters()
{
    produced = -synthesis.getLatency();
    inputCount = -getLatency() - leadIn;
    flushRemaining = getLatency();
    started = false;
}

// The lead-in is not part of this figure; restartCounters and the first skip in process account
// for it separately.
int Intonix::getLatency()
{
    return analysis.getLatency() + synthesis.getLatency();
}

void Intonix::buildTargets()
{
    float envelopePitchFactor = 1.0f;
    numTargets = PitchAnalysis::buildTargetGrid (targetGrid[0], inputReference, targetReference, octaveCount, offsets[0],
                                                 enabled[0], envelopePitchFactor);
    analysis.setEnvelopePitchFactor (envelopePitchFactor);
    analysis.setTargets (targetGrid[0], numTargets);
}

// Takes one hop and returns either hop or 0. The window FIFO starts empty, so the first seven hops
// only fill it; from the eighth on, each hop completes one window, and skipping a single hop
// leaves the other seven eighths for the next.
int Intonix::hopCore (float** in, float** out)
{
    int written = 0;
    windowFifo.write (in, hop);
    float** window = windowBuffers.getRows();
    while (windowFifo.peek (window, fftSize))
    {
        if (channels >= 2)
            ChannelCoder::encode (window, channels, fftSize);
        SpectralFrame* due = nullptr;
        if (SpectralFrame* frame = pool.acquire())
            due = analysis.analyseFrame (*frame, window);
        // synthesise also runs when no frame is due, and the frame it hands back goes to the pool.
        // With the pool empty, due stays null and this hop has no output.
        pool.release (synthesis.synthesise (due, synthesisHop.getRows()));
        if (due != nullptr && written + hop <= hop)
        {
            if (channels >= 2)
                ChannelCoder::decode (synthesisHop.getRows(), channels, hop);
            for (int c = 0; c < channels; ++c)
                std::memcpy (out[c] + written, synthesisHop[c], sizeof (float) * static_cast<std::size_t> (hop));
            written += hop;
        }
        windowFifo.skip (hop);
    }
    windowFifo.compact();
    return written;
}

int Intonix::process (float** in, int numFrames, float** out)
{
    if (! initialised || out == nullptr)
        return 0;
    int limit = blockSize;
    // Rebuilding here lets any number of target changes between two blocks cost one rebuild.
    if (targetsDirty)
    {
        buildTargets();
        targetsDirty = false;
    }
    int firstInput = 0;
    if (in != nullptr)
    {
        inputFifo.write (in, std::max (0, numFrames));
        firstInput = std::max (0, numFrames);
    }
    else
    {
        numFrames = 0;
        limit = std::min (limit, hop);
        // Flushing feeds one hop of zeros per call until the latency is used up. With a latency of
        // 6144 and a hop of 512, eleven calls feed zeros; from the twelfth on, only what is left
        // in the output FIFO is handed out.
        flushRemaining -= hop;
        if (flushRemaining > 0)
            inputFifo.write (zeroHop.getRows(), hop);
        else
            limit = std::min (limit, outputFifo.getNumFramesAvailable());
    }

    float** inHop = inputHop.getRows();
    float** outHop = outputHop.getRows();
    while (inputFifo.read (inHop, hop))
    {
        int written = hopCore (inHop, outHop);
        produced += written;
        if (written == 0)
        {
            // A hop without a result still enters the output FIFO as silence. Without it the FIFO
            // would fall behind the input, and the alignment below would drop the wrong frames.
            outputHop.clear();
            written = hop;
        }
        outputFifo.write (outHop, written);
        outputFifo.compact();
    }
    inputFifo.compact();

    // One-time alignment. Input frame i reaches the output FIFO at index
    // i + N/2 + leadIn + N + (D - 1)·hop (zero pre-roll, the silence heard first, a full
    // window, the decision delay), so dropping N/2 + leadIn - hop frames makes the output lag
    // by exactly the latency D·hop + N. Dropping them before the first read keeps the lag
    // exact for blocks of any size; blocks larger than the first real output would otherwise
    // let output through unaligned.
    //
    // A caller that front-loads (feeds what setBlockSize asked: up to the latency more than
    // the block) wants the output to keep step with its input, so that input frame i comes
    // out as its own output frame i. The extra input beyond the block is latency already
    // paid for: that much more is dropped, never more than the latency.
    if (! started)
    {
        // With N = 4096, a block of 512, no lead-in and a latency of 6144, a first call with 6656
        // frames is front-loaded by 6144. The skip is then 2048 - 512 + 6144 = 7680 of the 8704
        // frames available.
        const int frontLoaded = std::clamp (firstInput - blockSize, 0, getLatency());
        const int skip = std::clamp (fftSize / 2 + leadIn - hop + frontLoaded, 0,
                                     outputFifo.getNumFramesAvailable());
        outputFifo.skip (skip);
        started = true;
        inputCount = fftSize / 2;
    }

    if (limit > 0 && outputFifo.read (out, limit))
        return limit;
    // Returning 0 still writes blockSize frames of silence, so the rows of out need that much room
    // even while flushing.
    for (int c = 0; c < channels; ++c)
        std::fill (out[c], out[c] + blockSize, 0.0f);
    return 0;
}

int Intonix::flush (float** out)
{
    return process (nullptr, 0, out);
}

int Intonix::reset()
{
    pool.clear();
    synthesis.reset();
    analysis.reset();
    formantFactor = 1.0f;
    windowFifo.reset (false);
    // Initialised again rather than reset, because the zero pre-roll depends on leadIn, which may
    // have changed since the last start.
    inputFifo.init (channels, 4 * fftSize, fftSize / 2 + leadIn, true);
    outputFifo.reset (false);
    restartCounters();
    return 0;
}

int Intonix::setLeadIn (bool on)
{
    leadIn = on ? fftSize : 0;
    // An engine that has not processed since its reset holds only its pre-roll: it takes the
    // new lead-in as it is. Any other takes it at its next reset.
    if (! started)
    {
        inputFifo.init (channels, 4 * fftSize, fftSize / 2 + leadIn, true);
        restartCounters();
    }
    return 0;
}

int Intonix::getFramesNeeded()
{
    // Before the first process call this comes to blockSize plus the latency. Afterwards
    // inputCount is fftSize / 2 and cancels, leaving the block less what both FIFOs hold: 700
    // wanted with 100 held gives 600, rounded up to 1024 for a hop of 512.
    const int need = blockSize + fftSize / 2 - (inputFifo.getNumFramesAvailable() + outputFifo.getNumFramesAvailable() + inputCount);
    return std::max (0, (need + hop - 1) / hop * hop);
}

int Intonix::setBlockSize (int frames)
{
    blockSize = frames;
    return getFramesNeeded();
}

int Intonix::setPitchClassOffset (int pc, float semitones)
{
    if (pc < 0 || pc > 11)
        return refused;
    // An unchanged value leaves the grid alone, so a host may repeat its settings without causing
    // rebuilds.
    if (offsets[0][pc] != semitones)
    {
        offsets[0][pc] = semitones;
        targetsDirty = true;
    }
    return 0;
}

float Intonix::getPitchClassOffset (int pc)
{
    return pc < 0 || pc > 11 ? 0.0f : offsets[0][pc];
}

int Intonix::setPitchClassEnabled (int pc, bool on)
{
    if (pc < 0 || pc > 11)
        return refused;
    if (enabled[0][pc] != on)
    {
        enabled[0][pc] = on;
        targetsDirty = true;
    }
    return 0;
}

bool Intonix::getPitchClassEnabled (int pc)
{
    return pc >= 0 && pc <= 11 && enabled[0][pc];
}

int Intonix::setReferenceFrequency (float hz)
{
    // Both limits are exclusive, and the negated test refuses NaN as well.
    if (! (hz > 340.0f && hz < 540.0f))
        return refused;
    inputReference = hz;
    targetsDirty = true;
    return 0;
}

int Intonix::setTargetReferenceFrequency (float hz)
{
    if (! (hz > 340.0f && hz < 540.0f))
        return refused;
    targetReference = hz;
    targetsDirty = true;
    return 0;
}

int Intonix::setSensitivity (float x)
{
    if (! (x >= 0.0f && x <= 1.0f))
        return refused;
    const float threshold = -40.0f * x;
    if (! (threshold <= 0.0f))
        return refused;
    analysis.setCandidateThresholdDb (threshold);
    const float b = std::min (x, 0.5f);
    // The curves run from 80 cents, 80 ms and 16000 Hz at x = 0 to 50 cents, 23 ms and 3000 Hz at
    // 0.25. This one has its minimum of 40 cents at 0.5; the clamp holds it there, as the parabola
    // would climb back to 80 at x = 1.
    const float tolerance = 160.0f * b * b - 160.0f * b + 80.0f;
    if (! (tolerance > 0.0f))
        return refused;
    analysis.setTrackerToleranceCents (tolerance);
    const float hold = 432.0f * b * b - 336.0f * b + 80.0f;
    if (! (hold > 0.0f))
        return refused;
    analysis.setTrackerHoldMs (hold);
    const float e = std::min (x, 0.25f);
    const float highest = 224000.0f * e * e - 108000.0f * e + 16000.0f;
    if (! (highest > 0.0f))
        return refused;
    analysis.setHighestHarmonicFrequency (highest);
    sensitivity = x;
    return 0;
}

int Intonix::onsetHoldFailure()
{
    const float x = transientFactor;
    // At x = 1 the hold is 10 ms with the mode on and 30 ms with it off. Both curves stay positive
    // over the accepted 0..1.5, but the second crosses zero near 1.7, so a wider range needs a new
    // curve.
    const float hold = transientMode ? 20.0f * x * x - 50.0f * x + 40.0f : -13.3333f * x * x - 6.6667f * x + 50.0f;
    if (! (hold > 0.0f))
        return refused;
    analysis.setOnsetHoldMs (hold);
    return 0;
}

int Intonix::setTransientMode (bool on)
{
    transientMode = on;
    return onsetHoldFailure();
}

int Intonix::setTransientFactor (float x)
{
    if (! (x >= 0.0f && x <= 1.5f))
        return refused;
    // Stored before the call below, which reads the member and not x.
    transientFactor = x;
    if (onsetHoldFailure() != 0)
        return refused;
    const float x2 = x * x;
    // At x = 1 the polynomials give a threshold of -0.3 and a gain of about 0 dB, a factor of 1;
    // at x = 0 they give -0.15 and -9 dB, about 0.35.
    const float threshold = -0.2951f * x2 * x2 + 1.6617f * x2 - 1.5166f * x - 0.15f;
    if (! (threshold >= -1.0f && threshold <= 0.0f))
        return refused;
    analysis.setOnsetThreshold (threshold);
    const float gain = std::pow (10.0f, (28.9581f * x2 * x2 - 71.0663f * x2 * x + 46.115f * x2 + 4.9933f * x - 9.0f) / 20.0f);
    if (! (gain >= 0.0f))
        return refused;
    analysis.setOnsetGain (gain);
    return 0;
}

int Intonix::setSmoothing (float ms)
{
    if (! (ms >= 0.0f && ms <= 300.0f))
        return refused;
    smoothing = ms;
    analysis.setRatioSmoothingMs (ms);
    return 0;
}

int Intonix::setPitchCorrectFactor (float x)
{
    if (! (x >= 0.0f && x <= 1.0f))
        return refused;
    pitchCorrect = x;
    analysis.setPitchCorrectAmount (x);
    return 0;
}

int Intonix::setMaxFrequency (float hz)
{
    if (! (hz > 80.0f && hz < 6000.0f))
        return refused;
    maxFrequency = hz;
    analysis.setEnvelopeMaxFrequency (hz);
    return 0;
}

int Intonix::setFormantFactor (float f)
{
    if (! (f >= 0.5f && f <= 2.0f))
        return refused;
    formantFactor = f;
    analysis.setFormantFactor (f);
    return 0;
}

void Intonix::setFormantCorrection (bool on)
{
    analysis.setFormantCorrection (on);
}

bool Intonix::getFormantCorrection()
{
    return analysis.getFormantCorrection();
}

void Intonix::getPitchClassWeights (float* out)
{
    // The weights are taken against the input reference, so changing the target reference does not
    // alter the argument passed here.
    if (out != nullptr)
        analysis.pitchClassWeights (out, inputReference);
}
