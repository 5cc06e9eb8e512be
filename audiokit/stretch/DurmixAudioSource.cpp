#include "audiokit/stretch/DurmixAudioSource.h"

#include "audiokit/core/AudioSourceChain.h"
#include "controllable/lib/ForwardingParameterValues.h"
#include "controllable/lib/LogarithmicValueModifier.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <cmath>
#include <new>

namespace tvnControllableAudio
{
namespace
{
const juce::StringArray& modeNames()
{
    static const juce::StringArray names { "Pro V3", "Efficient V3", "Pro", "Efficient", "Transient" };
    return names;
}

tvnControllableAPI::ParameterDef* viewOf (tvnControllableAPI::ParameterDef* base, const char* name,
                                          tvnControllableLib::LogarithmicValueModifier* modifier)
{
    auto* view = dynamic_cast<tvnControllableAPI::ParameterDef*> (base->createForwardingParameter (name, nullptr));
    jassert (view != nullptr);
    view->setModifier (modifier);
    return view;
}

// The linear stretch view falls as the factor rises, so its bounds are the factor's swapped.
tvnControllableAPI::ParameterDef* fallingViewOf (tvnControllableAPI::ParameterDef* base, const char* name,
                                                 tvnControllableLib::LogarithmicValueModifier* modifier)
{
    auto* view = viewOf (base, name, modifier);
    const tvnControllableAPI::ParameterValue::Ptr oldMinimum (view->getMinimum());
    const tvnControllableAPI::ParameterValue::Ptr oldMaximum (view->getMaximum());
    view->replaceValue (oldMinimum.get(), new tvnControllableLib::ForwardingFloatParameterValue (view, base->getMaximum()));
    view->replaceValue (oldMaximum.get(), new tvnControllableLib::ForwardingFloatParameterValue (view, base->getMinimum()));
    return view;
}

bool differs (double value, double last)
{
    return ! (value == last); // a NaN always counts as a change
}

// Input frames are sized for these extremes of the factor ranges at prepare time.
constexpr float smallestStretch = 0.25f;
constexpr float largestPitch = 8.0f;
// A need reported beyond this is not trusted for the up-front size.
constexpr int largestUpFrontCapacity = 1 << 20;

/** The frames an engine's process call wrote: all of them on tvnfOk or a full count, the count
    it returns when it is short, none on -1 or an error code. */
int deliveredFrames (int status, int frames)
{
    if (status == tvnfOk || status == frames)
        return frames;
    return status > 0 && status < frames ? status : 0;
}
} // namespace

constexpr int DurmixAudioSource::modeTable[5];

DurmixAudioSource::DurmixAudioSource (bool bypass)
    : bypassAtUnity (bypass),
      pitchFactor ("pitchFactor"),
      // cents and semitones: 1200 and 12 × log2 (factor); linear stretch: log10 (1 / factor)
      pitchSemitones (viewOf (pitchFactor.def, "pitchSemitones", new tvnControllableLib::LogarithmicValueModifier (2.0, 12.0, 1.0))),
      pitchCents (viewOf (pitchFactor.def, "pitchCents", new tvnControllableLib::LogarithmicValueModifier (2.0, 1200.0, 1.0))),
      stretchFactor ("stretchFactor"),
      stretchLinear (fallingViewOf (stretchFactor.def, "stretchLinear", new tvnControllableLib::LogarithmicValueModifier (10.0, -1.0, 1.0))),
      formantFactor ("formantFactor"),
      durmixProcMode ("durmixProcMode"),
      durmixReadAhead ("durmixReadAhead")
{
    // The views' choices come first: each write to the factor below reports a change to its
    // views, which a source built off the message thread (a loop rendered for export) hands
    // to the message thread, and the view then reads its choices there at once.
    for (int semitones = -12; semitones <= 12; ++semitones)
        pitchSemitones.choices.add ((double) semitones);
    pitchFactor.defaultValue.set (1.0);
    pitchFactor.minimum.set (0.125);
    pitchFactor.maximum.set (8.0);
    stretchFactor.defaultValue.set (1.0);
    stretchFactor.minimum.set (0.25);
    stretchFactor.maximum.set (4.0);
    formantFactor.defaultValue.set (1.0);
    formantFactor.minimum.set (0.25);
    formantFactor.maximum.set (4.0);
    for (auto& name : modeNames())
        durmixProcMode.choices.add (name);
    // The default is the second generation, while a new source starts with "Pro": a reset to
    // the default therefore switches the engine generation.
    durmixProcMode.defaultValue.set ("Pro V3");
    durmixProcMode.value.set ("Pro");
    durmixReadAhead.defaultValue.set (0.0);

    addParameter (pitchFactor.def, false);
    addParameter (pitchSemitones.def, true);
    addParameter (pitchCents.def, true);
    addParameter (stretchFactor.def, false);
    addParameter (stretchLinear.def, true);
    addParameter (formantFactor.def, false);
    addParameter (durmixProcMode.def, false);
    addParameter (durmixReadAhead.def, true);

    modeIndex.store (selectedModeIndex());
    durmixProcMode.def->addListener (this, true);
}

DurmixAudioSource::~DurmixAudioSource()
{
    durmixProcMode.def->removeListener (this, true);
    destroyEngine();
    freeInputBuffers();
}

int DurmixAudioSource::selectedModeIndex() const
{
    const int index = modeNames().indexOf (durmixProcMode.get());
    return index >= 0 ? index : 2;
}

void DurmixAudioSource::parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    modeIndex.store (selectedModeIndex(), std::memory_order_release);
}

