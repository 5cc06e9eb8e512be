/*
 * Draws one list row and handles clicks on its check box. setRow stores what the model hands over,
 * paint places it with getPartBounds, and hitTest uses the same rectangles, so the clickable area
 * matches the drawn box. A timer copies the pre-listen position into the row's progress; each row
 * holds that value, but only a sample row whose URL is the pre-listened one draws it. The tick is
 * not stored here: mouseDown changes the library's working pool and the next paint reads the
 * membership back.
 */
#include "ui/browser/LibraryItemRowComponent.h"

#include "ui/browser/FolderContainer.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/browser/ParameterChangedComponentRapinterTrigger.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

#include <atomic>

namespace
{
std::atomic<int> liveRows{0};

const juce::Colour rowTextColour (0xffb9b9a4);
const juce::Colour selectionBarColour (0xffb9b9a4);
const juce::Colour selectedTextColour (0xff191919);
const juce::Colour prelistenColour (0xffff5c00);
const juce::Colour playColour (0xffffffff);

// About 15 polls a second.
constexpr int progressPeriodMs = 66;
} // namespace

LibraryItemRowComponent::LibraryItemRowComponent (LibraryItemListBoxModel& owner,
                                                  FolderContainer& folders)
    : model (owner), container (folders)
{
    ++liveRows;
    setOpaque (false);
    startTimer (progressPeriodMs);

    // The timer repaints only when the progress value changes, so a change of the pre-listened URL
    // needs its own trigger to swap the play and pause symbols.
    if (auto* host = container.getHost ())
        tarvon::ComponentOwnedObjectDeleteHelper<ParameterChangedComponentRapinterTrigger>::attach (
            *this,
            new ParameterChangedComponentRapinterTrigger (
                *this, host->getControllable ().findParameter ("prelisten.sampleUrl")),
            true);
}

LibraryItemRowComponent::~LibraryItemRowComponent ()
{
    --liveRows;
}

int LibraryItemRowComponent::getNumLiveInstances () noexcept
{
    return liveRows.load ();
}

void LibraryItemRowComponent::setRow (int rowIndex, bool isSelected, SonivoLibraryItem* rowItem,
                                      const juce::String& rowText, bool isTopLevelFolder)
{
    row = rowIndex;
    selected = isSelected;
    // The row holds a counted reference, so the item stays valid for painting until the next
    // setRow or the row's end.
    item = rowItem;
    text = rowText;
    topLevelFolder = isTopLevelFolder;
    repaint ();
}

bool LibraryItemRowComponent::isCheckBoxOn () const
{
    return topLevelFolder && container.isVivaroSelectionOn ();
}

// Splits the width left to right into check box, gap, text and icon, with a margin of 5 on both
// sides. With the box on, a 200 x 20 row gives a box at 5 (width 20), a gap of 10, text at 35
// (width 140) and the icon at 175 (width 20). With it off, the text starts at 5 and is 170 wide.
juce::Rectangle<int> LibraryItemRowComponent::getPartBounds (int part) const
{
    const int w = getWidth ();
    const int h = getHeight ();
    const bool checkOn = isCheckBoxOn ();

    int avail = juce::jmax (w - 10, 0);
    // Each part takes at most what is left, so a very narrow row yields zero widths instead of
    // negative ones; the text is the first to shrink, as the icon is reserved before it.
    const int box = juce::jmin (avail, juce::roundToInt (h * (checkOn ? 1.0 : 0.0)));

    int x = box + 5;
    avail -= box;
    if (checkOn)
    {
        const int gap = juce::jmin (avail, juce::roundToInt (h * 0.5));
        x += gap;
        avail -= gap;
    }
    const int icon = juce::jmin (avail, juce::jmax (h, 0));

    switch (part)
    {
    case checkBoxPart:
        return {5, 0, box, h};
    case textPart:
        return {x, 0, avail - icon, h};
    default:
        return {x + avail - icon, 0, icon, h};
    }
}

juce::String LibraryItemRowComponent::getPrelistenUrl () const
{
    if (auto* host = container.getHost ())
        if (auto* parameter = host->getControllable ().findParameter ("prelisten.sampleUrl"))
            return parameter->getValue ()->toString ();
    return {};
}

void LibraryItemRowComponent::paint (juce::Graphics& g)
{
    if (item == nullptr)
        return;

    const auto textArea = getPartBounds (textPart).toFloat ();
    const auto iconArea = getPartBounds (iconPart).toFloat ();
    const auto h = (float)getHeight ();

    if (item->getItemType () == SonivoLibraryItem::emptyItemType)
    {
        // A dashed line: each segment is the previous one moved right by 1.5 of its length.
        g.setColour (rowTextColour);
        const float thickness = h * 0.1f;
        float start = textArea.getX ();
        const float length = h * 0.8f - start;
        // The loop below advances by a multiple of length, so zero or a negative length would
        // never reach the right edge.
        if (length <= 0.0f)
            return;
        // At height 20 with the text at 5, length is 11: dashes run 5 to 16, then 21.5 to 32.5,
        // leaving gaps of half a dash. A dash that would reach the icon's right edge is not drawn.
        for (float end = start + length; iconArea.getRight () > end;
             start += 1.5f * length, end = start + length)
            g.drawLine (start, h * 0.5f, end, h * 0.5f, thickness);
        return;
    }

    if (selected)
    {
        g.setColour (selectionBarColour);
        g.fillAll ();
    }

    // Uses the same 1.07 factor as the model's measuring, so the drawn text agrees with the width
    // the column was sized for.
    const auto font = getMonoFontSecondary (textArea.getHeight () * 1.07f);
    if (isCheckBoxOn ())
    {
        g.setFont (font);
        const auto box = getPartBounds (checkBoxPart).toFloat ();
        bool ticked = false;
        // Without a library or a soundbank the box is still drawn, just unticked.
        if (auto* library = container.getLibrary ())
            if (auto* soundbank = item->getSoundbank ())
                ticked = library->getCurrentVivaroPoolContains (soundbank);
        getLookAndFeel ().drawTickBox (g, *this, box.getX (), box.getY (), box.getWidth (),
                                       box.getHeight (), ticked, true, false, false);
    }

    g.setFont (font);
    // This colour also carries over to paintIcon, where the userbank marks and the chevron are
    // drawn without setting their own.
    g.setColour (selected ? selectedTextColour : rowTextColour);
    g.drawText (text, textArea, juce::Justification::topLeft, true);

    paintIcon (g, iconArea);
}

