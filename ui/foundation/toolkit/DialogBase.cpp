#include "ui/foundation/toolkit/DialogBase.h"

namespace tarvon
{
DialogBase::DialogBase () = default;

bool DialogBase::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode () == juce::KeyPress::escapeKey && closeOnEscape)
    {
        exitModalState (0);
        return true;
    }

    // Letter codes compare without case, as the framework's own key comparison does: the
    // description "q" makes the code 'Q', a typed key may carry 'q'.
    const int quitCode = juce::KeyPress::createFromDescription ("q").getKeyCode ();
    const int code = key.getKeyCode ();
    const bool isQ =
        code == quitCode ||
        (code < 256 && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar)code) == quitCode);
    if (isQ && key.getModifiers ().isCommandDown ())
    {
        exitModalState (0);
        return true;
    }
    return false;
}

void DialogBase::exitEnclosingDialog (juce::Component* component, int result)
{
    if (component == nullptr)
        return;

    juce::Component* target = nullptr;
    for (auto* c = component; c != nullptr; c = c->getParentComponent ())
        if (dynamic_cast<DialogBase*> (c) != nullptr && c->isCurrentlyModal (true))
            target = c;

    (target != nullptr ? target : component)->exitModalState (result);
}
} // namespace tarvon
