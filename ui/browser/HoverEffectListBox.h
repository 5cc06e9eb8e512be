#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FolderContainer;
class HoverEffectListBox;

/** The keys of a browser column that the list box leaves: left and right arrows move between
    columns, letters and digits re-announce the column's selection, command keys pass on.
    Lifecycle: owned by its column. Threads: message thread only. */
class ListBoxKeyListener : public juce::KeyListener
{
public:
    ListBoxKeyListener (FolderContainer& container, HoverEffectListBox& listBox);

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

private:
    FolderContainer& container;
    HoverEffectListBox& listBox;
};

/** One browser column: a list box named "folder" in the browser's colours, with a one-pixel
    line at its left edge (and at its right edge when it is the last column). While its model
    is loading, the column shows "LOADING ..." where its first row will be.
    Lifecycle: created and deleted by the folder container with its model.
    Threads: message thread only. */
class HoverEffectListBox : public juce::ListBox
{
public:
    HoverEffectListBox (juce::ListBoxModel* model, FolderContainer& container);
    ~HoverEffectListBox () override;

    void paintOverChildren (juce::Graphics& g) override;

    FolderContainer& getContainer () const noexcept { return container; }
    ListBoxKeyListener& getKeyListener () const noexcept { return *keyListener; }

private:
    std::unique_ptr<ListBoxKeyListener> keyListener;
    FolderContainer& container;
};