void DurmixAudioSource::inputChanged (AudioSourceChain*, AudioSourceProvider*, AudioSourceProvider*)
{
    // The chain is kept by the base (getChain) for saveState and restoreState.
}

void DurmixAudioSource::createEngine()
{
    const juce::ScopedLock sl (lock);
    currentMode = modeTable[modeIndex.load (std::memory_order_acquire)];
    engine.reset (DurmixEngine::create (currentMode, blockSize, 2, (float) sampleRate));
    durmixReadAhead.direct->store (0.0);
    lastStretch = lastPitch = lastInverseFormant = -1.0;
}

void DurmixAudioSource::destroyEngine()
{
    const juce::ScopedLock sl (lock);
    engine.reset();
}

void DurmixAudioSource::freeInputBuffers()
{
    inputBuffer.setSize (2, 0);
    for (auto*& array : inputArrays)
        if (array != nullptr)
            tvnfFreeFloat (&array);
    inputCapacity = 0;
}

void DurmixAudioSource::allocateInputBuffers (int frames)
{
    freeInputBuffers();
    if (frames < 1)
        return;
    try
    {
        inputArrays[0] = tvnfMallocFloat (frames);
        inputArrays[1] = tvnfMallocFloat (frames);
    }
    catch (const std::bad_alloc&)
    {
        freeInputBuffers();
        return;
    }
    inputCapacity = frames;
    inputBuffer.setDataToReferTo (inputArrays, 2, frames);
}

void DurmixAudioSource::prepareToPlay (int, double rate)
{
    const juce::ScopedLock sl (lock);
    if (engine != nullptr)
    {
        // The rate of an existing engine stays until releaseResources.
        resetLocked();
        return;
    }
    blockSize = renderBlockSize;
    sampleRate = rate;
    createEngine();
    if (engine == nullptr)
        return;
    int frames = engine->getFramesNeeded (blockSize);
    const int largest = engine->getMaxFramesNeeded (smallestStretch, largestPitch);
    if (largest > frames && largest <= largestUpFrontCapacity)
        frames = largest;
    if (frames > inputCapacity)
        allocateInputBuffers (frames);
}

void DurmixAudioSource::releaseResources()
{
    const juce::ScopedLock sl (lock);
    destroyEngine();
    freeInputBuffers();
}

void DurmixAudioSource::resetLocked()
{
    if (engine != nullptr)
        engine->reset();
    durmixReadAhead.direct->store (0.0);
    lastStretch = lastPitch = lastInverseFormant = -1.0;
}

void DurmixAudioSource::reset()
{
    const juce::ScopedLock sl (lock);
    resetLocked();
}

void DurmixAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (lock);
    auto* inputProvider = getInput();
    auto* input = inputProvider != nullptr ? inputProvider->getAudioSource() : nullptr;
    const double s = stretchFactor.direct->load (std::memory_order_relaxed);
    const double p = pitchFactor.direct->load (std::memory_order_relaxed);
    const double f = 1.0 / formantFactor.direct->load (std::memory_order_relaxed);

    if (bypassAtUnity && std::abs (s - 1.0) < 0.001 && std::abs (p - 1.0) < 0.001 && std::abs (f - 1.0) < 0.001)
    {
        if (input != nullptr)
            input->getNextAudioBlock (info);
        else
            info.clearActiveBufferRegion();
        return;
    }

    if (currentMode != modeTable[modeIndex.load (std::memory_order_acquire)])
    {
        destroyEngine();
        createEngine(); // allocates: the one block of a mode change
    }

    if (engine == nullptr || input == nullptr || info.buffer->getNumChannels() < 2)
    {
        // A refused engine (unsupported rate, no memory) renders silence rather than failing.
        info.clearActiveBufferRegion();
        return;
    }

    if (differs (s, lastStretch) || differs (p, lastPitch) || differs (f, lastInverseFormant))
    {
        engine->setFormantFactor ((float) f);
        float pitch = (float) p;
        engine->setPitchRefStretchFactor (&pitch, false, (float) s);
        lastStretch = s;
        lastPitch = p;
        lastInverseFormant = f;
    }

    // The engine is built for calls of at most blockSize output frames; longer requests (the
    // prelisten chain is pulled with the master stretch's input need) go in pieces.
    for (int done = 0; done < info.numSamples;)
    {
        const int frames = juce::jmin (blockSize, info.numSamples - done);
        renderPiece (input, *info.buffer, info.startSample + done, frames, s);
        done += frames;
    }
}

void DurmixAudioSource::renderPiece (juce::AudioSource* input, juce::AudioBuffer<float>& out, int start, int frames, double s)
{
    int needed = juce::jmax (0, engine->getFramesNeeded (frames));
    if (needed > inputCapacity)
    {
        // Fallback only: prepare sizes for the largest need of the factor ranges.
        allocateInputBuffers (needed);
        if (inputCapacity < needed)
        {
            out.clear (start, frames);
            return;
        }
    }

    int given = needed;
    if (! feedSilence)
    {
        juce::AudioSourceChannelInfo pull (&inputBuffer, 0, needed);
        if (needed > 0)
            input->getNextAudioBlock (pull);
        given = pull.numSamples;
    }
    else if (needed > 0)
    {
        inputBuffer.clear (0, needed);
    }

    float* outputs[2] = { out.getWritePointer (0, start), out.getWritePointer (1, start) };
    const int delivered = deliveredFrames (engine->process (inputArrays, given, outputs), frames);
    // A short block (the input ran out after the factors changed) is finished with silence:
    // what the buffer held before is not audio of this block.
    if (delivered < frames)
        out.clear (start + delivered, frames - delivered);

    if (! feedSilence)
    {
        auto* readAhead = durmixReadAhead.direct;
        readAhead->store (readAhead->load (std::memory_order_relaxed) + needed - delivered / s, std::memory_order_relaxed);
    }
}

void DurmixAudioSource::saveState()
{
    auto* chain = getChain();
    auto* root = chain != nullptr ? chain->getRootProvider() : nullptr;
    auto* positionable = root != nullptr ? root->getPositionableSource() : nullptr;
    if (positionable == nullptr)
        return;
    const double readAhead = durmixReadAhead.direct->load (std::memory_order_relaxed);
    savedPosition = (int) positionable->getNextReadPosition() - (int) std::nearbyint (readAhead);
}

void DurmixAudioSource::restoreState()
{
    const juce::ScopedLock sl (lock);
    resetLocked();
    auto* chain = getChain();
    auto* root = chain != nullptr ? chain->getRootProvider() : nullptr;
    auto* positionable = root != nullptr ? root->getPositionableSource() : nullptr;
    if (positionable == nullptr)
        return;
    // Before the start of a looping input is its end: the output reached the loop point while
    // the input, read ahead, had wrapped already.
    const auto total = positionable->getTotalLength();
    if (positionable->isLooping() && total > 0)
        positionable->setNextReadPosition (((savedPosition % total) + total) % total);
    else
        positionable->setNextReadPosition (juce::jmax (0, savedPosition));
}
} // namespace tvnControllableAudio
