/*
 * Holds one panel over the window, centres it and keeps keyboard input with it. The panel's
 * close() goes through its container pointer to the close action given at construction. A desktop
 * focus listener, registered from construction to destruction, pulls focus back from views behind.
 */
#include "downloader/views/OverlayContainer.h"

#include <algorithm>

void OverlayContainer::Content::close ()
{
    if (container != nullptr)
        container->close ();
}

OverlayContainer::OverlayContainer (std::unique_ptr<Content> c, std::function<void ()> action)
    : content (std::move (c)), closeAction (std::move (action))
{
    addAndMakeVisible (*content);
    content->setContainer (this);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance ().addFocusChangeListener (this);
}

OverlayContainer::~OverlayContainer ()
{
    // Unregistered first so that no focus callback arrives during teardown; the close action is
    // cleared before the panel dies, so a close() from its destructor does nothing.
    juce::Desktop::getInstance ().removeFocusChangeListener (this);
    closeAction = nullptr;
    content.reset ();
}

void OverlayContainer::close ()
{
    if (closeAction)
        closeAction ();
}

bool OverlayContainer::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        content->dismiss ();
    // Whatever the panel left goes no further: the views behind never see it.
    return true;
}

void OverlayContainer::globalFocusChanged (juce::Component* focused)
{
    // Focus on the overlay or its children ends here, so the grab below does not set off another
    // one.
    if (focused == nullptr || focused == this || isParentOf (focused) || !isShowing ())
        return;
    // Only the views of this window are behind it; another window keeps what it took.
    if (focused->getTopLevelComponent () == getTopLevelComponent ())
        grabKeyboardFocus ();
}

void OverlayContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
}

juce::Rectangle<int> OverlayContainer::placePanel (juce::Rectangle<int> preferred, int W, int H)
{
    const int a = W > 60 ? W - 60 : 0;
    int width = preferred.getWidth ();
    int height = preferred.getHeight ();
    if (a < width)
    {
        // The width is above a, so it is never zero here. A 600 × 210 panel in a 360 × 600 window
        // is halved to width 300 and grows by 15 % to 241, placed at (30, 179).
        const float grown = (float)height * (1.0f + 0.3f * (1.0f - (float)a / (float)width));
        height = std::min (std::max (0, H - 60), (int)grown);
        width = a;
    }
    if (width == 0 || height == 0)
        return {0, 0, width, height};
    const int x = (int)(((double)W - (double)width) / 2.0);
    const int y = (int)(((double)H - (double)height) / 2.0);
    return {x, y, width, height};
}

void OverlayContainer::resized ()
{
    content->setBounds (placePanel (content->getPreferredBounds (), getWidth (), getHeight ()));
}
