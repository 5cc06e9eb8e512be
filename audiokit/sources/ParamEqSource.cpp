/*
 * Runs audio in place through a chain of equaliser sections whose type, count, frequency and Q
 * follow parameters. The interpolator is the audio source handed out: it pulls the input, steps
 * the smoothed values and calls back getNextAudioBlock here for each piece. Type and slope take
 * another path, through atomics and a flag that the next block, prepareToPlay or resetToTargets
 * consumes in applySettings. A mask and a pending flag remember which sections hold old audio, so
 * that they can be cleared before unrelated material.
 */
#include "audiokit/sources/ParamEqSource.h"

#include "controllable/api/ParameterValue.h"

namespace tvnControllableAudio
{
namespace
{
using namespace tvnControllableHandle;

// Sets default and range before the handle's parameter reaches the interpolator, which copies the
// parameter's value into its smoothed one as soon as it is added.
FloatParamDefHandle& defineFloat (FloatParamDefHandle& handle, double minimum, double maximum,
                                  double value)
{
    handle.defaultValue.set (value);
    handle.minimum.set (minimum);
    handle.maximum.set (maximum);
    return handle;
}

int choiceIndex (const StringParamDefHandle& handle)
{
    return handle.def->getValue()->getChoiceIndex();
}
} // namespace

ParamEqSource::ParamEqSource (SectionFactory factory)
    : filterType ("filterType"), filterSlope ("filterSlope"), filterFrequency ("filterFrequency"),
      filterQ ("filterQ"), filterGain ("filterGain"), interpolator (*this, 64, *this),
      smoothedFrequency (interpolator.addExponentialParameter (
          defineFloat (filterFrequency, 20.0, 20000.0, 5000.0).def, 1024, octavesPerRamp)),
      smoothedQ (interpolator.addParameter (defineFloat (filterQ, 0.1, 3.0, 0.5).def, 1024))
{
    // The order matters: the choice's position indexes typeCodes, and the slope's position plus
    // one is the number of sections.
    for (const auto* name : {"Off", "Low", "High", "Band", "Notch"})
        filterType.choices.add (name);
    filterType.defaultValue.set ("Off");
    for (const auto* name : {"12dB", "24dB", "36dB", "48dB", "60dB", "72dB"})
        filterSlope.choices.add (name);
    filterSlope.minimum.set ("12dB");
    filterSlope.maximum.set ("72dB");
    filterSlope.defaultValue.set ("24dB");
    filterGain.minimum.set (0.0);
    filterGain.maximum.set (1.0);

    // Registered in the order the views list them.
    addParameter (filterFrequency.def, false);
    addParameter (filterQ.def, false);
    addParameter (filterType.def, false);
    addParameter (filterSlope.def, false);
    addParameter (filterGain.def, false);

    // Frequency and Q are not listened to here; the interpolator registers itself for those two.
    filterType.def->addListener (this, true);
    filterSlope.def->addListener (this, true);

    if (!factory)
        factory = [] (CParametricEqIf*& out, int channels, float rate)
        { return CParametricEqIf::CreateInstance (out, channels, rate); };
    // A section that could not be created stays null, and the loops over the sections skip it, so
    // the chain runs with fewer filters.
    for (auto& section : sections)
    {
        section = nullptr;
        if (factory (section, 2, 44100.0f) == 0 && section != nullptr)
            section->setBypass (true);
        else
            section = nullptr;
    }

    // Nothing renders yet: take the initial settings over here.
    parameterChanged (filterType.def);
    // The flag raised by parameterChanged stays set, so the first prepareToPlay or block applies
    // the settings once more.
    applySettings();
}

ParamEqSource::~ParamEqSource()
{
    filterType.def->removeListener (this, true);
    filterSlope.def->removeListener (this, true);
    for (auto& section : sections)
        if (section != nullptr)
            CParametricEqIf::DestroyInstance (section);
}

void ParamEqSource::inputChanged (AudioSourceChain*, AudioSourceProvider*,
                                  AudioSourceProvider* newInput)
{
    interpolator.setInput (newInput != nullptr ? newInput->getAudioSource() : nullptr);
}

// Reads both choices whichever one changed. The flag is stored last, with release order, so a
// thread that sees it also sees the two indices.
void ParamEqSource::parameterChanged (const tvnControllableAPI::Parameter::Ptr&)
{
    requestedType.store (choiceIndex (filterType), std::memory_order_relaxed);
    requestedSlope.store (choiceIndex (filterSlope), std::memory_order_relaxed);
    settingsChanged.store (true, std::memory_order_release);
}

void ParamEqSource::prepareToPlay (int, double)
{
    if (settingsChanged.exchange (false, std::memory_order_acq_rel))
        applySettings();
}

void ParamEqSource::applySettings()
{
    const int t = requestedType.load (std::memory_order_relaxed);
    const int slope = requestedSlope.load (std::memory_order_relaxed);
    const bool off = t <= 0 || t > 4;
    // "Off" (or an unknown text) keeps the design last set, so a later "Low" etc. changes it.
    int type = sections[0] != nullptr ? sections[0]->getFilterType() : currentType;
    if (!off)
        type = typeCodes[t];
    // Sections beyond the active count are set up too, so a steeper slope later finds them with
    // the right type. "High" with "36dB" gives index 2, type code 3 and 2 + 1 = 3 running
    // sections.
    for (auto* section : sections)
    {
        if (section == nullptr)
            continue;
        section->setBypass (off);
        if (section->getFilterType() != type)
            section->setFilterType (type);
    }
    currentType = type;
    activeSections = off ? 0 : juce::jlimit (1, numSections, slope + 1);
    // Sent unconditionally: after a change of type alone, the comparison with the last values
    // would skip it.
    sendFrequencyAndQ (false);
}

void ParamEqSource::sendFrequencyAndQ (bool onlyIfChanged)
{
    const auto f = (float)smoothedFrequency.get();
    const auto q = (float)smoothedQ.get();
    if (onlyIfChanged && f == lastFrequency && q == lastQ)
        return;
    for (auto* section : sections)
    {
        if (section == nullptr)
            continue;
        section->setParameter (CParametricEqIf::frequencyParameter, f);
        section->setParameter (CParametricEqIf::qParameter, q);
    }
    lastFrequency = f;
    lastQ = q;
}

// Settings come first and the jump precedes the send, so the sections receive the target values
// and not those of an unfinished glide.
void ParamEqSource::resetToTargets()
{
    if (settingsChanged.exchange (false, std::memory_order_acq_rel))
        applySettings();
    interpolator.jumpToTargets();
    sendFrequencyAndQ (true);
    // Goes by the mask and not by activeSections: after a drop from three sections to one,
    // sections 1 and 2 still hold old audio and are cleared as well.
    for (int i = 0; i < numSections; ++i)
        if (sections[(size_t) i] != nullptr && (sectionsHoldingAudio & (1u << i)) != 0)
            sections[(size_t) i]->reset();
    sectionsHoldingAudio = 0;
    resetPending = false;
}

void ParamEqSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The plain load spares blocks without a change the exchange; a change arriving after the
    // exchange raises the flag again for the next block.
    if (settingsChanged.load (std::memory_order_acquire) &&
        settingsChanged.exchange (false, std::memory_order_acq_rel))
        applySettings();
    if (activeSections == 0)
        return;

