/*
 * Builds small Section trees and checks path lookup, component attachment, layout and the rules
 * for adding sections. Path tests start from PathTree, while most component tests start from
 * AttachedTree, whose root section has a host component attached. Components attached further down
 * become children of that host, so their parent and child index show the result. Layout is started
 * by calling setBounds on the root, after which the tests read the bounds of sections and
 * components.
 */
#include "ui/foundation/layout/Section.h"
#include "tests/support/StderrCapture.h"
#include "ui/foundation/layout/BasicArranger.h"

#include <gtest/gtest.h>

#include <vector>

using sonivo::test::StderrCapture;
using tarvon::Layout::BasicArranger;
using tarvon::Layout::Section;
using tarvon::Layout::Visibility;

namespace
{
/** S { A, A { B }, P { A { B2 }, Title }, Q { Title, X { Y } }, "" }. */
struct PathTree
{
    // The order of the calls matters: the cases reach P as children[2] and Q as children[3]. Of
    // the two sections named A only the second has a B, so a lookup of "A/B" shows whether the
    // search goes back after the first A fails.
    PathTree ()
    {
        firstA = root.addChildSection ("A");
        secondA = root.addChildSection ("A");
        secondA->addChildSection ("B");
        auto* p = root.addChildSection ("P");
        p->addChildSection ("A")->addChildSection ("B2");
        deepTitle = p->addChildSection ("Title");
        auto* q = root.addChildSection ("Q");
        q->addChildSection ("Title");
        y = q->addChildSection ("X")->addChildSection ("Y");
        unnamed = root.addChildSection ({});
    }

    Section root{"S"};
    Section* firstA = nullptr;
    Section* secondA = nullptr;
    Section* deepTitle = nullptr;
    Section* y = nullptr;
    Section* unnamed = nullptr;
};

TEST (SectionPaths, LookupsFollowTheFirstMatchAndTheStarRules)
{
    PathTree tree;
    Section* const notFound = nullptr;

    struct Case
    {
        const char* path;
        Section* from;
        Section* expected;
    };
    // Each case gives a path, the section it starts from and the exact section expected. For
    // "../.." from Y, the first step climbs to X and the second to Q, which is children[3] of the
    // root.
    const std::vector<Case> cases{
        {"", &tree.root, &tree.root},
        {"///", &tree.root, &tree.root},
        {"A", &tree.root, tree.firstA},
        {"/A/", &tree.root, tree.firstA},
        {"A/B", &tree.root, notFound},   // the first A decides and has no B
        {"*/A/B", &tree.root, notFound}, // the same with the star
        {"A//B", &tree.root, notFound},
        {"*/A/B2", &tree.root, notFound}, // the A at the top level decides before P is searched
        {"P/A/B2", &tree.root, tree.root.children[2]->children[0]->children[0]},
        {"*/Title", &tree.root, tree.deepTitle}, // depth first, child order
        {"*/X/Y", &tree.root, tree.y},
        {"*/S", &tree.root, &tree.root}, // the starting section's own name
        {"*/Y", tree.y, tree.y},
        {"A/../P/Title", &tree.root, tree.deepTitle},
        {"..", &tree.root, notFound},
        {"../..", tree.y, tree.root.children[3]},
        {"*", &tree.root, tree.unnamed}, // a lone star names the empty name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Compares pointers, not names, because A and Title occur more than once in the tree.
        EXPECT_EQ (c.from->findSection (c.path), c.expected);
    }
}

TEST (SectionPaths, StarSearchGoesOnInLaterSubtreesWhenAnEarlierMatchFails)
{
    // P holds an A without B; the second child A holds B.
    Section root ("S");
    // A search that gave up at the A inside P would return null here. The expected result is the B
    // below the root's own A.
    root.addChildSection ("P")->addChildSection ("A");
    auto* b = root.addChildSection ("A")->addChildSection ("B");

    EXPECT_EQ (root.findSection ("*/A/B"), b);
}

TEST (SectionPaths, FailedLookupsPrintTheirExactMessage)
{
    PathTree tree;
    // Has to exist before the failing lookups, since it collects what they write to stderr.
    StderrCapture capture;

    EXPECT_EQ (tree.y->getSection ("Missing/Thing"), nullptr);
    EXPECT_EQ (tree.root.getSection (".."), nullptr);
    // findSection returns null without a message, so this lookup must add nothing to the captured
    // text.
    EXPECT_EQ (tree.root.findSection ("Silent"), nullptr);

    // The starting point is given as a path below the root, without the root's own name S. A
    // lookup that starts at the root has no "starting from" part.
    EXPECT_EQ (
        capture.text (),
        "tarvon::Layout::Section: path 'Missing/Thing' could not be found, starting from 'Q/X/Y'!\n"
        "tarvon::Layout::Section: path '..' could not be found!\n");
}

//==============================================================================
/** A root section whose component is a host-like container, as a layout root sets it up. */
struct AttachedTree
{
    AttachedTree ()
    {
        host.setBounds (0, 0, 200, 100);
        // Passing false leaves the ownership of host with this struct, where it is a plain member.
        root.attachComponent (&host, false);
    }

