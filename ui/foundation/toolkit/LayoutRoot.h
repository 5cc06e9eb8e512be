#pragma once

#include "ui/foundation/layout/Section.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon::Layout
{
/** Connects a layout tree to a host component.

    Owns the root section "root" (with its child "contentRoot") and a transparent layout
    component lying over the whole host; every component attached in the tree becomes a child
    of the layout component, so the tree's rectangles are host coordinates. A resize of the
    host resizes the layout component, which lays the tree out; a pure move lays out nothing.
    createContentRoot turns "contentRoot" into a dimmed full-size layer with one child
    "Content" for overlays and dialogs.

    Lifecycle: usually a member of the view it hosts; can move between hosts or be unhosted.
    The destructor detaches from the host first, then the layout component goes (releasing
    its children), then the tree with the components it owns.
    Threads: message thread only. */
class LayoutRoot : public juce::ComponentListener
{
public:
    explicit LayoutRoot (juce::Component* host);
    /** Unhosted, with the content layer already built (overlay layers). */
    LayoutRoot ();
    ~LayoutRoot () override;

    LayoutRoot (const LayoutRoot&) = delete;
    LayoutRoot& operator= (const LayoutRoot&) = delete;

    /** Moves the layout component to a new host, or detaches it with null. Lays nothing out. */
    void setHostComponent (juce::Component* host);

    Section* getContentRoot ();
    Section* getContent ();

    /** Deletes everything below "contentRoot" and builds a fresh "Content" over a dimmed
        background (0xb2000000). */
    void createContentRoot ();

    /** Replaces the background box of "contentRoot"; alpha 0 only removes it. */
    void setBackground (juce::Colour colour);

    void componentMovedOrResized (juce::Component& component, bool wasMoved,
                                  bool wasResized) override;

    juce::WeakReference<juce::Component> hostComponent;
    Section rootSection{"root"};
    juce::Component layoutComponent;
};
} // namespace tarvon::Layout