    // The jump can end a ramp while the interpolator is stepping through it; its loop checks for
    // that after the sub-block.
    if (resetPending)
    {
        // The pre-render ran audio through these sections; its state is discarded.
        interpolator.jumpToTargets();
        for (int i = 0; i < activeSections; ++i)
            if (sections[(size_t)i] != nullptr)
                sections[(size_t)i]->reset();
    }
    if (!crossfadeRendering)
        sendFrequencyAndQ (true);
    // Set before the early return below, so a pre-render counts even if the buffer has too few
    // channels to be processed.
    resetPending = crossfadeRendering;

    auto& buffer = *info.buffer;
    if (buffer.getNumChannels() < 2 || info.numSamples <= 0)
        return;
    channelPointers[0] = buffer.getWritePointer (0, info.startSample);
    channelPointers[1] = buffer.getWritePointer (1, info.startSample);
    // In series: a section reads what the one before it wrote into the same two channels.
    for (int i = 0; i < activeSections; ++i)
        if (auto* section = sections[(size_t)i])
            section->process (channelPointers, channelPointers, info.numSamples);
    // Three active sections give (1 << 3) - 1 = 7, bits 0 to 2. Bits are added and not replaced,
    // so a section switched off later stays marked until resetToTargets.
    sectionsHoldingAudio |= (1u << activeSections) - 1u;
}
} // namespace tvnControllableAudio
