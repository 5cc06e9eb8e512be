/*
 * Drives the INTONIX tab view with loop parameters built in memory and a writer that records what
 * is copied to the selected loops. Two directions are covered. A choice in the scale box or a
 * click in the matrix goes through the view's mapping into the parameters and on to the writer,
 * while a parameter change reported to the view updates its mapping and controls without a new
 * write. The bench must fill the parameters before binding, because binding is what loads them
 * into the view.
 */
#include "ui/editor/IntonixTabView.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/editor/EditorMouse.h"
#include "tests/ui/editor/EditorTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <gtest/gtest.h>

namespace
{
using TabMapping = tvnControllableAudio::IntonixMapping;

/** A tab view bound to stand-in loop parameters, inside a recording loop writer. */
struct TabViewBench
{
    // Leaves the view unbound, so that a test can look at the empty state or change the start
    // values first. The view is placed inside the writer before the writer is made its host for
    // multi-selection.
    TabViewBench ()
    {
        auto& intType = *tvnControllableLib::ParameterTypeInt::instance;
        root = sonivo::test::makeParameter (intType, "editLoop.intonix.rootPitch");
        offset = sonivo::test::makeParameter (intType, "editLoop.intonix.pitchOffsetInSemitones");
        enabled = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeBool::instance, "editLoop.intonix.isEnabled");
        root->getValue ()->setAsInt (0);
        offset->getValue ()->setAsInt (0);
        enabled->getValue ()->setAsBool (true);
        // Starts from the identity mapping, in which entry k targets pitch k.
        for (int k = 0; k < 12; ++k)
        {
            auto p = sonivo::test::makeParameter (intType, "editLoop.intonix.mapPoint" + juce::String (k));
            p->getValue ()->setAsInt (k);
            mapPoints.add (p);
        }
        view = std::make_unique<IntonixComponents::IntonixTabView> (getMonoFontSecondary (12.0f));
        writer.addAndMakeVisible (*view);
        view->setMultiSelectionHost (&writer);
    }

    void bind () { view->setLoopParameters (root, offset, enabled, mapPoints); }

    // Fills the entries from 0 upwards and leaves the rest as they were; more than 12 targets
    // would run past the list. The view is not told, so call this before bind.
    void setMapPoints (std::initializer_list<int> targets)
    {
        int k = 0;
        for (int t : targets)
            mapPoints[k++]->getValue ()->setAsInt (t);
    }

    // Reads the view's own mapping, whereas parameterTargets reads the loop parameters. Comparing
    // both shows whether an edit got through to the parameters or stopped in the view.
    std::vector<int> targets () const
    {
        std::vector<int> result;
        for (int k = 0; k < 12; ++k)
            result.push_back (view->getMapping ().getEntry (k).target);
        return result;
    }

    std::vector<int> parameterTargets () const
    {
        std::vector<int> result;
        for (auto& p : mapPoints)
            result.push_back (p->getValue ()->getAsInt ());
        return result;
    }

    // Gives the writer's log for a full copy: twelve "path=value" calls in entry order. The list
    // passed in must hold at least 12 values.
    juce::StringArray expectedWrites (const std::vector<int>& values) const
    {
        juce::StringArray calls;
        for (int k = 0; k < 12; ++k)
            calls.add ("editLoop.intonix.mapPoint" + juce::String (k) + "=" + juce::String (values[(size_t)k]));
        return calls;
    }

    // The result is also the index in the scale box, whose item ids are one higher. An unknown
    // name gives -1.
    int scaleIndex (const juce::String& name) const
    {
        const auto& scales = tvnControllableAudio::getIntonixScales ();
        for (int i = 0; i < scales.size (); ++i)
            if (scales.getReference (i).name == name)
                return i;
        return -1;
    }

    tvnControllableAPI::Parameter::Ptr root, offset, enabled;
    juce::Array<tvnControllableAPI::Parameter::Ptr> mapPoints;
    sonivo::test::RecordingLoopWriter writer;
    // Declared last and so destroyed first, while the writer that hosts it and the parameters it
    // listens to still exist.
    std::unique_ptr<IntonixComponents::IntonixTabView> view;
};
} // namespace

