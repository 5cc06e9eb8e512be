// The grain loop of the PSOLA synthesis: choosing marks, laying grains and transient regions,
// and the replay that tells how much input the next block needs.
#include "dsp/psola/CPSOLASynthesisCore.h"

#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
int roundToInt (double x)
{
    return static_cast<int> (std::floor (x + 0.5));
}
} // namespace

int CPSOLASynthesisCore::fadeSpan (float frames) const
{
    return generation.roundFadeLengths ? roundToInt (frames) : static_cast<int> (frames);
}

CPSOLASynthesisCore::Cursor CPSOLASynthesisCore::cursor() const
{
    return { inputPosition, writeFraction, previousIndex, repeatCount,
             grainLength, previousTransientMark, lastWasTransient };
}

void CPSOLASynthesisCore::commit (const Cursor& c)
{
    inputPosition = c.inputPosition;
    writeFraction = c.writeFraction;
    previousIndex = c.previousIndex;
    repeatCount = c.repeatCount;
    grainLength = c.grainLength;
    previousTransientMark = c.previousTransientMark;
    lastWasTransient = c.lastWasTransient;
}

bool CPSOLASynthesisCore::planGrain (Cursor& c, Plan& g) const
{
    int i = marks->findNearestMark (c.previousIndex, static_cast<int> (c.inputPosition));
    if (i < 0)
    {
        // The previous mark may serve once more; after that the marks must catch up.
        if (c.repeatCount != 1 || c.previousIndex < 0 || c.previousIndex >= marks->getNumMarks())
            return false;
        i = c.previousIndex;
    }
    if (transientMode && c.previousIndex + 1 < i && marks->getMarkTransientness (i - 1) > transientThreshold)
        --i; // a transient mark is never skipped
    int p = marks->getMarkDistance (i);
    if (p < 0)
        p = static_cast<int> (c.grainLength * pitch + 0.5f);
    g.index = i;
    g.markPosition = marks->getMarkPosition (i);
    g.outHop = c.grainLength;
    g.transient = false;
    if (transientMode && ! c.lastWasTransient && marks->getMarkTransientness (i) > transientThreshold)
    {
        int j = i;
        int t = marks->getNextMarkDistance (&j, static_cast<int> (transientLookahead * invPitch));
        if (t > 0)
        {
            for (int k = i + 1; k < j; ++k)
                if (marks->getMarkTransientness (k) > transientThreshold)
                {
                    t = marks->getMarkPosition (k) - g.markPosition;
                    break;
                }
            g.crossFade = std::min (c.grainLength * c.repeatCount, (g.markPosition - c.previousTransientMark) / 2);
            g.crossFade = std::max (0, g.crossFade);
            g.transient = true;
            p = t;
            c.previousTransientMark = g.markPosition;
        }
    }
    g.period = p;
    // Grains are whole frames apart, the pitch wants p / pitch: what the rounding leaves is
    // carried to the next grain, so that the spacing is exact on average. Rounding every
    // grain alone put a tone up to 4 cents off (a period of 100 at pitch 2 laid every 50, of
    // 101 every 51).
    const double carried = g.transient ? 0.0 : c.writeFraction;
    const double exactHop = carried + p / static_cast<double> (pitch);
    g.hop = std::max (0, roundToInt (exactHop));
    if (! g.transient)
        c.writeFraction = exactHop - g.hop;
    c.lastWasTransient = g.transient;
    c.repeatCount = i == c.previousIndex ? c.repeatCount + 1 : 1;
    c.previousIndex = i;
    c.grainLength = g.hop;
    c.inputPosition += invStretch * (p / static_cast<double> (pitch));
    return true;
}

float CPSOLASynthesisCore::interpolateInput (int c, double position) const
{
    const int k = static_cast<int> (std::floor (position));
    const int phi = static_cast<int> ((position - k) * 32768.0);
    const int end = sincLength * 128;
    double left = 0.0, right = 0.0;
    int j = 0;
    for (int at = static_cast<int> ((static_cast<long long> (filterStep) * phi) >> 15); at < end; at += filterStep, ++j)
        left += (sincTable[at >> 7] + (at & 127) / 128.0f * sincDeltas[at >> 7]) * inputAt (c, k - j);
    j = 0;
    const int start = phi == 0 ? filterStep : static_cast<int> ((static_cast<long long> (filterStep) * (32768 - phi)) >> 15);
    for (int at = start; at < end - 128; at += filterStep, ++j)
        right += (sincTable[at >> 7] + (at & 127) / 128.0f * sincDeltas[at >> 7]) * inputAt (c, k + 1 + j);
    return static_cast<float> (interpolationGain * (left + right));
}

