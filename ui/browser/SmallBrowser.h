#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BrowserListArea;
class SmallBrowser;

/** One path segment of the small browser: its label, a ">" separator unless it is the last
    segment, and a click that reveals the segment's URL in the browser's folder columns.

    Lifecycle: made and deleted by its SmallBrowser. Threads: message thread only. */
class SmallBrowserButton : public juce::Component
{
public:
    SmallBrowserButton (const juce::String& url, const juce::String& label,
                        BrowserListArea* listArea, SmallBrowser& owner);
    ~SmallBrowserButton () override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The label's width in the segment font plus margins and the separator's room (no
        separator room for the owner's last segment). */
    int getPreferredWidth () const;

    void setSegment (const juce::String& newUrl, const juce::String& newLabel);
    void setListArea (BrowserListArea* area) noexcept { listArea = area; }
    const juce::String& getUrl () const noexcept { return url; }
    const juce::String& getLabel () const noexcept { return label; }

private:
    bool isLast () const;

    juce::String url;
    juce::String label;
    BrowserListArea* listArea;
    SmallBrowser& owner;
};

/** The top bar's strip that shows where the edited loop's sample comes from, as a row of path
    segments (soundbank, folders, sample name) taken from "editLoop.fileName". The segment under
    the mouse widens to its preferred width, the others share the rest; without a hovered
    segment the last one is the wide one. Clicking a segment reveals it in the browser.

    The browser screen's list area is handed in by whoever builds the main view
    (setListArea); without one, clicks do nothing.

    Lifecycle: made empty by the top bar; connect() follows the parameter once; the destructor
    leaves the parameter's listeners and deletes the segments. Threads: message thread only
    (the parameter's listener is registered on the message-thread list). */
class SmallBrowser : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    SmallBrowser ();
    ~SmallBrowser () override;

    /** Follows "editLoop.fileName" of the engine's root controllable and shows its current
        value; nothing when the parameter is missing. */
    void connect (tvnControllableAPI::Controllable& root);
    void setListArea (BrowserListArea* area);

    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized () override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;

    /** Rebuilds the segments from a sample URL; an empty text keeps the segments. */
    void setPath (const juce::String& text);

    /** Places the segments; with fewer than two a single one keeps its preferred width,
        clipped to the strip. */
    void layoutButtons (bool animate);

    void setExpandedIndex (int index) noexcept { expandedIndex = index; }
    int getExpandedIndex () const noexcept { return expandedIndex; }
    int getNumButtons () const noexcept { return buttons.size (); }
    SmallBrowserButton* getButton (int index) const noexcept { return buttons[index]; }
    int indexOfButton (const SmallBrowserButton* button) const noexcept
    {
        return buttons.indexOf (button);
    }
    juce::ComponentAnimator& getAnimator () noexcept { return animator; }

    static constexpr juce::uint32 fillColour = 0xff292a2b;
    static constexpr juce::uint32 textColour = 0xffbfbbb0;

private:
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> fileNameParameter;
    juce::String path;
    juce::ComponentAnimator animator;
    juce::OwnedArray<SmallBrowserButton> buttons;
    int expandedIndex = -1;
    BrowserListArea* listArea = nullptr;
};
