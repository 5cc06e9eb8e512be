/*
 * Checks how a LayoutRoot ties a tree of sections to a host component. The root puts a layout
 * component of its own into the host, and a resize of the host sets that component's bounds and
 * lays out the sections from rootSection down. A root constructed with a host has a content root
 * but no content layer until createContentRoot is called, while one constructed without a host has
 * both. The remaining tests cover changing, deleting and detaching the host, the background box,
 * and who deletes attached components.
 */
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "tests/support/StderrCapture.h"
#include "ui/foundation/toolkit/ColoredBox.h"

#include <gtest/gtest.h>

using tarvon::ColoredBox;
using tarvon::Layout::LayoutRoot;
using tarvon::Layout::Section;

namespace
{
/** Counts the layouts of a section through its resize callbacks. */
struct LayoutCounter
{
    // The callback keeps a pointer to this counter, so the counter must stay at its address and be
    // alive whenever the section is laid out.
    explicit LayoutCounter (Section& section)
    {
        section.addResizeCallback ([this] (Section& s) { ++count, last = s.bounds; });
    }
    int count = 0;
    juce::Rectangle<int> last;
};

// Looks at direct children only; a box nested deeper isn't counted.
int countBoxes (juce::Component& parent)
{
    int boxes = 0;
    for (auto* child : parent.getChildren ())
        boxes += dynamic_cast<ColoredBox*> (child) != nullptr ? 1 : 0;
    return boxes;
}
} // namespace

TEST (LayoutRoot, AResizeOfTheHostLaysTheTreeOutAndAPureMoveDoesNot)
{
    juce::Component host ("Editor");
    host.setBounds (0, 0, 400, 300);
    LayoutRoot root (&host);
    // Added once the root is built, so a layout during construction doesn't count.
    LayoutCounter counter (root.rootSection);

    host.setSize (500, 300);
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (counter.last, juce::Rectangle<int> (0, 0, 500, 300));
    EXPECT_EQ (root.getContentRoot ()->bounds, juce::Rectangle<int> (0, 0, 500, 300));

    // JUCE reports moves and resizes through the same listener callback, so a move has to be told
    // apart from a resize to avoid a needless layout.
    host.setTopLeftPosition (30, 40);
    EXPECT_EQ (counter.count, 1);
}

TEST (LayoutRoot, TheLayoutComponentIsNamedAfterItsHostAndFollowsOnlyTheCurrentHost)
{
    juce::Component editor ("Editor"), unnamed;
    LayoutRoot root (&editor);
    EXPECT_EQ (root.layoutComponent.getName (), "Editor::LayoutComponent");
    EXPECT_EQ (root.layoutComponent.getParentComponent (), &editor);

    root.setHostComponent (&unnamed);
    EXPECT_EQ (root.layoutComponent.getName (), "::LayoutComponent");
    EXPECT_EQ (editor.getIndexOfChildComponent (&root.layoutComponent), -1);
    EXPECT_EQ (root.layoutComponent.getParentComponent (), &unnamed);

    editor.setSize (100, 100); // the old host no longer drives the layout
    // The new host has no size yet, so a width of 100 here would mean that the old host is still
    // being followed.
    EXPECT_EQ (root.layoutComponent.getWidth (), 0);
    unnamed.setSize (120, 80);
    EXPECT_EQ (root.layoutComponent.getBounds (), juce::Rectangle<int> (0, 0, 120, 80));
}

TEST (LayoutRoot, ClicksPassThroughTheLayoutComponentToTheHostButReachAttachedComponents)
{
    juce::Component host;
    LayoutRoot root (&host);
    juce::Component attached;
    // False leaves ownership with the caller, which is needed here because the component lives on
    // the stack.
    root.getContentRoot ()->attachComponent (&attached, false);
    root.getContentRoot ()->widthFromChildren = root.getContentRoot ()->heightFromChildren = false;
    host.setSize (200, 100);
    // JUCE components start hidden and getComponentAt finds only visible ones, so without this the
    // search would return null.
    host.setVisible (true);
    // Set by hand after the resize, so that a layout during the resize can't replace these bounds.
    attached.setBounds (0, 0, 50, 50);

    // The point (150, 80) is inside the 200 by 100 layout component but outside the 50 by 50
    // attached one.
    EXPECT_EQ (host.getComponentAt (150, 80), &host);
    EXPECT_EQ (host.getComponentAt (10, 10), &attached);
}

