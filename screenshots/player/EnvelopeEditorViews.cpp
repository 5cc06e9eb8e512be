/*
 * Turns the Wavelens picture into one of the envelope editor. It takes the finished host, finds
 * the editor component in its tree, sets envelope and looping parameters through the engine, and
 * then presses the envelope tab as a mouse would. A final run of the message loop lets the views
 * catch up.
 */
#include "screenshots/player/EnvelopeEditorViews.h"

#include "screenshots/player/WavelensTabViews.h"
#include "engine/core/SonivoEngine.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"

namespace sonivo::screenshots
{
namespace
{
// Depth-first search that tests a component before its children and includes the root itself. The
// first match wins; null means there is none.
template <class Wanted>
Wanted* findDescendant (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;
    for (auto* child : root.getChildren ())
        if (auto* found = findDescendant<Wanted> (*child))
            return found;
    return nullptr;
}
} // namespace

std::unique_ptr<juce::Component> createWavelensEnvelopeEditorLoopMode ()
{
    // The Wavelens picture's host: a real instance with a loaded loop, laid out at 672 x 672.
    auto host = createWavelensTabs ();
    auto* editor = findDescendant<WavelensComponent> (*host);
    // Without an editor in the tree the host is returned unchanged rather than as null, so the
    // caller still gets a component.
    if (editor == nullptr)
        return host;
    auto* root = editor->engine->getControllable ();
    root->findParameter ("editLoop.envelopeAttack")->getValue ()->setAsDouble (4410.0);
    root->findParameter ("editLoop.envelopeRelease")->getValue ()->setAsDouble (22050.0);
    root->findParameter ("editLoop.loopingEnabled")->getValue ()->setAsBool (true);
    for (auto* c : editor->tabs)
        if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == "ENVELOPE")
        {
            // A single left click at (1, 1) with no drag, handed straight to the tab, so no real
            // pointer has to move. The tab is found by its caption, and a changed caption would
            // leave it unopened.
            const auto now = juce::Time::getCurrentTime ();
            tab->mouseDown (juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {1.0f, 1.0f},
                                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                              tab, tab, now, {1.0f, 1.0f}, now, 1, false));
        }
    // The editor hears of the values on the message thread.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    return host;
}
} // namespace sonivo::screenshots