    // The child index is the drawing order: a lower index is painted earlier and so lies behind.
    int indexOf (juce::Component& c) const { return host.getIndexOfChildComponent (&c); }

    // Declared before root and so destroyed after it: the section tree still has a live host while
    // it is taken down.
    juce::Component host;
    Section root{"root"};
};

TEST (SectionComponents, BackgroundOfAnOuterSectionStaysBehindInnerWidgetsInEitherAttachOrder)
{
    for (const bool backgroundFirst : {true, false})
    {
        SCOPED_TRACE (backgroundFirst ? "background first" : "widgets first");
        AttachedTree tree;
        auto* outer = tree.root.addChildSection ("outer");
        auto* inner = outer->addChildSection ("inner");
        auto* deeper = inner->addChildSection ("deeper");
        // The three components are attached with true, so their sections own them and the test
        // deletes none of them.
        auto* background = new juce::Component ("background");
        auto* widget = new juce::Component ("widget");
        auto* deepWidget = new juce::Component ("deep");

        if (backgroundFirst)
            outer->attachComponent (background, true);
        // The deepest widget is attached before the one of its parent section, so the later one
        // has to be inserted behind a component that is already there.
        deeper->attachComponent (deepWidget, true);
        inner->attachComponent (widget, true);
        if (!backgroundFirst)
            outer->attachComponent (background, true);

        // Checked first because the index of a component that is not a child of host would be -1,
        // which would make the order checks below meaningless.
        ASSERT_EQ (background->getParentComponent (), &tree.host);
        ASSERT_EQ (deepWidget->getParentComponent (), &tree.host);
        EXPECT_LT (tree.indexOf (*background), tree.indexOf (*widget));
        EXPECT_LT (tree.indexOf (*widget), tree.indexOf (*deepWidget));
    }
}

TEST (SectionComponents, AResizeOfTheAttachedComponentLaysOutAgainButAMoveDoesNot)
{
    AttachedTree tree;
    auto* section = tree.root.addChildSection ("panel");
    section->margin = juce::BorderSize<int> (2);
    section->componentInsets = juce::BorderSize<int> (3);
    auto* child = section->addChildSection ("child");
    juce::Component panel;
    section->attachComponent (&panel, false);
    tree.root.setBounds ({0, 0, 200, 100});
    // Margin 2 and insets 3 take 5 pixels from each side: 200 x 100 becomes 190 x 90 at (5, 5).
    ASSERT_EQ (panel.getBounds (), juce::Rectangle<int> (5, 5, 190, 90));

    int layouts = 0;
    // Added after the first layout, so the counter sees only what the move and the resize cause.
    section->addResizeCallback ([&layouts] (Section&) { ++layouts; });

    panel.setTopLeftPosition (15, 25);
    EXPECT_EQ (layouts, 0);
    EXPECT_EQ (section->bounds, juce::Rectangle<int> (0, 0, 200, 100));

    panel.setBounds (15, 25, 100, 50);
    EXPECT_GT (layouts, 0);
    // The section is worked out backwards from the panel: 5 pixels more on each side turn (15, 25,
    // 100, 50) into (10, 20, 110, 60). The child then gets this area less the margin of 2, without
    // the insets.
    EXPECT_EQ (section->bounds, juce::Rectangle<int> (10, 20, 110, 60));
    EXPECT_EQ (child->bounds, juce::Rectangle<int> (12, 22, 106, 56));
    EXPECT_EQ (panel.getBounds (), juce::Rectangle<int> (15, 25, 100, 50));
}

TEST (SectionComponents, ResizeCallbacksRunInTheOrderAddedAlsoWhenCollapsed)
{
    Section root ("root");
    auto* section = root.addChildSection ("s");
    std::vector<int> calls;
    for (int id : {1, 2, 3})
        section->addResizeCallback ([&calls, id] (Section&) { calls.push_back (id); });

    root.setBounds ({0, 0, 50, 50});
    EXPECT_EQ (calls, (std::vector<int>{1, 2, 3}));

    calls.clear ();
    section->setVisibility (Visibility::collapsed);
    // A width of 0 centred in the new width of 60 starts at x = 30, which is the place expected
    // below.
    root.setBounds ({0, 0, 60, 60});
    EXPECT_EQ (calls, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ (section->bounds, juce::Rectangle<int> (30, 0, 0, 0)); // its centred place, no size
}

TEST (SectionComponents, CollapsingHidesAtOnceAndMovesOnlyAtTheNextLayout)
{
    AttachedTree tree;
    auto* first = tree.root.addChildSection ("first");
    auto* second = tree.root.addChildSection ("second");
    juce::Component a, b;
    first->attachComponent (&a, false);
    second->attachComponent (&b, false);
    tree.root.setBounds ({0, 0, 200, 100});
    // The two sections share the height of 100 equally, so the second starts at y = 50.
    ASSERT_EQ (b.getBounds (), juce::Rectangle<int> (0, 50, 200, 50));

    first->setVisibility (Visibility::collapsed);
    EXPECT_FALSE (a.isVisible ());
    EXPECT_EQ (b.getBounds (), juce::Rectangle<int> (0, 50, 200, 50));

    // The bounds are the same as before, so this also shows that setBounds lays out again when the
    // rectangle has not changed.
    tree.root.setBounds ({0, 0, 200, 100});
    EXPECT_EQ (b.getBounds (), juce::Rectangle<int> (0, 0, 200, 100));

    first->setVisibility (Visibility::hidden);
    tree.root.setBounds ({0, 0, 200, 100});
    EXPECT_FALSE (a.isVisible ());
    EXPECT_EQ (b.getBounds (), juce::Rectangle<int> (0, 50, 200, 50)); // hidden keeps its space
}

TEST (SectionComponents, OwnershipDecidesWhatIsDeleted)
{
    juce::Component member;
    // A SafePointer turns null when its component is deleted, so the test can watch the deletion
    // without owning the component.
    juce::Component::SafePointer<juce::Component> owned (new juce::Component ());
    juce::Component::SafePointer<juce::Component> replaced (new juce::Component ());
    {
        // The inner block ends the life of the tree, so that the checks after it see what its
        // destruction deleted and what it left alone.
        AttachedTree tree;
        auto* s = tree.root.addChildSection ("s");
        s->attachComponent (replaced, true);
        s->attachComponent (owned, true);
        EXPECT_EQ (replaced.getComponent (), nullptr); // an owned component goes when replaced

        auto* t = tree.root.addChildSection ("t");
        t->attachComponent (&member, false);
        EXPECT_EQ (tree.root.findSectionForComponent (&member), t);
        EXPECT_EQ (member.getParentComponent (), &tree.host);
    }
    EXPECT_EQ (owned.getComponent (), nullptr);
    // The component attached with false outlives the tree and has only lost its parent.
    EXPECT_EQ (member.getParentComponent (), nullptr);
}

TEST (SectionComponents, AComponentDeletedByItsOwnerIsForgotten)
{
    AttachedTree tree;
    auto* s = tree.root.addChildSection ("s");
    auto* widget = new juce::Component ();
    s->attachComponent (widget, true);
    // Deletes the widget behind the section's back. The section must drop both its pointer and its
    // ownership flag, or it would delete the widget a second time at its own end.
    delete widget;

    EXPECT_EQ (s->getComponent (), nullptr);
    EXPECT_FALSE (s->ownsComponent);
    tree.root.setBounds ({0, 0, 10, 10}); // nothing left to touch
}

//==============================================================================
TEST (SectionTree, AddSectionRefusesCyclesAndSectionsThatAlreadyHaveAParent)
{
    Section root ("root");
    auto* a = root.addChildSection ("a");
    auto* b = a->addChildSection ("b");
    Section other ("other");

    // a is the parent of b, so adding it below b would close a loop. Each refusal returns null
    // and, as the checks at the end show, leaves parents and child lists as they were.
    EXPECT_EQ (b->addSection (a), nullptr);
    EXPECT_EQ (b->addSection (b), nullptr);
    EXPECT_EQ (root.addSection (nullptr), nullptr);
    // b belongs to a: adding it elsewhere would leave it in two child lists.
    EXPECT_EQ (other.addSection (b), nullptr);
    EXPECT_TRUE (other.children.isEmpty ());
    EXPECT_EQ (b->parent, a);
    EXPECT_EQ (a->children.size (), 1);
    EXPECT_TRUE (b->children.isEmpty ());
}

TEST (SectionTree, ANewChildOfALaidOutSectionIsLaidOutAtOnce)
{
    Section root ("root");
    root.arranger =
        std::make_unique<BasicArranger> (BasicArranger::horizontal, BasicArranger::SpacerSize{}, 0);
    root.addChildSection ("first");
    root.addChildSection ("not yet");
    // Before the root has had its first layout, adding a child gives that child no bounds.
    EXPECT_TRUE (root.children[0]->bounds.isEmpty ());

    root.setBounds ({0, 0, 100, 10});
    auto* third = root.addChildSection ("third");
    // A third of 100 is 33.3, so the third child starts at 66.7, rounded to 67, and gets the
    // remaining 33 pixels.
    EXPECT_EQ (third->bounds, juce::Rectangle<int> (67, 0, 33, 10));
}

TEST (SectionTree, ASubtreeAddedLaterMovesItsComponentsToTheRoot)
{
    AttachedTree tree;
    auto* detached = new Section ("detached");
    juce::Component widget;
    // With no host above it, the section only keeps the widget. Joining the tree below gives the
    // widget its parent, although it sits one level deeper than the added section.
    detached->addChildSection ("inner")->attachComponent (&widget, false);
    EXPECT_EQ (widget.getParentComponent (), nullptr);

    tree.root.addSection (detached);
    EXPECT_EQ (widget.getParentComponent (), &tree.host);
}
} // namespace
