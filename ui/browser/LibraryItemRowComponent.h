#pragma once

#include "library/items/SonivoLibraryItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FolderContainer;
class LibraryItemListBoxModel;

/** One row of a browser column: the selection bar, the row text, an icon for the item's kind
    (a play triangle, or a pause symbol with a progress ring while the sample is being
    pre-listened) and, in Vivaro selection mode, the check box of a soundbank's top folder
    that adds the soundbank to the working pool or takes it out.

    Only the check box catches the mouse; every other click reaches the list's row underneath.

    Lifecycle: made by the column's model for a visible row and reused by the list for other
    rows; its 66 ms progress timer runs for its whole life, so only visible rows poll. A repaint
    trigger on "prelisten.sampleUrl" lives with it and goes asynchronously after it.
    Threads: message thread only. */
class LibraryItemRowComponent : public juce::Component, private juce::Timer
{
public:
    enum Part
    {
        checkBoxPart = 0,
        textPart = 1,
        iconPart = 2
    };

    LibraryItemRowComponent (LibraryItemListBoxModel& model, FolderContainer& container);
    ~LibraryItemRowComponent () override;

    /** Takes the row's content from the model and repaints. */
    void setRow (int rowIndex, bool isSelected, SonivoLibraryItem* rowItem,
                 const juce::String& rowText, bool isTopLevelFolder);

    juce::Rectangle<int> getPartBounds (int part) const;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;

    float getProgress () const noexcept { return progress; }
    const juce::String& getText () const noexcept { return text; }
    SonivoLibraryItem* getItem () const noexcept { return item.get (); }
    int getRow () const noexcept { return row; }

    /** Instances alive in the process (for the tests of the visible-rows-only rule). */
    static int getNumLiveInstances () noexcept;

    /** Reads the prelisten position once, as the timer does. */
    void timerCallback () override;

private:
    bool isCheckBoxOn () const;
    juce::String getPrelistenUrl () const;
    void paintIcon (juce::Graphics& g, juce::Rectangle<float> icon);

    LibraryItemListBoxModel& model;
    FolderContainer& container;
    SonivoLibraryItem::Ptr item;
    float progress = 0.0f;
    int row = -1;
    bool selected = false;
    bool topLevelFolder = false;
    juce::String text;
};