TEST (IntonixTabView, NewViewShowsTheMatrixBothButtonsOffAndCustom)
{
    TabViewBench bench;
    auto& view = *bench.view;
    EXPECT_EQ (view.getName (), "IntonixTabView");
    EXPECT_EQ (view.getTabManager ().currentTabIndex, 0);
    EXPECT_EQ (view.getTabManager ().tabs.size (), 2);
    EXPECT_EQ (view.getTabManager ().tabs[0]->content, &view.getPitchMatrix ());
    EXPECT_FALSE (view.getOnButton ().getToggleState ());
    EXPECT_FALSE (view.getOffButton ().getToggleState ());
    EXPECT_EQ (view.getScaleBox ().getSelectedItemIndex (), -1);
    EXPECT_EQ (view.getScaleBox ().getTextWhenNothingSelected (), "CUSTOM");
    ASSERT_EQ (view.getScaleBox ().getNumItems (), 19);
    EXPECT_EQ (view.getScaleBox ().getItemText (0), "major");
    // Ids run one above the index, because a combo box keeps id 0 for "nothing selected".
    EXPECT_EQ (view.getScaleBox ().getItemId (17), 18);
    EXPECT_EQ (view.getScaleBox ().getItemText (17), "fifth");
}

TEST (IntonixTabView, ChoosingAScaleWritesEveryEntryToTheLoopAndTheSelection)
{
    struct Case
    {
        std::vector<int> start;
        const char* scale;
        std::vector<int> expected;
    };
    // A scale sends each pitch down to the nearest scale note at or below it: with "fifth", 6 goes
    // to 0 although 7 is closer. The pitch number counts, not the old target: in the "major" case
    // entry 4 starts at 3 and ends at 4.
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, "fifth", { 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7 } },
        { { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 }, "major", { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 } },
        { { 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7 }, "one note", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        TabViewBench bench;
        int k = 0;
        for (int t : c.start)
            bench.mapPoints[k++]->getValue ()->setAsInt (t);
        bench.bind ();
        ASSERT_EQ (bench.targets (), c.start);
        const int index = bench.scaleIndex (c.scale);
        ASSERT_GE (index, 0);

        // The synchronous notification makes the writes happen before the checks below, with no
        // message loop needed.
        bench.view->getScaleBox ().setSelectedItemIndex (index, juce::sendNotificationSync);
        EXPECT_EQ (bench.targets (), c.expected) << c.scale;
        EXPECT_EQ (bench.parameterTargets (), c.expected) << c.scale;
        // Entries that keep their value are written too, such as entry 0, which is 0 before and
        // after.
        EXPECT_EQ (bench.writer.calls, bench.expectedWrites (c.expected)) << c.scale;
        EXPECT_EQ (bench.view->getScaleBox ().getSelectedItemIndex (), index) << c.scale;
    }
}

TEST (IntonixTabView, ChoosingTheShownScaleAgainCopiesTheMappingUnchanged)
{
    TabViewBench bench;
    const std::vector<int> major { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 };
    int k = 0;
    for (int t : major)
        bench.mapPoints[k++]->getValue ()->setAsInt (t);
    bench.bind ();
    auto& box = bench.view->getScaleBox ();
    // Binding alone selects "major", because the loaded mapping matches it. Selecting the same
    // item through the normal setter would be no change and would notify nobody, hence the direct
    // call to the pop-up's completion below.
    ASSERT_EQ (box.getSelectedItemIndex (), bench.scaleIndex ("major"));

    // The pop-up's completion with the selected item: the listeners hear it asynchronously.
    box.popupFinished (box.getSelectedId ());
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (bench.targets (), major);
    EXPECT_EQ (bench.writer.calls, bench.expectedWrites (major));

    // A dismissed pop-up does nothing; another item is chosen asynchronously.
    bench.writer.calls.clear ();
    box.popupFinished (0);
    sonivo::test::pumpMessagesFor (30);
    EXPECT_TRUE (bench.writer.calls.isEmpty ());
    // The completion takes an item id, so the index is raised by one.
    box.popupFinished (bench.scaleIndex ("fifth") + 1);
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (bench.targets (), (std::vector<int> { 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7 }));
    EXPECT_EQ (bench.writer.calls.size (), 12);
}