void LibraryItemRowComponent::paintIcon (juce::Graphics& g, juce::Rectangle<float> icon)
{
    const auto type = item->getItemType ();
    if (type == SonivoLibraryItem::soundbankSampleType)
    {
        // The symbol fills the middle 40 percent of the icon area. Leaving out the icon's y works
        // because getPartBounds puts all parts at y 0.
        const juce::Rectangle<float> q (icon.getX () + 0.3f * icon.getWidth (),
                                        0.3f * icon.getHeight (), 0.4f * icon.getWidth (),
                                        0.4f * icon.getHeight ());
        if (getPrelistenUrl () == item->getUrl ())
        {
            g.setColour (prelistenColour);
            const float bar = 0.33f * q.getWidth ();
            g.fillRect (q.getX (), q.getY (), bar, q.getHeight ());
            g.fillRect (q.getX () + 0.6666667f * q.getWidth (), q.getY (), bar, q.getHeight ());
            juce::Path ring;
            // The width and height of q serve as radii, so the ring is twice as wide as the pause
            // symbol: in a 20 x 20 icon the symbol is 8 wide and the ring 16. The arc starts at
            // the top and runs clockwise; progress 0.5 draws the right half.
            ring.addCentredArc (q.getCentreX (), q.getCentreY (), q.getWidth (), q.getHeight (),
                                0.0f, 0.0f, progress * juce::MathConstants<float>::twoPi, true);
            g.strokePath (ring, juce::PathStrokeType (1.0f));
        }
        else
        {
            g.setColour (playColour);
            juce::Path triangle;
            triangle.addTriangle (q.getX (), q.getY (), q.getRight (),
                                  q.getY () + q.getHeight () * 0.5f, q.getX (), q.getBottom ());
            g.fillPath (triangle);
        }
        return;
    }

    const juce::Rectangle<float> square (icon.getX () + 0.35f * icon.getWidth (),
                                         0.35f * icon.getHeight (), 0.3f * icon.getWidth (),
                                         0.3f * icon.getHeight ());
    if (type == SonivoLibraryItem::userbankType || type == SonivoLibraryItem::userbankSampleType)
    {
        // The side comes from the width alone and the mark is centred vertically, so it stays a
        // true square or circle even when a narrow row squeezes the icon.
        const auto side = 0.3f * icon.getWidth ();
        const juce::Rectangle<float> mark (square.getX (), square.getCentreY () - side * 0.5f, side,
                                           side);
        if (type == SonivoLibraryItem::userbankType)
            g.fillRect (mark);
        else
            g.fillEllipse (mark);
        return;
    }

    // Any remaining item type, soundbank folders included, gets a chevron pointing right.
    juce::Path chevron;
    chevron.startNewSubPath (square.getX (), square.getY ());
    chevron.lineTo (square.getRight (), square.getY () + square.getHeight () * 0.5f);
    chevron.lineTo (square.getX (), square.getBottom ());
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

bool LibraryItemRowComponent::hitTest (int x, int y)
{
    // On a row that is not a top-level folder the check box has zero width and contains no point,
    // so the mode test alone does not make such a row clickable.
    return container.isVivaroSelectionOn () && getPartBounds (checkBoxPart).contains (x, y);
}

void LibraryItemRowComponent::mouseDown (const juce::MouseEvent&)
{
    // The item is fetched again by row index instead of using the stored one, so a click does
    // nothing while the model is loading or once the row lies past the end of the list.
    auto rowItem = model.getItemForRow (row);
    auto* library = container.getLibrary ();
    if (rowItem == nullptr || library == nullptr)
        return;

    // Membership belongs to the soundbank, not to the row: a click toggles it, and an item without
    // a soundbank leaves the pool unchanged.
    if (auto* soundbank = rowItem->getSoundbank ())
    {
        if (library->getCurrentVivaroPoolContains (soundbank))
            library->removeFromCurrentVivaroPool (soundbank);
        else
            library->addToCurrentVivaroPool (soundbank);
    }
    repaint ();
}

void LibraryItemRowComponent::timerCallback ()
{
    // Stays 0 without a host, without a pre-listen position or with length 0, which also avoids
    // the division by zero; a ring left from earlier playback is thereby reset.
    float now = 0.0f;
    juce::int64 position = 0, length = 0;
    if (auto* host = container.getHost ())
        if (host->getPrelistenPosition (position, length) && length != 0)
            now = (float)((double)juce::jlimit ((juce::int64)0, length, position) / (double)length);

    // An idle row computes the same value each time, so its polling causes no repaints.
    if (now != progress)
    {
        progress = now;
        repaint ();
    }
}
