#include "engine/core/SonivoSampleAudioSource.h"

#include "engine/core/RelativeBpmConverter.h"
#include "engine/core/SonivoEngine.h"

namespace
{
/** A parameter of this source's name that reads and writes the given parameter. */
juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>
forwardTo (tvnControllableAPI::Parameter* target)
{
    return dynamic_cast<tvnControllableAPI::ParameterDef*> (
        target->createForwardingParameter (target->getName (), nullptr));
}
} // namespace

SonivoSampleAudioSource::SonivoSampleAudioSource (SonivoLoop* owner, SonivoEngine* engine,
                                                  SonivoLoopPreRenderChain* preRender)
    : loop (owner), preRenderChain (preRender)
{
    if (engine != nullptr)
        if (auto* master = engine->getMasterChain ())
        {
            masterBpm = master->masterBpm.def;
            outputBpm = master->outputBpm.def;
        }

    reverse.defaultValue.set (false);
    globalReverse.defaultValue.set (false);
    loading.defaultValue.set (false);

    auto& stretch = preRenderChain->getStretchSource ();
    const auto pitchFactor = forwardTo (stretch.findParameter ("pitchFactor"));
    const auto pitchSemitonesXy = forwardTo (preRenderChain->pitchSemitonesXy.def);
    const auto pitchSemitonesFine = forwardTo (preRenderChain->pitchSemitonesFine.def);
    const auto stretchFactor = forwardTo (stretch.findParameter ("stretchFactor"));
    const auto formantFactorXy = forwardTo (preRenderChain->formantFactorXy.def);
    const auto adjusting = forwardTo (preRenderChain->adjusting.def);
    const auto rendering = forwardTo (preRenderChain->rendering.def);

    for (const auto& p : {pitchFactor, pitchSemitonesXy, pitchSemitonesFine, stretchFactor,
                          formantFactorXy, adjusting, rendering})
        forwarded.add (p.get ());

    addParameter (reverse.def, true);
    addParameter (globalReverse.def, false);
    nextReadPosition.def->setTransient (true);
    addParameter (sourceBpm.def, false);

    relativeBpm.def->setConverter (new RelativeBpmConverter (outputBpm.get ()));
    for (double choice : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0})
        relativeBpm.choices.add (choice);
    relativeBpm.defaultValue.set (1.0);
    relativeBpm.minimum.set (0.25);
    relativeBpm.maximum.set (4.0);
    addParameter (relativeBpm.def, false);

    addParameter (loading.def, true);
    addParameter (stretchFactor.get (), true);
    addParameter (pitchFactor.get (), true);

    for (int semitones = -12; semitones <= 12; ++semitones)
        pitchSemitonesXy->getChoices ()->addDouble ((double)semitones);
    pitchSemitonesXy->getValue ()->assign (*pitchSemitonesXy->getChoices ()->getItem (12));
    addParameter (pitchSemitonesXy.get (), false);
    addParameter (pitchSemitonesFine.get (), false);
    addParameter (formantFactorXy.get (), false);
    addParameter (adjusting.get (), true);
    addParameter (rendering.get (), true);
    addParameter (fileName.def, false);
}

SonivoSampleAudioSource::~SonivoSampleAudioSource ()
{
    // The forwarding parameters refer to the pre-render chain's parameters without holding
    // them: they go first.
    for (auto* p : forwarded)
        getParameters ().removeObject (p);
    forwarded.clear ();
}