TEST (IntonixTabView, MatrixEditsAreStoredAndCopiedParameterChangesOnlyMirrored)
{
    TabViewBench bench;
    bench.setMapPoints ({ 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 });
    bench.bind ();
    ASSERT_EQ (bench.view->getScaleBox ().getSelectedItemIndex (), 0);

    // An edit in the matrix that matches no scale: stored, copied, "CUSTOM".
    auto* cell = bench.view->getPitchMatrix ().getCell (1, 1);
    const juce::Point<float> at (1.0f, 1.0f);
    cell->mouseDown (sonivo::test::editorMouseAt (*cell, at, at));
    cell->mouseUp (sonivo::test::editorMouseAt (*cell, at, at));
    EXPECT_EQ (bench.mapPoints[1]->getValue ()->getAsInt (), 1);
    EXPECT_EQ (bench.writer.calls, juce::StringArray ("editLoop.intonix.mapPoint1=1"));
    EXPECT_EQ (bench.view->getScaleBox ().getSelectedItemIndex (), -1);

    // A change of a mapping parameter from elsewhere reaches the mapping, not the selection.
    bench.writer.calls.clear ();
    bench.mapPoints[1]->getValue ()->setAsInt (0);
    bench.view->parameterChanged (bench.mapPoints[1]);
    EXPECT_EQ (bench.view->getMapping ().getEntry (1).target, 0);
    EXPECT_TRUE (bench.writer.calls.isEmpty ());
    // The scale box does follow: with entry 1 back at 0 the mapping matches "major" again. What
    // stays untouched is the set of selected loops, as the empty log shows.
    EXPECT_EQ (bench.view->getScaleBox ().getSelectedItemIndex (), 0);

    // A parameter outside the bound list is ignored.
    auto stray = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeInt::instance, "editLoop.intonix.mapPoint3");
    stray->getValue ()->setAsInt (8);
    bench.view->parameterChanged (stray);
    EXPECT_EQ (bench.view->getMapping ().getEntry (3).target, 2);
}

TEST (IntonixTabView, CorrectionSwitchedOffElsewhereDisablesTheBoxes)
{
    TabViewBench bench;
    bench.bind ();
    auto& view = *bench.view;
    // Goes off, on and off again, so that the boxes are also seen to recover from the disabled
    // state.
    for (bool on : { false, true, false })
    {
        bench.enabled->getValue ()->setAsBool (on);
        view.parameterChanged (bench.enabled);
        for (auto* box : { &view.getRootPitchBox (), &view.getScaleBox (), &view.getTransposeBox () })
            EXPECT_EQ (box->isEnabled (), on);
        if (! on)
        {
            EXPECT_TRUE (view.getOffButton ().getToggleState ());
        }
    }
}

TEST (IntonixTabView, RootAndOffsetSetTheMatrixLabels)
{
    struct Case
    {
        int root, offset;
        int matrixRoot, transposed;
    };
    // The transposed root is root plus offset, wrapped into 0 to 11: 11 - 12 = -1 becomes 11, and
    // 2 + 7 gives 9. The root wraps as well, so 12 is shown as 0.
    const Case cases[] = {
        { 11, -12, 11, 11 }, { 0, -12, 0, 0 }, { 2, 7, 2, 9 }, { 9, 0, 9, 9 }, { 12, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        TabViewBench bench;
        bench.bind ();
        bench.root->getValue ()->setAsInt (c.root);
        bench.offset->getValue ()->setAsInt (c.offset);
        bench.view->parameterChanged (bench.offset);
        EXPECT_EQ (bench.view->getPitchMatrix ().getRootPitch (), c.matrixRoot) << c.root << " " << c.offset;
        EXPECT_EQ (bench.view->getPitchMatrix ().getTransposedRoot (), c.transposed) << c.root << " " << c.offset;
    }
}

TEST (IntonixTabView, TabButtonsScaleWithTheHeight)
{
    struct Case
    {
        int width, height, button;
    };
    // The width is the same in both cases, so the growth from 18 to 21 can only come from the
    // height.
    const Case cases[] = { { 300, 500, 18 }, { 300, 600, 21 } };
    for (const auto& c : cases)
    {
        TabViewBench bench;
        bench.writer.setSize (c.width, c.height);
        bench.view->setSize (c.width, c.height);
        for (auto* tab : bench.view->getTabManager ().tabs)
        {
            EXPECT_EQ (tab->button->getWidth (), c.button) << c.height;
            EXPECT_EQ (tab->button->getHeight (), c.button) << c.height;
        }
        EXPECT_EQ (bench.view->getPitchMatrix ().getWidth (), c.width);
    }
}

TEST (IntonixTabView, LeavesEveryParameterListWhenDestroyed)
{
    TabViewBench bench;
    bench.bind ();
    // Makes sure there were listeners to begin with; otherwise the checks after the reset would
    // pass without proving anything.
    EXPECT_TRUE (bench.root->hasListeners ());
    EXPECT_TRUE (bench.mapPoints[11]->hasListeners ());
    // The bench still holds the parameters here. A listener left in one of them would point to a
    // destroyed view and be called on the next change.
    bench.view.reset ();
    for (auto* p : { bench.root.get (), bench.offset.get (), bench.enabled.get () })
        EXPECT_FALSE (p->hasListeners ()) << p->getName ();
    for (auto& p : bench.mapPoints)
        EXPECT_FALSE (p->hasListeners ()) << p->getName ();
}