void CPSOLASynthesisCore::normalGrain (int m, int outHop, int grainPeriod, int hop)
{
    const int rise = pitch < 1.0f ? fadeSpan (pitch * outHop) : outHop;
    float step = rise < 2 ? static_cast<float> (fadeLength) : static_cast<float> (fadeLength - 1) / (rise - 1);
    for (int c = 0; c < channels; ++c)
    {
        float* o = output (c);
        const bool inside = m - rise >= -guard;
        const float* x = input (c);
        for (int j = 0; j < rise; ++j)
            o[writePosition - rise + j] += fade (j, step) * (inside ? x[m - rise + j] : inputAt (c, m - rise + j));
    }
    ready = writePosition;
    const int fall = fadeSpan (std::min (static_cast<float> (grainPeriod), grainPeriod * invPitch));
    const int body = static_cast<int> (std::floor (grainPeriod * invPitch + 1.5f));
    step = fall < 2 ? static_cast<float> (fadeLength) : static_cast<float> (fadeLength - 1) / (fall - 1);
    for (int c = 0; c < channels; ++c)
    {
        float* o = output (c);
        for (int j = 0; j < fall; ++j)
            o[ready + j] = (1.0f - fade (j, step)) * inputAt (c, m + j);
        for (int j = fall; j < body; ++j)
            o[ready + j] = 0.0f;
    }
    noteWritten (ready + std::max (fall, body));
    writePosition = ready + hop;
}

void CPSOLASynthesisCore::resampledGrain (int m, int outHop, int bodyLength)
{
    const float step = outHop < 2 ? static_cast<float> (fadeLength) : static_cast<float> (fadeLength - 1) / (outHop - 1);
    const double riseStart = m - roundToInt (outHop * static_cast<double> (pitch));
    for (int c = 0; c < channels; ++c)
    {
        float* o = output (c);
        for (int j = 0; j < outHop; ++j)
        {
            const float w = fade (j, step);
            float& y = o[writePosition - outHop + j];
            y = (1.0f - w) * y + w * interpolateInput (c, riseStart + j * static_cast<double> (pitch));
        }
        for (int j = 0; j < bodyLength; ++j)
            o[writePosition + j] = interpolateInput (c, m + j * static_cast<double> (pitch));
    }
    ready = writePosition;
    noteWritten (ready + bodyLength);
    writePosition = ready + bodyLength;
}

void CPSOLASynthesisCore::transientRegion (int m, int crossFade, int length)
{
    const bool resample = grainResampling && pitch != 1.0f;
    const int v = resample ? roundToInt (crossFade * invPitch) : crossFade;
    const int t = resample ? roundToInt (length * invPitch) : length;
    const int d = v / 16;
    const float step = v < 32 ? static_cast<float> (fadeLength) : static_cast<float> (fadeLength - 1) / (d - 1);
    auto source = [&] (int c, int outOffset)
    {
        // outOffset counts output frames from v frames before the write position.
        return resample ? interpolateInput (c, m - crossFade + outOffset * static_cast<double> (pitch))
                        : inputAt (c, m - v + outOffset);
    };
    const int e = writePosition + d - v;
    for (int c = 0; c < channels; ++c)
    {
        float* o = output (c);
        if (v > 15)
        {
            const int fadeFrames = v < 32 ? 1 : d;
            for (int j = 0; j < fadeFrames; ++j)
            {
                const float w = fade (j, step);
                float& y = o[writePosition - v + j];
                y = (1.0f - w) * y + w * source (c, j);
            }
        }
        for (int j = 0; j < v + t - d; ++j)
            o[e + j] = source (c, d + j);
    }
    ready = e + t - d;
    writePosition = e + v + t - d;
    noteWritten (writePosition);
}

void CPSOLASynthesisCore::deliverBlock (float** out)
{
    writePosition -= blockSize;
    ready -= blockSize;
    const int keep = std::max (0, outputEnd - blockSize);
    for (int c = 0; c < channels; ++c)
    {
        float* o = output (c);
        if (out != nullptr && out[c] != nullptr)
            std::memcpy (out[c], o, sizeof (float) * static_cast<std::size_t> (blockSize));
        std::memmove (o, o + blockSize, sizeof (float) * static_cast<std::size_t> (keep));
        std::fill (o + keep, o + std::max (keep, outputEnd), 0.0f);
    }
    outputEnd = keep;
}

