#include "engine/core/SonivoLoopPreRenderChain.h"

#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/InversionValueModifier.h"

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
}

SonivoLoopPreRenderChain::~SonivoLoopPreRenderChain () = default;
