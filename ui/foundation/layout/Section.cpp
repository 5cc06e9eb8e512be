/*
 * Keeps a tree of layout sections in step with a flat set of JUCE components. Sizes flow up and
 * positions flow down: getSizeLimits combines a section's own limits with those its arranger
 * reports for the children, and setBounds places the component and lets the arranger distribute
 * the inner area. Below the root, attached components are re-parented to the root's component, so
 * their stacking has to be arranged separately from the tree. Each section also listens to its
 * component, so a resize from outside feeds back into setBounds.
 */
#include "ui/foundation/layout/Section.h"

#include "ui/foundation/layout/BasicArranger.h"

#include <algorithm>
#include <iostream>

namespace tarvon::Layout
{
namespace
{
/** Adds a border to one axis of size limits: the maximum is capped at unlimited, the minimum
    is kept at or below the new maximum before growing. */
void addBorder (int& minimum, int& maximum, int border)
{
    maximum = std::min (maximum + border, unlimited);
    minimum = std::max (0, std::min (minimum, maximum) + border);
    // A minimum already at the cap still grows, and the maximum follows so that it is not the
    // smaller one: 999999 to 999999 with a border of 10 becomes 1000009 for both. In the usual
    // case 20 to 100 becomes 30 to 110.
    if (maximum < minimum)
        maximum = minimum;
}

void setFixed (int& minimum, int& maximum, int& baseMinimum, int& baseMaximum, int value)
{
    minimum = baseMinimum = std::max (value, 0);
    maximum = baseMaximum = std::min (value, unlimited);
    if (maximum < minimum)
        minimum = baseMinimum = maximum; // a negative size pulls the minimum down with it
}

// The limit set last wins: with a range of 0 to 100, a minimum of 150 lifts the maximum to 150.
// The current and the base pair are corrected separately, each against its own maximum.
void setMinimum (int& minimum, int& maximum, int& baseMinimum, int& baseMaximum, int value)
{
    minimum = baseMinimum = std::max (value, 0);
    if (maximum < minimum)
        maximum = minimum;
    if (baseMaximum < baseMinimum)
        baseMaximum = baseMinimum;
}

void setMaximum (int& minimum, int& maximum, int& baseMinimum, int& baseMaximum, int value)
{
    maximum = baseMaximum = std::min (value, unlimited);
    if (minimum > maximum)
        minimum = maximum;
    if (baseMinimum > baseMaximum)
        baseMinimum = baseMaximum;
}
} // namespace

Section::Section (const juce::String& sectionName, juce::Component* componentToOwn)
    : name (sectionName), arranger (std::make_unique<BasicArranger> ())
{
    attachComponent (componentToOwn, true);
}

Section::~Section ()
{
    // The listener goes first, so that neither the removal nor the delete calls back into this
    // section while it is being destroyed.
    if (auto* attached = component.get ())
    {
        attached->removeComponentListener (this);
        if (auto* parentComponent = attached->getParentComponent ())
            parentComponent->removeChildComponent (attached);
        if (ownsComponent)
            delete attached;
    }
    component = nullptr;
    ownsComponent = false;
    resizeCallbacks.clear ();

    // Last child first, each taken out of the list before it is deleted.
    while (!children.isEmpty ())
        children.remove (children.size () - 1);

    arranger.reset ();
}

//==============================================================================
Section* Section::addChildSection (const juce::String& childName)
{
    return addSection (new Section (childName));
}

// Takes ownership of the child only when it returns it. A null child, one that already has a
// parent, or one that would close a cycle is refused with nullptr and stays with the caller.
Section* Section::addSection (Section* child)
{
    if (child == nullptr || child->parent != nullptr)
        return nullptr;

    for (auto* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == child)
            return nullptr;

    setParentSection (*child, this);
    children.add (child);

    // A section that already has a size runs its layout again to include the new child; otherwise
    // the child waits for a later setBounds.
    if (bounds.getWidth () > 0 && bounds.getHeight () > 0)
        setBounds (bounds);

    return child;
}

// Runs through the whole subtree, since a new parent can mean a new root, and attached components
// belong under the root's component rather than that of their parent section. If the root has no
// component, they stay where they are.
void Section::setParentSection (Section& child, Section* newParent)
{
    child.parent = newParent;

    if (auto* attached = child.component.get ())
    {
        auto* root = child.getRoot ();
        auto* rootComponent = root != &child ? root->component.get () : nullptr;
        if (rootComponent != nullptr && attached->getParentComponent () != rootComponent)
        {
            // This flag is provisional: adding the component fires
            // componentParentHierarchyChanged, which applies isShown.
            attached->setVisible (true);
            rootComponent->addChildComponent (attached, -1);
        }
    }

    for (auto* grandChild : child.children)
        setParentSection (*grandChild, &child);
}

Section* Section::getRoot ()
{
    auto* root = this;
    while (root->parent != nullptr)
        root = root->parent;
    return root;
}

//==============================================================================
Section* Section::findSection (const juce::String& path)
{
    auto trimmed = path;
    while (trimmed.startsWithChar ('/'))
        trimmed = trimmed.substring (1);
    while (trimmed.endsWithChar ('/'))
        trimmed = trimmed.dropLastCharacters (1);

    // An empty path, or one of slashes only, leaves no tokens, and findPath then returns this
    // section. A doubled slash inside the path gives an empty token, which matches a child with an
    // empty name.
    std::vector<juce::String> tokens;
    if (trimmed.isNotEmpty ())
    {
        int start = 0;
        for (;;)
        {
            const int slash = trimmed.indexOfChar (start, '/');
            if (slash < 0)
            {
                tokens.push_back (trimmed.substring (start));
                break;
            }
            tokens.push_back (trimmed.substring (start, slash));
            start = slash + 1;
        }
    }

    return findPath (tokens, 0);
}

Section* Section::findPath (const std::vector<juce::String>& tokens, size_t first)
{
    const auto remaining = tokens.size () - first;
    if (remaining == 0)
        return this;

    const auto& head = tokens[first];
    if (remaining == 2 && head == "*" && tokens[first + 1] == name)
        return this;

    if (head == "..")
        return parent != nullptr ? parent->findPath (tokens, first + 1) : nullptr;

    for (auto* child : children)
    {
        if (head != "*")
        {
            if (child->name == head)
                return child->findPath (tokens, first + 1); // the first match decides
            continue;
        }

        // "*" alone as the last token stands for a child with an empty name.
        const juce::String wanted = remaining >= 2 ? tokens[first + 1] : juce::String ();
        if (child->name == wanted)
            return remaining >= 2 ? child->findPath (tokens, first + 2) : child;

        if (auto* found = child->findPath (tokens, first))
            return found;
    }

    return nullptr;
}

Section* Section::getSection (const juce::String& path)
{
    if (auto* found = findSection (path))
        return found;

    if (parent == nullptr)
        std::cerr << "tarvon::Layout::Section: path '" << path << "' could not be found!\n";
    else
        std::cerr << "tarvon::Layout::Section: path '" << path
                  << "' could not be found, starting from '" << getOwnPath () << "'!\n";
    std::cerr.flush ();
    return nullptr;
}

juce::String Section::getOwnPath () const
{
    juce::StringArray names;
    for (auto* section = this; section->parent != nullptr; section = section->parent)
        names.insert (0, section->name);
    return names.joinIntoString ("/");
}

Section* Section::findSectionForComponent (juce::Component* componentToFind)
{
    // A null argument matches the first section without a component.
    if (component.get () == componentToFind)
        return this;

    for (auto* child : children)
        if (auto* found = child->findSectionForComponent (componentToFind))
            return found;

    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::Component> Section::detachComponent ()
{
    // Hands an owned component to the caller, who deletes it by dropping the result. For a
    // component that is not owned the result is null and only the link is cut.
    std::unique_ptr<juce::Component> toDelete;
    if (auto* attached = component.get ())
    {
        attached->removeComponentListener (this);
        if (auto* parentComponent = attached->getParentComponent ())
            parentComponent->removeChildComponent (attached);
        if (ownsComponent)
            toDelete.reset (attached);
    }
    component = nullptr;
    ownsComponent = false;
    return toDelete;
}

juce::Rectangle<int> Section::componentBoundsFor (const juce::Rectangle<int>& outer) const
{
    return componentInsets.subtractedFrom (margin.subtractedFrom (outer));
}

void Section::attachComponent (juce::Component* newComponent, bool owned)
{
    const auto previous = detachComponent (); // deleted when this call returns

    component = newComponent;
    if (newComponent == nullptr)
        return;

    // The bounds are set before listening starts, so this change does not come back through
    // componentMovedOrResized. Listening must start before setParentSection, whose re-parenting
    // relies on the callback to set the real visibility.
    newComponent->setBounds (componentBoundsFor (bounds));
    newComponent->addComponentListener (this);
    setParentSection (*this, parent);
    ownsComponent = owned;
    arrangeComponentZOrder ();
}

// Returns the components that stand for this subtree: its own one if there is one, otherwise those
// collected from the children. The own component moves behind the rearmost collected sibling, so
// an ancestor needs to order itself only against this one.
juce::Array<juce::Component*> Section::arrangeComponentZOrder ()
{
    juce::Array<juce::Component*> inner;
    for (auto* child : children)
        inner.addArray (child->arrangeComponentZOrder ());

    auto* own = component.get ();
    if (own == nullptr)
        return inner;

    if (!inner.isEmpty ())
    {
        auto indexOf = [] (juce::Component* c)
        {
            auto* parentComponent = c->getParentComponent ();
            return parentComponent != nullptr ? parentComponent->getIndexOfChildComponent (c) : -1;
        };
        std::stable_sort (inner.begin (), inner.end (),
                          [&] (juce::Component* a, juce::Component* b)
                          { return indexOf (a) < indexOf (b); });

        // Only siblings can be ordered against each other (the root's own component is the
        // parent of all the others).
        auto* backMost = inner.getFirst ();
        if (backMost != own && backMost->getParentComponent () != nullptr &&
            backMost->getParentComponent () == own->getParentComponent ())
            own->toBehind (backMost);
    }

    return {own};
}

//==============================================================================
bool Section::isShown () const
{
    for (auto* section = this; section != nullptr; section = section->parent)
        if (section->visibility != Visibility::visible)
            return false;
    return true;
}

// The nearest section that is not visible decides, so a hidden section inside a collapsed one
// returns false.
bool Section::isCollapsed () const
{
    for (auto* section = this; section != nullptr; section = section->parent)
        if (section->visibility != Visibility::visible)
            return section->visibility == Visibility::collapsed;
    return false;
}

void Section::updateVisibility ()
{
    if (auto* attached = component.get ())
        attached->setVisible (isShown ());

    for (auto* child : children)
        child->updateVisibility ();
}

void Section::setVisibility (Visibility newVisibility)
{
    if (newVisibility == visibility)
        return;
    // Only the components are updated here; the space a collapsed section gives up changes with
    // the next layout.
    visibility = newVisibility;
    updateVisibility ();
}

//==============================================================================
void Section::setBounds (const juce::Rectangle<int>& outer)
{
    if (isCollapsed ())
    {
        // The position is kept and the size drops to zero. Neither the component nor the children
        // are touched, but the callbacks still run.
        bounds = outer.withSize (0, 0);
        runResizeCallbacks ();
        return;
    }

    bounds = outer;
    const auto inner = margin.subtractedFrom (outer);

    if (auto* attached = component.get ())
    {
        attached->setVisible (isShown ());
        const auto target = componentInsets.subtractedFrom (inner);
        // Resizing the component calls setBounds again through componentMovedOrResized. By then
        // bounds is up to date and the component is at its target, so the nested call does not
        // resize it and the recursion ends.
        if (attached->getBounds () != target)
            attached->setBounds (target);
    }

    if (arranger != nullptr)
    {
        const auto area = children.isEmpty () ? inner : padding.subtractedFrom (inner);
        arranger->arrange (juce::Array<Section*> (children.begin (), children.size ()), area);
    }

    runResizeCallbacks ();
}

void Section::addResizeCallback (ResizeCallback callback)
{
    resizeCallbacks[++nextCallbackId] = std::move (callback);
}

void Section::runResizeCallbacks ()
{
    // A copy of the id list: a callback may add further callbacks.
    std::vector<int> ids;
    for (const auto& entry : resizeCallbacks)
        ids.push_back (entry.first);

    for (const int id : ids)
    {
        // An earlier callback may have changed the map, so each id is looked up afresh and the
        // function is copied before the call. Callbacks added during the run wait for the next
        // one.
        const auto found = resizeCallbacks.find (id);
        if (found == resizeCallbacks.end ())
            continue;
        auto callback = found->second;
        if (callback)
            callback (*this);
    }
}

//==============================================================================
SizeLimits Section::getSizeLimits ()
{
    if (isCollapsed ())
        return {0, 0, 0, 0};

    SizeLimits limits{minWidth, maxWidth, minHeight, maxHeight};

    if ((widthFromChildren || heightFromChildren) && arranger != nullptr && !children.isEmpty ())
    {
        auto fromChildren =
            arranger->getSizeLimits (juce::Array<Section*> (children.begin (), children.size ()));
        addBorder (fromChildren.minWidth, fromChildren.maxWidth, padding.getLeftAndRight ());
        addBorder (fromChildren.minHeight, fromChildren.maxHeight, padding.getTopAndBottom ());

        auto combine = [] (bool fromKids, int kidsMin, int kidsMax, int ownMin, int ownMax,
                           int& outMin, int& outMax)
        {
            // The section's own maximum wins over what the children need: children at 100 to 200
            // under an own range of 0 to 60 give 60 to 60. With an own range of 120 to 150 the
            // result is 120 to 150.
            if (fromKids)
            {
                outMax = std::min (kidsMax, ownMax);
                outMin = std::min (std::max (kidsMin, ownMin), outMax);
            }
            else
            {
                outMin = std::max (ownMin, 0);
                outMax = std::min (ownMax, unlimited);
                if (outMin > outMax)
                    outMin = outMax;
            }
        };
        combine (widthFromChildren, fromChildren.minWidth, fromChildren.maxWidth, minWidth,
                 maxWidth, limits.minWidth, limits.maxWidth);
        combine (heightFromChildren, fromChildren.minHeight, fromChildren.maxHeight, minHeight,
                 maxHeight, limits.minHeight, limits.maxHeight);
    }

    addBorder (limits.minWidth, limits.maxWidth, margin.getLeftAndRight ());
    addBorder (limits.minHeight, limits.maxHeight, margin.getTopAndBottom ());
    return limits;
}

juce::Rectangle<int> Section::getContentSize ()
{
    int width = bounds.getWidth ();
    int height = bounds.getHeight ();

    if (arranger != nullptr && !children.isEmpty ())
    {
        // Content of 100 by 40 with a margin of 5 and a padding of 3 on each side gives 116 by 56.
        // Without children the current outer size is returned.
        const auto content =
            arranger->getContentSize (juce::Array<Section*> (children.begin (), children.size ()));
        width = margin.getLeftAndRight () + content.getWidth ();
        height = margin.getTopAndBottom () + content.getHeight ();
    }

    if (!children.isEmpty ())
    {
        width += padding.getLeftAndRight ();
        height += padding.getTopAndBottom ();
    }

    return {width, height};
}

//==============================================================================
void Section::setFixedWidth (int width)
{
    // These setters change limits only; the new values count when a layout next asks for them.
    setFixed (minWidth, maxWidth, baseMinWidth, baseMaxWidth, width);
}
void Section::setMinimumWidth (int width)
{
    setMinimum (minWidth, maxWidth, baseMinWidth, baseMaxWidth, width);
}
void Section::setMaximumWidth (int width)
{
    setMaximum (minWidth, maxWidth, baseMinWidth, baseMaxWidth, width);
}
void Section::setFixedHeight (int height)
{
    setFixed (minHeight, maxHeight, baseMinHeight, baseMaxHeight, height);
}
void Section::setMinimumHeight (int height)
{
    setMinimum (minHeight, maxHeight, baseMinHeight, baseMaxHeight, height);
}
void Section::setMaximumHeight (int height)
{
    setMaximum (minHeight, maxHeight, baseMinHeight, baseMaxHeight, height);
}

//==============================================================================
void Section::componentMovedOrResized (juce::Component& moved, bool, bool wasResized)
{
    if (!wasResized || &moved != component.get ())
        return;

    // Inverts componentBoundsFor: a component of 86 by 36 with insets of 2 and a margin of 5 on
    // each side gives an outer size of 100 by 50.
    const auto grown = margin.addedTo (componentInsets.addedTo (moved.getBounds ()));
    setBounds (grown);
}

void Section::componentParentHierarchyChanged (juce::Component& changed)
{
    if (&changed == component.get () && changed.getParentComponent () != nullptr)
        changed.setVisible (isShown ());
}

void Section::componentBeingDeleted (juce::Component& deleted)
{
    if (&deleted != component.get ())
        return;
    // Clearing the flag keeps the destructor and detachComponent from deleting the component a
    // second time.
    deleted.removeComponentListener (this);
    ownsComponent = false;
}
} // namespace tarvon::Layout
