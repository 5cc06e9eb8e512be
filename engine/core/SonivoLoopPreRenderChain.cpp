#include "engine/core/SonivoLoopPreRenderChain.h"

#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/InversionValueModifier.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/SonivoEngine.h"
#include "engine/looptime/SonivoLoopTimeline.h"

#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <utility>

using namespace tvnControllableAudio;

namespace
{
void defineRange (tvnControllableHandle::FloatParamDefHandle& handle, double value, double minimum,
                  double maximum)
{
    handle.defaultValue.set (value);
    handle.minimum.set (minimum);
    handle.maximum.set (maximum);
}
} // namespace

SonivoLoopPreRenderChain::SonivoLoopPreRenderChain (SonivoLoop& owner)
    : EventCrossfadeAudioChain (new tvnControllableLib::ForwardToFirstStrategy ()), loop (owner)
{
    adjusting.defaultValue.set (false);
    rendering.defaultValue.set (false);

    memorySource = new MemoryAudioSource ();
    memorySource->findParameter ("sourceLooping")->getValue ()->setAsBool (true);
    stretch = new DurmixAudioSource (false);

    // 1 / "stretchFactor" both ways: the value forwards to the stretch factor's storage and
    // the modifier inverts it.
    const tvnControllableHandle::FloatValueWrapper stretchFactor (
        stretch->findParameter ("stretchFactor")->getValue (), false);
    inverseStretchFactor.value.assign (stretchFactor);
    inverseStretchFactor.def->setModifier (new tvnControllableLib::InversionValueModifier ());

    // The queue runs on the raw sample's time axis; first, since a new timeline also brings a
    // new queue and a new controllable.
    setTimeline (new tvnControllableLib::ForwardToFirstStrategy (),
                 new SonivoLoopTimeline (memorySource->findParameter ("totalLength"),
                                         inverseStretchFactor.def));

    setRootAudioSource (memorySource.get (), false);
    appendProvider (stretch.get ());
    limiter = new BlockSizeLimitingSource ();
    limiter->setMaxBlockSize (128);
    appendProvider (limiter.get ());

    defineRange (pitchSemitonesXy, 0.0, -12.0, 12.0);
    defineRange (pitchSemitonesFine, 0.0, -0.5, 0.5);
    defineRange (formantFactorXy, 1.0, 0.5, 2.0);

    buildSliceSequencers (loop.getEngine ().getSnapFactory ());
    controllable->addParameter (pitchSemitonesXy.def, false);
    controllable->addParameter (pitchSemitonesFine.def, false);
    controllable->addParameter (formantFactorXy.def, false);
    controllable->addParameter (adjusting.def, true);
    controllable->addParameter (rendering.def, true);
    keyControllable = new tvnControllableLib::ReferencingControllable ();
}

void SonivoLoopPreRenderChain::buildSliceSequencers (SnapPairFactory& snapFactory)
{
    // Each slices list keeps the default and range of its copy of the target: 0 semitones
    // within -36..36, a formant factor of 1 within 0.25..4.
    auto& queue = *getEventQueue ();
    SliceSequencer::Ptr pitch (
        new SliceSequencer (stretch->findParameter ("pitchSemitones"), queue, snapFactory));
    pitch->setCombiner (new AddingValueCombiner (
        pitch->getSlicesParameter ()->getValue (), pitchSemitonesXy.def->getValue (),
        pitch->getTarget ()->getValue (), pitchSemitonesFine.def->getValue ()));
    SliceSequencer::Ptr formant (
        new SliceSequencer (stretch->findParameter ("formantFactor"), queue, snapFactory));
    formant->setCombiner (new MultiplyingValueCombiner (formant->getSlicesParameter ()->getValue (),
                                                        formantFactorXy.def->getValue (),
                                                        formant->getTarget ()->getValue ()));
    for (auto* sequencer : {pitch.get (), formant.get ()})
    {
        sliceSequencers.add (sequencer);
        sequencer->rebuildSliceEvents ();
    }
}

bool SonivoLoopPreRenderChain::playsSilenceBeforeEvent () const noexcept
{
    return !renderedSincePrepare;
}

void SonivoLoopPreRenderChain::segmentRendered (int numSamples)
{
    if (numSamples > 0)
        renderedSincePrepare = true;
}

void SonivoLoopPreRenderChain::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Each rendering starts anew: nothing before it, and no fade of an earlier one running on.
    renderedSincePrepare = false;
    crossfadeRemaining = 0;
    EventCrossfadeAudioChain::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void SonivoLoopPreRenderChain::writeSliceValuesAt (double position)
{
    for (auto* sequencer : sliceSequencers)
    {
        const juce::ScopedLock guard (sequencer->getLock ());
        double value = 0.0;
        if (sequencer->findValueInsideSlice (position, value))
            sequencer->writeCurrentValue (value);
    }
}

