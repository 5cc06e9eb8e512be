#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The hint over an empty userbank column: "CREATE USERBANK" and below it "Ctrl + Click or
    Right Click here", centred, letting every click through to the column.

    Lifecycle: attachTo() adds one to a column that has none and ties it to the column: it
    follows the column's size and is deleted with the column. Threads: message thread only. */
class EmptyFolderOverlay : public juce::Component
{
public:
    EmptyFolderOverlay ();

    void paint (juce::Graphics& g) override;

    /** Adds an overlay over the whole column unless it has one; returns the column's overlay. */
    static EmptyFolderOverlay* attachTo (juce::Component& column);

    /** The column's overlay, or null. */
    static EmptyFolderOverlay* findIn (juce::Component& column);

    const juce::AttributedString& getText () const noexcept { return text; }

private:
    juce::AttributedString text;
};
