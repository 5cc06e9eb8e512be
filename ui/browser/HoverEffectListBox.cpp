/*
 * Draws a browser column and handles the keys that move between columns. The list box creates its
 * key listener in the constructor, and JUCE offers a key to that listener before the box's own
 * keyPressed, so returning true keeps the key from the box and its parents. Arrow keys act on the
 * neighbouring column through the shared container, and the left arrow can cause the column and
 * the listener itself to be deleted. Painting asks the model whether it is loading and the
 * container whether this column is the last.
 */
#include "ui/browser/HoverEffectListBox.h"

#include "ui/browser/FolderContainer.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/foundation/drawing/MonoFonts.h"

ListBoxKeyListener::ListBoxKeyListener (FolderContainer& owner, HoverEffectListBox& box)
    : container (owner), listBox (box)
{
}

bool ListBoxKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers ();
    const int column = container.indexOfColumn (&listBox);
    const int code = key.getKeyCode ();

    // Only the bare arrow counts; with a modifier held the key falls through to the tests below.
    // It is consumed even in the last column, where there is nowhere to go.
    if (code == juce::KeyPress::rightKey && mods == juce::ModifierKeys ())
    {
        if (column >= 0 && column + 1 < container.getNumColumns ())
        {
            auto* next = container.getColumn (column + 1);
            next->grabKeyboardFocus ();
            // The flags ask the box not to scroll and not to deselect other rows first.
            next->selectRow (0, true, false);
            next->repaint ();
        }
        return true;
    }

    if (code == juce::KeyPress::leftKey && mods == juce::ModifierKeys ())
    {
        // If the column's parent item has no parent of its own, the key is consumed without any
        // effect.
        auto* parentItem = container.getColumnParent (column);
        if (parentItem != nullptr && parentItem->getParent () != nullptr)
        {
            listBox.deselectAllRows ();
            if (column > 0)
            {
                // Re-announcing the column re-creates it, deleting this listener with its list
                // box: only locals are used from here on.
                auto& owner = container;
                owner.itemSelected (parentItem, owner.getModel (column), {});
                // Looked up only after the announcement, so the pointer comes from the columns as
                // they stand then, and it may be null.
                if (auto* previous = owner.getColumn (column - 1))
                {
                    previous->grabKeyboardFocus ();
                    previous->repaint ();
                }
            }
        }
        return true;
    }

    // Has to come before the letter test, or shortcuts such as command + C would be consumed as
    // plain letters.
    if (mods.isCommandDown ())
        return false;

    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
        (code >= '0' && code <= '9'))
    {
        // Calls the model directly with row 0, leaving the box's own set of selected rows as it
        // is. The key is consumed even when there is no model.
        if (auto* model = listBox.getModel ())
            model->selectedRowsChanged (0);
        return true;
    }

    return false;
}

HoverEffectListBox::HoverEffectListBox (juce::ListBoxModel* model, FolderContainer& owner)
    : juce::ListBox ("folder", model), container (owner)
{
    setColour (juce::ListBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff191919));
    getVerticalScrollBar ().setColour (juce::ScrollBar::backgroundColourId,
                                       juce::Colour (0xff292a2b));
    getVerticalScrollBar ().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff363739));
    keyListener = std::make_unique<ListBoxKeyListener> (container, *this);
    addKeyListener (keyListener.get ());
}

HoverEffectListBox::~HoverEffectListBox ()
{
    // JUCE keeps a bare pointer to a key listener and does not own it, so it is deregistered
    // before the unique_ptr deletes it.
    removeKeyListener (keyListener.get ());
}

void HoverEffectListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    // A model of another type fails the cast and simply shows no loading text.
    if (auto* model = dynamic_cast<LibraryItemListBoxModel*> (getModel ()); model != nullptr && model->isLoading ())
    {
        // Where the first row will be, in the row text's font and colour.
        const int rowHeight = juce::jmax (1, getRowHeight ());
        g.setColour (juce::Colour (0xffb9b9a4));
        g.setFont (getMonoFontSecondary ((float)rowHeight * 1.07f));
        g.drawText ("LOADING ...", juce::Rectangle<int> (5, 0, juce::jmax (0, getWidth () - 10), rowHeight),
                    juce::Justification::topLeft, true);
    }
    // Each column draws its left edge and the last one also its right, so two neighbours share one
    // line instead of showing a double one.
    g.setColour (juce::Colour (0xff292a2b));
    g.fillRect (0, 0, 1, getHeight ());
    if (container.indexOfColumn (this) == container.getNumColumns () - 1)
        g.fillRect (getWidth () - 1, 0, 1, getHeight ());
}