SonivoLoopPreRenderChain::~SonivoLoopPreRenderChain ()
{
    // The timeline reads parameters of this chain; the queue may outlive it (the loop also
    // holds the sequencers, which hold the queue), the timeline must not.
    getEventQueue ()->setTimeline (nullptr);
    sliceSequencers.clear ();
    keyControllable = nullptr;
    memorySource->setBuffer (nullptr, false);
    rawSample = nullptr;
}

juce::uint32 SonivoLoopPreRenderChain::nameNewSample ()
{
    PreparedSample::Ptr dropped; // freed outside the lock
    const juce::ScopedLock guard (inputLock);
    const auto generation = sampleGeneration.load () + 1;
    sampleGeneration.store (generation);
    sampleUrl = {};
    dropped = std::move (rawSample);
    rawSampleGeneration = 0;
    inputVersion.fetch_add (1, std::memory_order_acq_rel);
    return generation;
}

void SonivoLoopPreRenderChain::setRawSample (const juce::String& url, PreparedSample::Ptr sample,
                                             juce::uint32 generation)
{
    PreparedSample::Ptr dropped;
    const juce::ScopedLock guard (inputLock);
    if (generation != 0 && generation != sampleGeneration.load ())
        return; // loaded for a sample the loop no longer names
    sampleUrl = url;
    dropped = std::exchange (rawSample, std::move (sample));
    rawSampleGeneration = generation;
    inputVersion.fetch_add (1, std::memory_order_acq_rel);
}

SonivoLoopPreRenderChain::Input SonivoLoopPreRenderChain::getInput () const
{
    const juce::ScopedLock guard (inputLock);
    return {sampleUrl, rawSample, rawSampleGeneration, inputVersion.load ()};
}

void SonivoLoopPreRenderChain::consumeInput (juce::uint64 version)
{
    PreparedSample::Ptr dropped;
    const juce::ScopedLock guard (inputLock);
    if (inputVersion.load () != version)
        return;
    sampleUrl = {};
    dropped = std::move (rawSample);
    rawSampleGeneration = 0;
    inputVersion.fetch_add (1, std::memory_order_acq_rel);
}

juce::String SonivoLoopPreRenderChain::makeCacheKey ()
{
    const juce::ScopedLock guard (keyLock);
    auto* loopParameters = loop.getControllable ();

    // The one list, emptied and refilled: a controllable must not be destroyed here, off the
    // message thread, while this lock is held (its destruction may wait for the message
    // thread, which may be waiting for this lock).
    keyControllable->getParameters ().clear ();
    keyCopies.clear ();
    for (const char* name : cacheKeyParameterNames)
    {
        auto* parameter = loopParameters->findParameter (name);
        jassert (parameter != nullptr); // every name is one of the loop's (a test checks)
        if (parameter == nullptr)
            continue;
        if (juce::String (name).endsWith (".slices"))
        {
            // Copied under the sequencer's lock: a new slice count rewrites the list under it.
            const SliceSequencer* owner = nullptr;
            for (auto* sequencer : sliceSequencers)
                if (sequencer->getSlicesParameter ()->getName () == name)
                    owner = sequencer;
            const juce::ScopedLock listGuard (owner != nullptr ? owner->getLock () : keyLock);
            // Only the per-slice values count: the copy's own value is left unset.
            tvnControllableAPI::Parameter::Ptr copy (parameter->createCopy (name, nullptr));
            copy->getValue ()->clear ();
            keyCopies.add (copy);
            keyControllable->addParameter (copy.get ());
        }
        else
        {
            keyControllable->addParameter (parameter);
        }
    }

    tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
        new tvnControllableToolbox::XmlStateSerializer ());
    serializer->addControllable (keyControllable.get (), {});
    auto text = juce::String (renderingVersion) + serializer->saveToString ();

    double master = 0.0;
    if (auto* tempo = loop.getTempoParameter ())
        master = tempo->getValue ()->getAsDouble ();
    std::ostringstream bpm;
    bpm.imbue (std::locale::classic ());
    bpm << master; // general notation, 6 significant digits
    text << juce::String (bpm.str ());

    // Every digit: two factors that differ only far behind the point render lengths that
    // differ by a frame.
    std::ostringstream factor;
    factor.imbue (std::locale::classic ());
    factor << std::setprecision (std::numeric_limits<double>::max_digits10)
           << stretch->findParameter ("stretchFactor")->getValue ()->getAsDouble ();
    text << ";stretch=" << juce::String (factor.str ());

    if (loop.getResampler ().findParameter ("resamplingMode")->getValue ()->getAsInt () == 3)
        text << "-beatSynched";
    return text;
}