int CPSOLASynthesisCore::process (float** in, int numInFrames, float** out)
{
    if (numInFrames > 0 && in != nullptr)
    {
        // Buffers are sized at creation; input beyond that is refused rather than grown here.
        if (fill + numInFrames > inputCapacity)
            dropInput (1);
        if (fill + numInFrames > inputCapacity)
            return tvnfErrConfig;
        for (int c = 0; c < channels; ++c)
            std::memcpy (input (c) + fill, in[c], sizeof (float) * static_cast<std::size_t> (numInFrames));
        fill += numInFrames;
        received += numInFrames;
    }
    if (fill < 1)
    {
        if (ready >= blockSize)
            deliverBlock (out);
        return 0;
    }
    while (ready < blockSize + (transientMode ? grainLength * repeatCount : 0))
    {
        Cursor c = cursor();
        Plan g;
        if (! planGrain (c, g))
            return -1;
        const int longest = g.transient ? g.crossFade + g.period : g.period;
        if (writePosition + static_cast<int> (longest * maxInvPitchOne) + 2 > outputCapacity)
            return -1;
        const int m = g.markPosition - (received - fill);
        if (g.transient)
            transientRegion (m, g.crossFade, g.period);
        else if (grainResampling && pitch != 1.0f)
            resampledGrain (m, g.outHop, g.hop);
        else
            normalGrain (m, g.outHop, g.period, g.hop);
        commit (c);
        currentMarkPosition = g.markPosition;
        currentIndex = g.index;
        period = g.period;
    }
    // Moving the kept input down costs as much as the margin kept: done once a margin's worth
    // can go, not every block.
    dropInput (generation.keptBeforeMark);
    deliverBlock (out);
    return 0;
}

int CPSOLASynthesisCore::droppableInput() const
{
    // Input no grain can need again, keeping a margin before the current mark.
    return fill + (currentMarkPosition - received) - grainLength * repeatCount - generation.keptBeforeMark;
}

int CPSOLASynthesisCore::getInputRoom() const
{
    return inputCapacity - fill + std::max (0, droppableInput());
}

void CPSOLASynthesisCore::dropInput (int atLeast)
{
    const int drop = droppableInput();
    if (drop < std::max (1, atLeast))
        return;
    const int kept = std::max (0, fill - drop);
    for (int c = 0; c < channels; ++c)
    {
        float* x = input (c);
        std::memmove (x, x + drop, sizeof (float) * static_cast<std::size_t> (kept));
        std::fill (x + kept, x + fill, 0.0f);
    }
    fill = kept;
}

int CPSOLASynthesisCore::getInputFramesNeededFor (int size)
{
    setBlockSize (size);
    return getInputFramesNeeded();
}

int CPSOLASynthesisCore::getInputFramesNeeded()
{
    if (marks->getNumMarks() < 1)
        return -1;
    Cursor c = cursor();
    int simReady = ready, simWrite = writePosition;
    int need = 0;
    for (int guardCount = 0; simReady < blockSize + (transientMode ? c.grainLength * c.repeatCount : 0) && guardCount < 100000;
         ++guardCount)
    {
        // The marks end before the block does: nothing can say yet what the block needs. (0
        // would read as "the input suffices" and starve the next process.) So does a read
        // position past the last mark: the last mark would serve it, and counting that as
        // served fed a stretch of 0.5 at pitch 0.5 so little input that the marks, placed as
        // the input came, set the pace, and it played at stretch 1.
        Plan g;
        const bool pastTheMarks = static_cast<int> (c.inputPosition) > marks->getLastMarkPosition();
        if (pastTheMarks || ! planGrain (c, g))
            return -1;
        if (g.transient)
        {
            const int e = simWrite + g.crossFade / 16 - g.crossFade;
            simReady = e + g.period - g.crossFade / 16;
            simWrite = e + g.crossFade + g.period - g.crossFade / 16;
            need = std::max (need, g.markPosition + g.period - received);
        }
        else
        {
            simReady = simWrite;
            simWrite = simReady + g.hop;
            need = std::max (need, static_cast<int> (g.markPosition + g.period * maxInvPitchOne * maxInvStretchOne) - received);
        }
    }
    return std::max (0, need);
}
