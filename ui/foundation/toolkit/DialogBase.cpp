#include "ui/foundation/toolkit/DialogBase.h"

#include "ui/foundation/lookandfeel/DialogKeyboardFocus.h"

namespace tarvon
{
DialogBase::DialogBase ()
{
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance ().addFocusChangeListener (this);
}

DialogBase::~DialogBase ()
{
    juce::Desktop::getInstance ().removeFocusChangeListener (this);
}

void DialogBase::globalFocusChanged (juce::Component* focused)
{
    // Only a view of this window behind the dialog: a pop-up menu or a window of its own over
    // the dialog is the foremost modal component, and other windows keep what they take.
    if (focused == nullptr || focused == this || isParentOf (focused) ||
        !isCurrentlyModal (true) || focused->getTopLevelComponent () != getTopLevelComponent ())
        return;
    if (auto* target = dialogKeyboardFocus::findTypingTarget (*this))
        target->grabKeyboardFocus ();
}

bool DialogBase::keyPressed (const juce::KeyPress& key)
{
    const bool isEscape = key.getKeyCode () == juce::KeyPress::escapeKey;
    if (isEscape && closeOnEscape)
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

    if (!isCurrentlyModal (false) || isEscape)
        return false;

    if (!hasKeyboardFocus (true))
    {
        dialogKeyboardFocus::deliverStrayKey (*this, dialogKeyboardFocus::findTypingTarget (*this),
                                              key);
        return true;
    }
    // The framework moves the focus on Tab only when no component used the key; a dialog
    // uses every key, so it moves the focus itself, among its own components.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        if (auto* focused = getCurrentlyFocusedComponent ())
            focused->moveKeyboardFocusToSibling (!key.getModifiers ().isShiftDown ());
    return true;
}

bool DialogBase::keyStateChanged (bool)
{
    return isCurrentlyModal (false);
}

std::unique_ptr<juce::ComponentTraverser> DialogBase::createKeyboardFocusTraverser ()
{
    return dialogKeyboardFocus::createTraverser (*this);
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
