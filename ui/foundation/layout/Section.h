#pragma once

#include "ui/foundation/layout/ArrangerBase.h"
#include "ui/foundation/layout/LayoutTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvon::Layout
{
/** One named rectangle of a layout tree.

    A section owns its child sections and its arranger, carries the size rules, padding,
    margin, justification and visibility that layout markup sets, and may have one component
    attached, which it keeps at its inner rectangle. All components attached anywhere in a
    tree are children of the component attached to the tree's root, so every rectangle is in
    the root's coordinate space.

    Lifecycle: created by the constructor or by addChildSection, lives until its parent is
    destroyed. Layout runs only when a rectangle changes: setBounds, a resize of the attached
    component, a new child in a laid-out section, and the end of applyMarkup. Changing fields
    or attributes does not lay anything out.

    Threads: message thread only; the class calls component functions and takes no locks. */
class Section : public juce::ComponentListener
{
public:
    using ResizeCallback = std::function<void (Section&)>;

    /** Attaches the component with ownership; a null component attaches nothing. */
    explicit Section (const juce::String& name, juce::Component* component = nullptr);
    ~Section () override;

    Section (const Section&) = delete;
    Section& operator= (const Section&) = delete;

    //==============================================================================
    /** Creates a section without a component and adds it with addSection. */
    Section* addChildSection (const juce::String& childName);

    /** Takes ownership of the section and appends it to the children. A null section, this
        section, one of its ancestors or a section that already has a parent is refused (the
        call returns null and nothing changes), so no section is ever in two child lists. */
    Section* addSection (Section* child);

    /** Path lookup; prints a message to the standard error stream when not found. */
    Section* getSection (const juce::String& path);

    /** Path lookup without message. */
    Section* findSection (const juce::String& path);

    /** Depth first, this section first: the first section whose attached component is the
        given one (a null component matches the first section without a live component). */
    Section* findSectionForComponent (juce::Component* componentToFind);

    /** Replaces the attached component; a previously owned one is deleted. */
    void attachComponent (juce::Component* newComponent, bool owned);

    /** Lays this section and its subtree out in the outer rectangle. */
    void setBounds (const juce::Rectangle<int>& outer);

    /** The range of outer sizes this section accepts, margins included. */
    SizeLimits getSizeLimits ();

    /** The outer size of the content as currently laid out (a leaf: its last bounds). */
    juce::Rectangle<int> getContentSize ();

    /** Shows or hides the attached components of the subtree; lays nothing out. */
    void updateVisibility ();

    /** Stores a changed visibility and updates the components; lays nothing out. */
    void setVisibility (Visibility newVisibility);

    /** Callbacks run after every layout of this section, in the order added. */
    void addResizeCallback (ResizeCallback callback);

    /** Builds sections below this one from layout markup and lays the result out once. */
    void applyMarkup (const char* markup, const std::map<std::string, std::string>& constants);

    //==============================================================================
    /** True when this section and every ancestor are visible. */
    bool isShown () const;

    /** True when, walking towards the root, the first non-visible section is collapsed. */
    bool isCollapsed () const;

    juce::Component* getComponent () const { return component.get (); }

    //==============================================================================
    // Absolute size limits with the rules of the width, height, minWidth... keywords: each
    // writes the effective and the base limit alike.
    void setFixedWidth (int width);
    void setMinimumWidth (int width);
    void setMaximumWidth (int width);
    void setFixedHeight (int height);
    void setMinimumHeight (int height);
    void setMaximumHeight (int height);

    //==============================================================================
    juce::String name;

    int minWidth = 0, maxWidth = unlimited, minHeight = 0, maxHeight = unlimited;
    int baseMinWidth = 0, baseMaxWidth = unlimited, baseMinHeight = 0, baseMaxHeight = unlimited;

    /** Fractions of the parent's arrange area; negative means unset, never above 1. */
    float minRelativeWidth = -1.0f, maxRelativeWidth = -1.0f;
    float minRelativeHeight = -1.0f, maxRelativeHeight = -1.0f;

    /** Between the inner rectangle and the children; applied only when there are children. */
    juce::BorderSize<int> padding;
    /** Between the outer and the inner rectangle. */
    juce::BorderSize<int> margin;

    juce::Rectangle<int> bounds;
    std::unique_ptr<ArrangerBase> arranger;
    int justification = juce::Justification::centred;
    bool widthFromChildren = true, heightFromChildren = true;
    Visibility visibility = Visibility::visible;
    Section* parent = nullptr;
    juce::OwnedArray<Section> children;
    juce::WeakReference<juce::Component> component;
    /** Extra inset of the attached component inside the inner rectangle. */
    juce::BorderSize<int> componentInsets;
    bool ownsComponent = false;
    int nextCallbackId = 0;
    std::map<int, ResizeCallback> resizeCallbacks;

    //==============================================================================
    void componentMovedOrResized (juce::Component& moved, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& changed) override;
    void componentBeingDeleted (juce::Component& deleted) override;

private:
    static void setParentSection (Section& child, Section* newParent);
    juce::Array<juce::Component*> arrangeComponentZOrder ();
    void runResizeCallbacks ();

    /** Stops listening to the attached component, takes it off its parent component and
        forgets it; returns it when it was owned, for the caller to delete. */
    std::unique_ptr<juce::Component> detachComponent ();

    Section* findPath (const std::vector<juce::String>& tokens, size_t first);
    Section* getRoot ();
    juce::String getOwnPath () const;
    juce::Rectangle<int> componentBoundsFor (const juce::Rectangle<int>& outer) const;
};
} // namespace tarvon::Layout
