/*
 * Passes a chain's cross-fade calls on to the source inside each adapter. Both adapters look up
 * the source's CrossfadeableSource facet once, at construction, and share two helpers that do the
 * forwarding, so the root and the filters behave alike.
 */
#include "audiokit/stretch/CrossfadableSourceAdapters.h"

namespace tvnControllableAudio
{
namespace
{
void saveWrapped (CrossfadeableSource* wrapped)
{
    if (wrapped == nullptr)
        return;
    // The flag goes up before the call, so the source's own saveState already sees it set.
    wrapped->crossfadeRendering = true;
    wrapped->saveState();
}

void restoreWrapped (CrossfadeableSource* wrapped)
{
    if (wrapped == nullptr)
        return;
    // Cleared first, so restoreState runs with the flag already down.
    wrapped->crossfadeRendering = false;
    wrapped->restoreState();
}
} // namespace

CrossfadableRootSourceAdapter::CrossfadableRootSourceAdapter (juce::AudioSource* source, bool deleteWhenRemoved)
    : AudioSourceProviderAdapter (source, deleteWhenRemoved),
      wrappedCrossfadeable (dynamic_cast<CrossfadeableSource*> (source))
{
    // Where assertions are compiled out, a source without the facet leaves this pointer null, and
    // the helpers then skip it.
    jassert (wrappedCrossfadeable != nullptr); // every member of a cross-fade chain takes part
}

void CrossfadableRootSourceAdapter::saveState()
{
    saveWrapped (wrappedCrossfadeable);
}

void CrossfadableRootSourceAdapter::restoreState()
{
    restoreWrapped (wrappedCrossfadeable);
}

CrossfadableFilterSourceAdapter::CrossfadableFilterSourceAdapter (juce::AudioSource* source, bool deleteWhenRemoved)
    : ChainableAudioSourceProviderAdapter (source, deleteWhenRemoved),
      wrappedCrossfadeable (dynamic_cast<CrossfadeableSource*> (source))
{
    jassert (wrappedCrossfadeable != nullptr);
}

void CrossfadableFilterSourceAdapter::saveState()
{
    saveWrapped (wrappedCrossfadeable);
}

void CrossfadableFilterSourceAdapter::restoreState()
{
    restoreWrapped (wrappedCrossfadeable);
}
} // namespace tvnControllableAudio
