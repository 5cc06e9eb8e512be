#include "audiokit/intonix/IntonixAudioChain.h"

#include "controllable/lib/ParameterTypeFloat.h"

#include <cmath>

namespace tvnControllableAudio
{
namespace
{
// Parameters that do not shape the chain's input (positions, state, the meter output).
const char* const ignoredByInputListener[] = {
    "rendering",
    "nextReadPosition",
    "totalLength",
    "crossfadeBufferSize",
    "intonix.isEnabled",
    "intonix.wasDisabledDueToInstanceLimit",
    "currentTime",
    "adjusting",
    "trigger",
    "playing",
    "fileName",
    // Rewritten by the meter every block: it would make every worker result stale.
    "intonix.chroma",
};

float* const* writePointers (juce::AudioBuffer<float>& buffer)
{
    return buffer.getArrayOfWritePointers ();
}

} // namespace

IntonixAudioChain::IntonixAudioChain (tvnControllableLib::ForwardingStrategy* strategy)
    : EventCrossfadeAudioChain (strategy),
      chroma ("intonix.chroma", tvnControllableLib::ParameterTypeFloat::volatileInstance.get ())
{
    for (int i = 0; i < 12; ++i)
        chroma.def->getValueList ()->addDouble (0.0);
    wasDisabledDueToInstanceLimit.defaultValue.set (false);

    controllable->addParameter (params.sensitivityFactor.def, false);
    controllable->addParameter (params.transientFactor.def, false);
    controllable->addParameter (params.smoothingFactor.def, false);
    controllable->addParameter (params.pitchCorrectFactor.def, false);
    controllable->addParameter (params.rootPitch.def, false);
    controllable->addParameter (params.pitchOffsetInSemitones.def, false);
    controllable->addParameter (chroma.def, true);
    controllable->addParameter (params.isEnabled.def, false);
    controllable->addParameter (wasDisabledDueToInstanceLimit.def, true);
    controllable->addParameter (params.dryWetFactor.def, false);
    for (auto& point : params.mapPoints)
        controllable->addParameter (point->def, false);

    params.isEnabled.def->addListener (this, false);
    wasDisabledDueToInstanceLimit.def->addListener (this, false);
}

IntonixAudioChain::~IntonixAudioChain ()
{
    params.isEnabled.def->removeListener (this, false);
    wasDisabledDueToInstanceLimit.def->removeListener (this, false);
    processingEnabled.store (false);
    IntonixAudioChain::releaseResources ();
    parametersListener.stopListening ();
}

void IntonixAudioChain::ChainParametersListener::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    chain.inputParametersChanged.store (true);
}

void IntonixAudioChain::ChainParametersListener::listenTo (tvnControllableAPI::Controllable& target)
{
    for (auto* parameter : target.getParameters ())
    {
        bool ignored = false;
        for (const char* name : ignoredByInputListener)
            ignored = ignored || parameter->getName () == name;
        if (ignored)
            continue;
        parameter->addListener (this, false);
        parameters.add (parameter);
    }
}

void IntonixAudioChain::ChainParametersListener::stopListening ()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this, false);
    parameters.clear ();
}

void IntonixAudioChain::prepareToPlay (int samplesPerBlockExpected, double rate)
{
    const juce::ScopedLock guard (switchLock);
    const auto blockRate = (float)(rate / juce::jmax (1, samplesPerBlockExpected));
    riseCoefficient = 1.0f - std::exp (-2.2f / (0.1f * blockRate));
    fallCoefficient = 1.0f - std::exp (-2.2f / (0.03f * blockRate));

    processingEnabled.store (false);
    waitForAudioThreadToLeave ();
    stopWorker ();

    parametersListener.stopListening ();
    parametersListener.listenTo (*controllable);

    releaseResources ();
    EventCrossfadeAudioChain::prepareToPlay (samplesPerBlockExpected, rate);
    blockSize = samplesPerBlockExpected;
    sampleRate = rate;

    // The input need of a first block after a reset sizes every buffer.
    const int need = IntonixUnit::inputNeedOfAResetEngine (rate, maxPieceFrames);
    if (need < 1)
    {
        setIntonixEnabled (false);
        return;
    }

    for (auto* buffer : {&inputBuffer, &restartBuffer, &workerInputBuffer, &alternateOutputBuffer})
    {
        buffer->setSize (2, need);
        buffer->clear ();
    }
    inputInfo = juce::AudioSourceChannelInfo (&inputBuffer, 0, 0);
    restartInfo = juce::AudioSourceChannelInfo (&restartBuffer, 0, 0);
    workerInputInfo = juce::AudioSourceChannelInfo (&workerInputBuffer, 0, 0);
    alternateOutputInfo = juce::AudioSourceChannelInfo (&alternateOutputBuffer, 0, 0);
    dryDelay.init (2, 2 * need, 0, true);
    dryDelay.reset (false);

    if (params.isEnabled.value.get ())
        setIntonixEnabled (true);
}

