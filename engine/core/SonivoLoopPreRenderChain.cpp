#include "engine/core/SonivoLoopPreRenderChain.h"

#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/InversionValueModifier.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/SonivoEngine.h"

#include <locale>
#include <sstream>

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

    setRootAudioSource (memorySource.get (), false);
    appendProvider (stretch.get ());
    limiter = new BlockSizeLimitingSource ();
    limiter->setMaxBlockSize (128);
    appendProvider (limiter.get ());

    defineRange (pitchSemitonesXy, 0.0, -12.0, 12.0);
    defineRange (pitchSemitonesFine, 0.0, -0.5, 0.5);
    defineRange (formantFactorXy, 1.0, 0.5, 2.0);

    controllable->addParameter (adjusting.def, true);
    controllable->addParameter (rendering.def, true);
    keyControllable = new tvnControllableLib::ReferencingControllable ();
}

SonivoLoopPreRenderChain::~SonivoLoopPreRenderChain ()
{
    keyControllable = nullptr;
    memorySource->setBuffer (nullptr, false);
    rawSample = nullptr;
}

void SonivoLoopPreRenderChain::setRawSample (const juce::String& url, PreparedSample::Ptr sample)
{
    sampleUrl = sample != nullptr ? url : juce::String ();
    memorySource->setBuffer (sample != nullptr ? sample->forwardBuffer.get () : nullptr, false);
    rawSample = std::move (sample);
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
    for (const char* name : {"sourceBpm", "relativeBpm", "pitchSemitones.xyMode",
                             "pitchSemitones.fine", "pitchSemitones.slices", "formantFactor.xyMode",
                             "formantFactor.slices", "crossfadeBufferSize", "durmixProcMode"})
    {
        auto* parameter = loopParameters->findParameter (name);
        if (parameter == nullptr)
            continue;
        if (juce::String (name).endsWith (".slices"))
        {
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
    auto text = serializer->saveToString ();

    double master = 0.0;
    if (auto* tempo = loop.getTempoParameter ())
        master = tempo->getValue ()->getAsDouble ();
    std::ostringstream bpm;
    bpm.imbue (std::locale::classic ());
    bpm << master; // general notation, 6 significant digits
    text << juce::String (bpm.str ());

    if (loop.getResampler ().findParameter ("resamplingMode")->getValue ()->getAsInt () == 3)
        text << "-beatSynched";
    return text;
}
