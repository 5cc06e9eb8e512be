/*
 * Shows one page at a time and turns clicks on three squares into page steps or a request to
 * close. resized places the squares that the mouse handlers test, so before the first layout they
 * are empty and no click hits them. paint draws the page but no marks for the squares.
 */
#include "ui/player/TutorialOverlay.h"

#include "ui/player/SonivoMainComponent.h"

TutorialOverlay::TutorialOverlay (juce::Array<juce::Image> pagesToShow)
    : pages (std::move (pagesToShow))
{
    // An opaque component must cover its whole area, which paint does by filling it with black
    // before the page.
    setOpaque (true);
}

void TutorialOverlay::resized ()
{
    const float W = (float)getWidth ();
    const int y = juce::roundToInt ((float)getHeight () * 0.02f) - 15;
    // For a width of 1000 the squares start at x = 462, 505 and 534. Next and close then share one
    // pixel column, where mouseDown tests next first.
    previousArea = {juce::roundToInt (W * 0.477f) - 15, y, 30, 30};
    nextArea = {juce::roundToInt (W * 0.52f) - 15, y, 30, 30};
    closeArea = {juce::roundToInt (W * 0.5488f) - 15, y, 30, 30};
}

void TutorialOverlay::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.getPosition ();
    const bool overSquare =
        nextArea.contains (p) || previousArea.contains (p) || closeArea.contains (p);
    setMouseCursor (overSquare ? juce::MouseCursor::PointingHandCursor
                               : juce::MouseCursor::ParentCursor);
}

void TutorialOverlay::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.getPosition ();
    const int count = pages.size ();
    if (nextArea.contains (p))
    {
        if (count > 0)
        {
            pageIndex = (pageIndex + 1) % count;
            repaint ();
        }
    }
    else if (previousArea.contains (p))
    {
        if (count > 0)
        {
            // Adding count keeps the left operand from going negative: from page 0 of 5 it gives 4
            // % 5 = 4.
            pageIndex = (pageIndex + count - 1) % count;
            repaint ();
        }
    }
    else if (closeArea.contains (p))
    {
        pageIndex = 0;
        requestClose ();
    }
}

void TutorialOverlay::requestClose ()
{
    // The pointer turns null if the overlay is deleted before the message runs, for example when a
    // second click has queued another request.
    juce::Component::SafePointer<TutorialOverlay> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (auto* overlay = self.getComponent ())
                if (auto* main = overlay->findParentComponentOfClass<SonivoMainComponent> ())
                    main->dropTutorialOverlay (overlay);
        });
}

void TutorialOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (!juce::isPositiveAndBelow (pageIndex, pages.size ()))
        return;
    const auto& page = pages.getReference (pageIndex);
    // A null image has size 0 and would make the scale below divide by zero.
    if (page.getWidth () < 1 || page.getHeight () < 1)
    {
        g.drawImageAt (page, 0, 0);
        return;
    }
    const float W = (float)getWidth ();
    const float H = (float)getHeight ();
    const float pw = (float)page.getWidth ();
    const float ph = (float)page.getHeight ();
    // The smaller ratio shows the whole page: 1600 × 900 in 800 × 600 gives 0.5, with 75 pixels of
    // black above and below.
    const float s = juce::jmin (W / pw, H / ph);
    g.drawImageTransformed (page, juce::AffineTransform::scale (s).translated (
                                      (W - s * pw) / 2.0f, (H - s * ph) / 2.0f));
}
