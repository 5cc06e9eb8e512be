#pragma once

#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon::OverlayManager
{
/** A text button that closes an overlay shown through a layout root: it unhosts the layout
    root and, when asked to, rebuilds the overlay's empty content layer first.
    Threads: message thread only. */
class HideButton : public juce::TextButton
{
public:
    HideButton (const juce::String& text, tarvon::Layout::LayoutRoot& root, bool clearContent);

    void clicked () override;

    tarvon::Layout::LayoutRoot* layoutRoot;
    bool clearContentOnHide;
};
} // namespace tarvon::OverlayManager
