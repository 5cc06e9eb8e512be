/*
 * Shows page images over the main view and turns clicks into a page change or its own removal. The
 * main view's slot owns the overlay: showIn fills it, and a click in the close area empties it
 * later. Painting and hit testing share getCloseArea, so the cross and its click area agree at any
 * size.
 */
#include "plugin/editor/TutorialOverlay.h"

#include "ui/player/SonivoMainComponent.h"

TutorialOverlay::TutorialOverlay (juce::Array<juce::Image> pageImages) : pages (std::move (pageImages))
{
    setOpaque (true);
}

TutorialOverlay* TutorialOverlay::showIn (SonivoMainComponent& main, juce::Array<juce::Image> pages)
{
    auto overlay = std::make_unique<TutorialOverlay> (std::move (pages));
    auto* shown = overlay.get ();
    main.tutorialOverlay = std::move (overlay); // deletes the previous one
    main.addAndMakeVisible (*shown);
    shown->toFront (false);
    // No bounds are set here; the overlay's size is left to this layout pass.
    main.resized ();
    return shown;
}

juce::Rectangle<int> TutorialOverlay::getCloseArea () const
{
    // A height of 600 gives a side of 30; below 240 the minimum of 12 holds.
    const int side = juce::jmax (12, getHeight () / 20);
    return {getWidth () - side, 0, side, side};
}

juce::Rectangle<int> TutorialOverlay::getNextPageArea () const
{
    return getLocalBounds ().withTrimmedLeft (getWidth () / 2);
}

void TutorialOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
    if (juce::isPositiveAndBelow (currentPage, pages.size ()))
        g.drawImage (pages[currentPage], getLocalBounds ().toFloat (), juce::RectanglePlacement::centred);

    const auto close = getCloseArea ().toFloat ().reduced ((float) getCloseArea ().getWidth () * 0.3f);
    g.setColour (juce::Colour (0xffbfbbb0));
    g.drawLine ({close.getTopLeft (), close.getBottomRight ()}, 2.0f);
    g.drawLine ({close.getTopRight (), close.getBottomLeft ()}, 2.0f);
}

void TutorialOverlay::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getPosition ();
    // Tested before the next-page area, which overlaps this square and would otherwise turn the
    // page.
    if (getCloseArea ().contains (position))
    {
        // Deleted from the message loop: this call is still running inside it.
        juce::Component::SafePointer<TutorialOverlay> self (this);
        juce::MessageManager::callAsync ([self]
        {
            // The overlay may be gone or replaced by now, so the slot is emptied just while it
            // still holds this one.
            if (auto* overlay = self.getComponent ())
                if (auto* main = dynamic_cast<SonivoMainComponent*> (overlay->getParentComponent ()))
                    if (main->tutorialOverlay.get () == overlay)
                        main->tutorialOverlay.reset ();
        });
        return;
    }
    if (getNextPageArea ().contains (position) && !pages.isEmpty ())
    {
        // Three pages run 0, 1, 2, 0; the empty check above keeps the modulo from dividing by
        // zero.
        currentPage = (currentPage + 1) % pages.size ();
        repaint ();
    }
}
