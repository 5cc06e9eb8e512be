/*
 * Keeps a section tree laid over a host by means of one see-through component, which is both a
 * child of the host and the component attached to the root section. A host resize arrives in
 * componentMovedOrResized and is passed to that component, whose new size drives the layout. The
 * content layer below the root can be rebuilt and its background swapped without touching the link
 * to the host.
 */
#include "ui/foundation/toolkit/LayoutRoot.h"

#include "ui/foundation/toolkit/ColoredBox.h"

namespace tarvon::Layout
{
LayoutRoot::LayoutRoot (juce::Component* host)
{
    // The layout component covers the whole host: clicks on empty places fall through to what lies
    // behind, while its children still receive theirs.
    layoutComponent.setInterceptsMouseClicks (false, true);
    // Attached as not owned, because it is a member here and the tree must not delete it.
    rootSection.attachComponent (&layoutComponent, false);
    rootSection.addChildSection ("contentRoot");
    setHostComponent (host);
}

LayoutRoot::LayoutRoot () : LayoutRoot (nullptr)
{
    createContentRoot ();
}

LayoutRoot::~LayoutRoot ()
{
    setHostComponent (nullptr);
    // Members go in reverse order: the layout component (the root section forgets it when
    // told of its deletion), then the tree with its owned components.
}

void LayoutRoot::setHostComponent (juce::Component* host)
{
    // The weak reference reads null when the host was deleted first, and then there is nothing to
    // detach from.
    if (auto* oldHost = hostComponent.get ())
    {
        const int index = oldHost->getIndexOfChildComponent (&layoutComponent);
        if (index >= 0)
            oldHost->removeChildComponent (index);
        oldHost->removeComponentListener (this);
    }
    hostComponent = host;

    if (host != nullptr)
    {
        layoutComponent.setVisible (true);
        // The index -1 puts the layout component in front of the host's other children. Its bounds
        // are not updated here, so a host that already has its size needs another resize before
        // the tree fits it.
        host->addChildComponent (layoutComponent, -1);
        host->addComponentListener (this);
        layoutComponent.setName (host->getName () + "::LayoutComponent");
    }
}

Section* LayoutRoot::getContentRoot ()
{
    return rootSection.getSection ("contentRoot");
}

Section* LayoutRoot::getContent ()
{
    auto* contentRoot = rootSection.getSection ("contentRoot");
    // The hosting constructor alone does not make "Content"; createContentRoot adds it.
    return contentRoot == nullptr ? nullptr : contentRoot->getSection ("Content");
}

void LayoutRoot::createContentRoot ()
{
    auto* contentRoot = rootSection.getSection ("contentRoot");
    if (contentRoot == nullptr)
        return;

    // Taken out of the list before deletion, so an owned component's deletion never sees a
    // half-removed child.
    for (int i = contentRoot->children.size (); --i >= 0;)
        delete contentRoot->children.removeAndReturn (i);

    contentRoot->widthFromChildren = false;
    contentRoot->heightFromChildren = false;
    contentRoot->addChildSection ("Content");
    // Alpha 0xb2 is 178 of 255, so the black covers about 70 percent and the views behind stay
    // faintly visible.
    setBackground (juce::Colour (0xb2000000));
}

void LayoutRoot::setBackground (juce::Colour colour)
{
    auto* contentRoot = rootSection.getSection ("contentRoot");
    if (contentRoot == nullptr)
        return;

    std::unique_ptr<juce::Component> previous;
    if (auto* attached = contentRoot->getComponent ())
    {
        // The section stops listening and the box leaves its parent before it is deleted, so its
        // deletion cannot call back into the section. A component the section does not own is only
        // detached.
        attached->removeComponentListener (contentRoot);
        if (auto* parent = attached->getParentComponent ())
            parent->removeChildComponent (attached);
        if (contentRoot->ownsComponent)
            previous.reset (attached);
    }
    contentRoot->component = nullptr;
    contentRoot->ownsComponent = false;

    if (colour.getAlpha () != 0)
        contentRoot->attachComponent (new tarvon::ColoredBox (colour), true);
    // The old box is deleted only now, after the section forgot it.
}

void LayoutRoot::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component != hostComponent.get () || !wasResized)
        return;
    // Bounds are relative to the host: one at 40, 30 sized 800 by 600 gives 0, 0, 800, 600.
    layoutComponent.setBounds (0, 0, component.getWidth (), component.getHeight ());
}
} // namespace tarvon::Layout
