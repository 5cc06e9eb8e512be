#include "audiokit/sources/ParameterInterpolator.h"

#include "controllable/api/ParameterType.h"

#include <cmath>

namespace tvnControllableAudio
{
namespace
{
tvnControllableLib::FloatShortcutValue& emptyReader()
{
    static tvnControllableLib::FloatShortcutValue empty;
    return empty;
}
} // namespace

ParameterInterpolator::ParameterInterpolator (juce::AudioSource& processorToUse, int subBlock,
                                              CrossfadeableSource& crossfade)
    : processor (processorToUse), subBlockSize (juce::jmax (1, subBlock)),
      crossfadeFacet (crossfade)
{
}

ParameterInterpolator::~ParameterInterpolator()
{
    for (auto& entry : entries)
        entry->parameter->removeListener (this, true);
}

tvnControllableLib::FloatShortcutValue& ParameterInterpolator::addParameter (Parameter* parameter,
                                                                             int rampLength)
{
    return add (parameter, rampLength, 0.0);
}

tvnControllableLib::FloatShortcutValue&
ParameterInterpolator::addExponentialParameter (Parameter* parameter, int rampLength,
                                                double octavesPerRamp)
{
    return add (parameter, rampLength, juce::jmax (0.0, octavesPerRamp));
}

tvnControllableLib::FloatShortcutValue& ParameterInterpolator::add (Parameter* parameter,
                                                                    int rampLength,
                                                                    double octavesPerRamp)
{
    auto* type = parameter != nullptr ? parameter->getType() : nullptr;
    if (type == nullptr || !type->isFloat() || type->isVolatile())
        return emptyReader();

    auto entry = std::make_unique<Entry>();
    entry->parameter = parameter;
    entry->target.attach (parameter->getValue());
    entry->shadow =
        std::make_unique<tvnControllableHandle::FloatParamDefHandle> (parameter->getName());
    entry->smoothed.attach (entry->shadow->def->getValue());
    entry->rampLength = juce::jmax (0, rampLength);
    entry->octavesPerRamp = octavesPerRamp;
    entry->smoothed.set (entry->target.get());
    auto& reader = entry->smoothed;
    entries.push_back (std::move (entry));
    parameter->addListener (this, true);
    return reader;
}

void ParameterInterpolator::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Nothing has been heard at the values held before, so the first block after preparing
    // starts at the parameters' values instead of ramping from them (a filter restored with a
    // state would otherwise sweep from its default at the first note). The processor then
    // prepares with the values it will render with.
    jumpToTargets();
    processor.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void ParameterInterpolator::releaseResources()
{
    processor.releaseResources();
}

void ParameterInterpolator::parameterChanged (const Parameter::Ptr& parameter)
{
    for (auto& entry : entries)
    {
        if (entry->parameter == parameter)
        {
            entry->changed.store (true, std::memory_order_release);
            changePending.store (true, std::memory_order_release);
            return;
        }
    }
}

void ParameterInterpolator::takeChanges()
{
    if (!changePending.load (std::memory_order_acquire) ||
        !changePending.exchange (false, std::memory_order_acq_rel))
        return;
    for (auto& entry : entries)
    {
        if (!entry->changed.exchange (false, std::memory_order_acq_rel))
            continue;
        startRamp (*entry);
        ramping = true;
    }
}

void ParameterInterpolator::startRamp (Entry& entry)
{
    const double target = entry.target.get(), value = entry.smoothed.get();
    entry.step = 0.0;
    entry.stepIsRatio = false;
    // A ramp length of 0 leaves the step at 0: the value jumps at the next update.
    if (entry.rampLength <= 0)
        return;
    if (entry.octavesPerRamp > 0.0 && target > 0.0 && value > 0.0)
    {
        // A filter swept by equal steps in hertz would cover its last octaves in one step.
        const double ratio = std::log (target / value);
        const double octaves = std::abs (ratio) / std::log (2.0);
        const double length = entry.rampLength * juce::jmax (1.0, octaves / entry.octavesPerRamp);
        entry.step = ratio / length;
        entry.stepIsRatio = true;
        return;
    }
    entry.step = (target - value) / entry.rampLength;
}

bool ParameterInterpolator::advance (int k)
{
    bool running = false;
    for (auto& entry : entries)
    {
        const double target = entry->target.get();
        double value = entry->smoothed.get();
        if (value == target)
            continue;
        const double d = entry->step;
        const bool ratio = entry->stepIsRatio && target > 0.0 && value > 0.0;
        const double distance = ratio ? std::log (target / value) : target - value;
        const double left = d != 0.0 ? std::round (distance / d) : 0.0;
        if (d != 0.0 && std::isfinite (left) && (double)k < left)
        {
            value = ratio ? value * std::exp (d * k) : value + d * k;
            running = true;
        }
        else
        {
            value = target;
            entry->step = 0.0;
        }
        entry->smoothed.set (value);
    }
    return running;
}

void ParameterInterpolator::jumpToTargets()
{
    // Resting, with no change reported since: every smoothed value is at its target.
    if (! ramping && ! changePending.load (std::memory_order_acquire))
        return;
    changePending.store (false, std::memory_order_release);
    for (auto& entry : entries)
    {
        entry->changed.store (false, std::memory_order_release);
        entry->step = 0.0;
        entry->stepIsRatio = false;
        entry->smoothed.set (entry->target.get());
    }
    ramping = false;
    subBlockPhase = 0;
}

void ParameterInterpolator::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (auto* source = input.load (std::memory_order_acquire))
        source->getNextAudioBlock (info);
    else
        info.clearActiveBufferRegion();

    if (crossfadeFacet.crossfadeRendering)
    {
        processor.getNextAudioBlock (info);
        return;
    }

    if (!ramping)
    {
        // A ramp that starts here counts its sub-blocks from here.
        takeChanges();
        subBlockPhase = 0;
    }
    if (!ramping)
    {
        processor.getNextAudioBlock (info);
        return;
    }

    // The sub-blocks are counted from the ramp's start, not from the block's: a sub-block cut
    // by the end of a block goes on in the next one at the value it had, so the values the
    // frames get do not depend on how the caller splits the audio into blocks (a loop plays in
    // pieces of the host's blocks, its export in blocks of its own).
    int done = 0;
    while (done < info.numSamples)
    {
        // A sub-block cut by the last block's end runs on at its value: the ramp was running.
        bool running = true;
        if (subBlockPhase == 0)
        {
            takeChanges();
            running = advance (subBlockSize);
        }
        const int k = juce::jmin (info.numSamples - done, subBlockSize - subBlockPhase);
        processor.getNextAudioBlock ({info.buffer, info.startSample + done, k});
        done += k;
        subBlockPhase = (subBlockPhase + k) % subBlockSize;
        // The processor may have ended the ramps itself (jumpToTargets).
        if (!running || !ramping)
        {
            ramping = false;
            subBlockPhase = 0;
            if (done < info.numSamples)
                processor.getNextAudioBlock (
                    {info.buffer, info.startSample + done, info.numSamples - done});
            return;
        }
    }
}
} // namespace tvnControllableAudio