TEST (LayoutRoot, CreatingTheContentRootTwiceLeavesOneContentAndOneBackground)
{
    juce::Component host;
    LayoutRoot root (&host);
    root.createContentRoot ();
    auto* content = root.getContent ();
    ASSERT_NE (content, nullptr);
    // A SafePointer turns null when its component is deleted, which lets the test watch a
    // component that it has handed over.
    juce::Component::SafePointer<juce::Component> owned (new juce::Component ());
    content->addChildSection ("Inner")->attachComponent (owned.getComponent (), true);

    root.createContentRoot ();
    auto* contentRoot = root.getContentRoot ();
    ASSERT_EQ (contentRoot->children.size (), 1);
    EXPECT_EQ (contentRoot->children[0]->name, "Content");
    EXPECT_TRUE (contentRoot->children[0]->children.isEmpty ());
    // Replacing the content removed the Inner section, and with it the component attached with
    // ownership set to true.
    EXPECT_EQ (owned.getComponent (), nullptr);
    EXPECT_FALSE (contentRoot->widthFromChildren);
    EXPECT_FALSE (contentRoot->heightFromChildren);
    EXPECT_EQ (countBoxes (root.layoutComponent), 1);
    auto* box = dynamic_cast<ColoredBox*> (contentRoot->getComponent ());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->findColour (ColoredBox::colourId), juce::Colour (0xb2000000));
}

TEST (LayoutRoot, ABackgroundOfAlphaZeroLeavesNoBoxAndAnyOtherExactlyOneBehindTheContent)
{
    LayoutRoot root; // unhosted, content layer built
    juce::Component host;
    root.setHostComponent (&host);
    juce::Component content;
    root.getContent ()->attachComponent (&content, false);

    // The colour is full red but its alpha is 0, so alpha alone decides whether there is a box.
    root.setBackground (juce::Colour (0x00ff0000));
    EXPECT_EQ (root.getContentRoot ()->getComponent (), nullptr);
    EXPECT_EQ (countBoxes (root.layoutComponent), 0);

    root.setBackground (juce::Colour (0x80ff0000));
    root.setBackground (juce::Colour (0x8000ff00));
    EXPECT_EQ (countBoxes (root.layoutComponent), 1);
    auto* box = root.getContentRoot ()->getComponent ();
    ASSERT_NE (box, nullptr);
    // JUCE paints children in index order, so the lower index lies behind.
    EXPECT_LT (root.layoutComponent.getIndexOfChildComponent (box),
               root.layoutComponent.getIndexOfChildComponent (&content));
}

TEST (LayoutRoot, GetContentWithoutAContentLayerPrintsThePathMessage)
{
    juce::Component host;
    LayoutRoot root (&host);
    // The capture has to start before getContent, which prints the message while it searches.
    sonivo::test::StderrCapture capture;
    EXPECT_EQ (root.getContent (), nullptr);
    EXPECT_NE (capture.text ().find ("tarvon::Layout::Section: path 'Content' could not be found, "
                                     "starting from 'contentRoot'!"),
               std::string::npos)
        << capture.text ();
}

TEST (LayoutRoot, AHostDeletedFirstIsSkippedOnDetach)
{
    auto host = std::make_unique<juce::Component> ();
    LayoutRoot root (host.get ());
    host.reset ();
    EXPECT_EQ (root.hostComponent.get (), nullptr);
    // The old host is already gone, so detaching must not reach into it; getting past this call is
    // the check.
    root.setHostComponent (nullptr);
}
