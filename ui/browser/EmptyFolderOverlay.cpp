/*
 * Lays a two-line hint over a column as its child component. attachTo first asks findIn for an
 * overlay among the column's direct children, so calling it on every layout adds no second one. A
 * listener registered on the column then carries size changes to the overlay and ends both the
 * overlay and itself when the column is deleted.
 */
#include "ui/browser/EmptyFolderOverlay.h"

#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
/** Keeps the overlay at the column's size and deletes it with the column; deletes itself then. */
class OverlayColumnListener : public juce::ComponentListener
{
public:
    explicit OverlayColumnListener (EmptyFolderOverlay& overlayToFollow)
        : overlay (&overlayToFollow)
    {
    }

    void componentMovedOrResized (juce::Component& column, bool, bool) override
    {
        // The pointer is null if the overlay was deleted before the column. The origin stays at 0,
        // 0 because a child's bounds are relative to its parent.
        if (auto* o = overlay.getComponent ())
            o->setBounds (0, 0, column.getWidth (), column.getHeight ());
    }

    void componentBeingDeleted (juce::Component& column) override
    {
        column.removeComponentListener (this);
        delete overlay.getComponent ();
        // Has to come last, since the overlay pointer is a member of this listener.
        delete this;
    }

private:
    juce::Component::SafePointer<EmptyFolderOverlay> overlay;
};
} // namespace

EmptyFolderOverlay::EmptyFolderOverlay ()
{
    const auto font = getMonoFontSecondary (14.0f);
    const juce::Colour colour (0xffbfbbb0);
    text.append ("CREATE USERBANK\n", font, colour);
    text.append ("Ctrl + Click or Right Click here", font, colour);
    text.setJustification (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);
}

void EmptyFolderOverlay::paint (juce::Graphics& g)
{
    // Leaves 5 pixels free on each side: a width of 200 gives the text 190. The clamps keep the
    // size from going negative before the first layout.
    text.draw (g, juce::Rectangle<int> (5, 0, juce::jmax (getWidth () - 10, 0),
                                        juce::jmax (getHeight (), 0))
                      .toFloat ());
}

EmptyFolderOverlay* EmptyFolderOverlay::findIn (juce::Component& column)
{
    for (auto* child : column.getChildren ())
        if (auto* overlay = dynamic_cast<EmptyFolderOverlay*> (child))
            return overlay;
    return nullptr;
}

EmptyFolderOverlay* EmptyFolderOverlay::attachTo (juce::Component& column)
{
    if (auto* existing = findIn (column))
        return existing;

    auto* overlay = new EmptyFolderOverlay ();
    column.addAndMakeVisible (overlay);
    // The listener reacts only to later changes, so the first size is set here.
    overlay->setBounds (0, 0, column.getWidth (), column.getHeight ());
    column.addComponentListener (new OverlayColumnListener (*overlay));
    return overlay;
}
