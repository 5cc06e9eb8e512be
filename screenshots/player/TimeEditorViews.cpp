#include "screenshots/player/TimeEditorViews.h"

#include "screenshots/player/WavelensTabViews.h"
#include "engine/core/SonivoEngine.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"

namespace sonivo::screenshots
{
namespace
{
template <class Wanted>
Wanted* findTimeViewDescendant (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;
    for (auto* child : root.getChildren ())
        if (auto* found = findTimeViewDescendant<Wanted> (*child))
            return found;
    return nullptr;
}

/** The Wavelens picture's host with the time editor opened from its tab, after the loop's
    timing parameters are set. */
std::unique_ptr<juce::Component> makeTimeEditorHost (bool freeMode)
{
    auto host = createWavelensTabs ();
    auto* editor = findTimeViewDescendant<WavelensComponent> (*host);
    if (editor == nullptr)
        return host;
    auto* root = editor->engine->getControllable ();
    // Tempos read in beats per minute of the output tempo, which a host would set.
    root->findParameter ("master.outputBpm")->getValue ()->setAsDouble (120.0);
    root->findParameter ("editLoop.relativeBpm")->getValue ()->setAsDouble (freeMode ? 1.25 : 2.0);
    root->findParameter ("editLoop.resamplingRatio.xyMode")->getValue ()->setAsDouble (2.0);
    if (freeMode)
        root->findParameter ("editLoop.resamplingRatio.fine")->getValue ()->setAsDouble (1.2);
    for (auto* c : editor->tabs)
        if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == "TIME")
        {
            const auto now = juce::Time::getCurrentTime ();
            tab->mouseDown (juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {1.0f, 1.0f},
                                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                              tab, tab, now, {1.0f, 1.0f}, now, 1, false));
        }
    // The editor hears of the values on the message thread, and the fine factor switches
    // free mode on through it.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);
    return host;
}
} // namespace

std::unique_ptr<juce::Component> createWavelensTimeEditorSynced () { return makeTimeEditorHost (false); }

std::unique_ptr<juce::Component> createWavelensTimeEditorFreeMode () { return makeTimeEditorHost (true); }
} // namespace sonivo::screenshots