void IntonixAudioChain::releaseResources ()
{
    const juce::ScopedLock guard (switchLock);
    // The audio thread is kept off the corrected path while the worker is joined.
    const bool wasProcessing = processingEnabled.exchange (false);
    waitForAudioThreadToLeave ();
    stopWorker ();
    EventCrossfadeAudioChain::releaseResources ();
    dryDelay.reset (false);
    units[0].requestReset ();
    units[1].requestReset ();
    processingEnabled.store (wasProcessing);
}

void IntonixAudioChain::waitForAudioThreadToLeave () const
{
    while (audioThreadInside.load ())
        std::this_thread::yield ();
}

void IntonixAudioChain::setIntonixEnabled (bool on)
{
    const juce::ScopedLock guard (switchLock);
    // From here on the audio thread renders the plain chain; once it has left the corrected
    // path (and the worker is joined) nothing else uses the units or the dry ring.
    processingEnabled.store (false);
    waitForAudioThreadToLeave ();
    stopWorker ();
    dryDelay.reset (false);
    switchPending = false;
    restartInBlock = false;
    restartArmed = false;

    if (!on)
    {
        units[0].requestReset ();
        units[1].requestReset ();
        return;
    }
    const tarvon::ProcessingSetup setup ((float)sampleRate, blockSize);
    inputParametersChanged.store (false);
    restartFrames = restartNeed = 0; // new instances: their first need is learnt again
    currentUnit = 0;
    units[0].configure (setup, {});
    units[1].configure (setup, {});
    const bool prepared = inputBuffer.getNumSamples () > 0;
    // Started here, off the audio thread, so that a restart only has to wake it.
    if (prepared)
        worker =
            workerStarter != nullptr ? workerStarter->start (*this) : startRealtimeWorker (*this);
    processingEnabled.store (prepared);
}

void IntonixAudioChain::setEnabledParameter (bool value)
{
    params.isEnabled.def->removeListener (this, false);
    ownEnabledWrite = value ? 1 : 0;
    params.isEnabled.value.set (value);
    params.isEnabled.def->addListener (this, false);
}

void IntonixAudioChain::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    EventCrossfadeAudioChain::parameterChanged (parameter);
    if (parameter == nullptr || parameter->getName () != "intonix.isEnabled")
        return;

    const bool enabled = params.isEnabled.value.get ();
    if (ownEnabledWrite >= 0)
    {
        // Another listener of the parameter made its list post our own write back to us.
        const bool echo = ownEnabledWrite == (enabled ? 1 : 0);
        ownEnabledWrite = -1;
        if (echo)
            return;
    }
    const bool wasDisabled = wasDisabledDueToInstanceLimit.value.get ();

    bool belowLimit = true;
    if (loopOwner != nullptr)
        belowLimit = loopOwner->countOtherLoopsWithIntonixOn (*this) <
                     loopOwner->getMaxIntonixInstanceCount ();

    bool enabledTarget = enabled, wasDisabledTarget = false;
    if (enabled && loopOwner != nullptr && !belowLimit)
    {
        enabledTarget = false;
        wasDisabledTarget = true;
    }
    else if (!enabled && wasDisabled && belowLimit)
    {
        enabledTarget = true;
    }

    if (wasDisabled != wasDisabledTarget)
        wasDisabledDueToInstanceLimit.value.set (wasDisabledTarget);
    if (enabled != enabledTarget)
        setEnabledParameter (enabledTarget);
    // A report of the correction going on that finds it on (prepareToPlay switched it on
    // before the report came) changes nothing: switching again would start the engines
    // afresh in the middle of whatever plays.
    if (params.isEnabled.value.get () && processingEnabled.load ())
        return;
    setIntonixEnabled (params.isEnabled.value.get ());
}

void IntonixAudioChain::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    audioThreadInside.store (true);
    if (!processingEnabled.load ())
    {
        audioThreadInside.store (false);
        AudioSourceChain::getNextAudioBlock (info);
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    for (int done = 0; done < info.numSamples;)
    {
        juce::AudioSourceChannelInfo piece (info);
        piece.startSample += done;
        piece.numSamples = juce::jmin (maxPieceFrames, info.numSamples - done);
        renderPiece (piece, done == 0);
        done += piece.numSamples;
    }
    audioThreadInside.store (false);
}

void IntonixAudioChain::renderPiece (const juce::AudioSourceChannelInfo& piece, bool first)
{
    juce::AudioSourceChannelInfo work (piece);
    updateEngine (work);
    if (!first)
        return;
    // Restart handling belongs to the block's start.
    if (restartArmed)
        armedBlockGate = 0.0;
    if (restartInBlock)
        finishInBlockRestart (piece, work.numSamples);
}

