#pragma once

#include "ui/foundation/toolkit/DialogBase.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

namespace tarvon
{
/** A dialog frame: a title bar with the title as given and the product's close button (which
    ends the dialog with 0) over a content area that shows any component. The content ends
    the dialog with its own codes through exitEnclosingDialog.

    Lifecycle: built by the constructor and setContentComponent, then shown modally. Message
    thread only. */
class DialogWindow : public DialogBase
{
public:
    /** The flag has no effect on the window. */
    DialogWindow (const juce::String& title, bool flag);
    ~DialogWindow () override;

    /** Shows the content in the content area; with owned the window's layout deletes it. */
    void setContentComponent (juce::Component* content, bool owned);

    Layout::LayoutRoot layoutRoot;
};
} // namespace tarvon
