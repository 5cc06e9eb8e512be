#include "ui/foundation/toolkit/OverlayManager.h"

namespace tarvon::OverlayManager
{
HideButton::HideButton (const juce::String& text, tarvon::Layout::LayoutRoot& root,
                        bool clearContent)
    : juce::TextButton (text), layoutRoot (&root), clearContentOnHide (clearContent)
{
}

void HideButton::clicked ()
{
    // Clearing the content may delete this very button (it lives in the overlay's content),
    // so the layout root is read before.
    auto* root = layoutRoot;
    if (clearContentOnHide)
        root->createContentRoot ();
    root->setHostComponent (nullptr);
}
} // namespace tarvon::OverlayManager