void IntonixAudioChain::updateEngine (juce::AudioSourceChannelInfo& out)
{
    inputInfo.startSample = 0;
    auto& unit = units[(size_t)currentUnit];
    int need = 0;
    // At a switch the unit left behind is only asked how many input frames a reset engine
    // needs; once that is known for this block size, its reset is left to the worker that
    // feeds it, which keeps the reset off the audio thread.
    const bool resetOnWorker =
        switchPending && worker != nullptr && restartNeed > 0 && restartFrames == out.numSamples;
    auto* engine = resetOnWorker ? unit.getActiveInstance () : unit.takePendingReset ();
    if (engine == nullptr && !switchPending)
    {
        // Without an engine the chain is silent rather than leaving the range as it was.
        out.buffer->clear (out.startSample, out.numSamples);
        return;
    }
    if (engine != nullptr)
    {
        if (resetOnWorker)
        {
            need = restartNeed;
        }
        else
        {
            need = juce::jlimit (0, inputBuffer.getNumSamples (),
                                 engine->setBlockSize (out.numSamples));
            if (switchPending)
            {
                restartFrames = out.numSamples;
                restartNeed = need;
            }
        }
        inputInfo.numSamples = need;
        if (need > 0)
        {
            inputBuffer.clear (0, need);
            AudioSourceChain::getNextAudioBlock (inputInfo);
            // The ring copies the frames at once: inputBuffer is overwritten below while these
            // dry frames still wait.
            if (dryDelay.write (const_cast<float**> (writePointers (inputBuffer)), need))
                dryDelay.compact ();
        }
    }
    inputInfo.numSamples = need;

    pushParameters ();

    if (switchPending)
        switchUnits (out);
    else if (unit.getActiveInstance () != nullptr)
        unit.processBlock (inputInfo, out);

    if (need > 0)
        meterLevels (need);
    mixDry (out);
}

void IntonixAudioChain::pushParameters ()
{
    const bool workerRunning = !workerDone.load ();
    for (int u = 0; u < 2; ++u)
    {
        // The unit a running worker feeds is left alone until the worker is done.
        if (workerRunning && u == workerUnit.load ())
            continue;
        if (auto* engine = units[(size_t)u].getActiveInstance ())
            params.pushInto (*engine);
    }
}

void IntonixAudioChain::meterLevels (int need)
{
    const auto smooth = [this] (float& level, float x)
    {
        if (x > level)
        {
            float factor = riseCoefficient;
            if (level != 0.0f)
                factor = juce::jlimit (
                    0.0f, 1.0f, riseCoefficient * juce::jlimit (1.0f, 2.0f, std::sqrt (x / level)));
            level = (1.0f - factor) * level + factor * x;
        }
        else
        {
            level = (1.0f - fallCoefficient) * level;
        }
    };

    float sum = 0.0f;
    const int channels = inputBuffer.hasBeenCleared () ? 0 : inputBuffer.getNumChannels ();
    for (int c = 0; c < channels; ++c)
    {
        const float rms = inputBuffer.getRMSLevel (c, 0, need);
        sum += rms * rms;
    }
    const float input =
        channels > 0 ? juce::jmin (1.0f, std::sqrt (sum / (float)channels) * 50.0f) : 0.0f;
    smooth (levels[12], input);
    const float gate = levels[12];

    float weights[12] = {};
    if (auto* engine = units[(size_t)currentUnit].getActiveInstance ())
        engine->getPitchClassWeights (weights);
    int present = 0;
    for (float w : weights)
        present += w > 0.0f ? 1 : 0;
    const float k = std::sqrt ((float)present);

    auto* list = chroma.def->getValueList ();
    for (int j = 0; j < 12; ++j)
    {
        const float product = weights[j] * 3.0f * k * gate;
        const float x =
            product > 0.0f ? juce::jlimit (0.0f, 1.0f, 20.0f * std::log10 (product)) : 0.0f;
        smooth (levels[(size_t)j], x);
        if (auto item = list->getItem (j))
            item->setAsDouble ((double)levels[(size_t)j]);
    }
}

void IntonixAudioChain::mixDry (juce::AudioSourceChannelInfo& out)
{
    const int frames = juce::jmin (out.numSamples, inputBuffer.getNumSamples ());
    if (frames <= 0)
        return;
    if (!dryDelay.read (const_cast<float**> (writePointers (inputBuffer)), frames))
        inputBuffer.clear (0, frames); // no instance: the dry part is silence
    params.mixDryIntoWet (out, inputBuffer, frames);
}
} // namespace tvnControllableAudio
