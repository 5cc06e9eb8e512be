/*
 * Tests the bar with the tempo, key, scale and alias controls that act on prelistening. The checks
 * compare three places that must agree: the bar's controls, the parameters of the prelisten chain,
 * and the chain or the columns that react to them. Twelve map point parameters hold, for each
 * chroma, the note it is moved to, and the scale box both writes them and is set from them. Tests
 * that depend on the state at connection set the parameters first and call show afterwards, since
 * SetUp does not open the browser.
 */
#include "engine/core/SonivoPrelistenChain.h"
#include "library/items/SoundbankSample.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserSyncArea.h"

#include <gtest/gtest.h>

#include <vector>

namespace browserTest
{
namespace
{
class SyncAreaTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        // Set here so that it is in place before any test calls show.
        useScreenAreas = true;
        importBanks ();
    }

    void show ()
    {
        showBrowser (1001, 600);
        sonivo::test::pumpMessagesFor (50); // the scale selector's asynchronous change
    }

    BrowserSyncArea& area () { return screen->getSyncArea (); }

    tvnControllableAPI::Parameter& chainParameter (const juce::String& name)
    {
        auto* parameter = host.getPrelistenControllable ()->findParameter (name);
        // An ASSERT cannot be used in a function that returns a value. GoogleTest reports the
        // exception as a failure of the running test.
        if (parameter == nullptr)
            throw std::runtime_error ("no prelisten parameter " + name.toStdString ());
        return *parameter;
    }

    std::vector<int> mapPoints ()
    {
        std::vector<int> points;
        for (int m = 0; m < 12; ++m)
            points.push_back (chainParameter ("intonix.mapPoint" + juce::String (m)).getValue ()->getAsInt ());
        return points;
    }

    // Needs twelve entries, as the loop reads indices 0 to 11 without checking the size.
    void setMapPoints (const std::vector<int>& points)
    {
        for (int m = 0; m < 12; ++m)
            chainParameter ("intonix.mapPoint" + juce::String (m)).getValue ()->setAsInt (points[(size_t)m]);
    }

    void chooseScale (const juce::String& name)
    {
        auto& box = area ().getScaleCombo ();
        for (int i = 0; i < box.getNumItems (); ++i)
            if (box.getItemText (i) == name)
            {
                // The synchronous notification runs the box's listeners before this returns, so
                // callers can read the map points right away.
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        throw std::runtime_error ("no scale " + name.toStdString ());
    }
};

TEST_F (SyncAreaTest, ChoosingAScaleWritesEachChromaDownToTheNearestScaleNote)
{
    show ();
    // Each chroma goes down to the nearest note of the scale and stays if it is one. Major has 0,
    // 2, 4, 5, 7, 9 and 11, so 1 becomes 0, 3 becomes 2 and 10 becomes 9. "one note" has just 0,
    // which takes all twelve.
    const struct
    {
        const char* scale;
        std::vector<int> points;
    } cases[] = {
        {"major", {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11}},
        {"minor", {0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10}},
        {"one note", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        chooseScale (c.scale);
        EXPECT_EQ (mapPoints (), c.points);
    }
}

TEST_F (SyncAreaTest, ConnectSelectsTheScaleWhoseNotesTheMapPointsFormElseNone)
{
    // The scale is recognised by the set of notes that occur as targets: 0 and 7 alone make
    // "fifth". The third case maps every chroma to itself, a set of twelve notes that fits no
    // entry, so the box stays empty.
    const struct
    {
        const char* name;
        std::vector<int> points;
        const char* selected; ///< empty: nothing selected
    } cases[] = {
        {"minor", {0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10}, "minor"},
        {"fifth", {0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7}, "fifth"},
        {"no row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written before show, because the bar picks its scale when it connects.
        setMapPoints (c.points);
        show ();
        EXPECT_EQ (area ().getScaleCombo ().getText (), juce::String (c.selected));
        EXPECT_EQ (mapPoints (), c.points) << "connecting keeps the chain's map points";
        // Takes the browser down so that the next case connects a new bar to the changed map
        // points.
        screen.reset ();
        window.reset ();
    }
}

TEST_F (SyncAreaTest, BeforeConnectAScaleChangesOnlyTheAreasMapping)
{
    // With every chroma mapped to itself, a write of the major scale to the chain would show, for
    // instance as 1 turning into 0.
    setMapPoints ({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    BrowserSyncArea unconnected;
    unconnected.getScaleCombo ().setSelectedItemIndex (0, juce::sendNotificationSync); // major

    // Chroma 1 is not in the major scale and moves down to 0, while 11 belongs to it and stays.
    EXPECT_EQ (unconnected.getMapping ().getEntry (1).target, 0);
    EXPECT_EQ (unconnected.getMapping ().getEntry (11).target, 11);
    EXPECT_EQ (mapPoints (), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F (SyncAreaTest, EachTempoClickTogglesSyncToMasterAndAsksForASync)
{
    show ();
    auto* chain = instance->engine->getPrelistenChain ();
    auto& syncToMaster = chainParameter ("syncToMaster");
    const bool before = syncToMaster.getValue ()->getAsBool ();
    // The first click inverts the setting and the second restores it, so the test works from
    // either starting value.
    for (int click = 1; click <= 2; ++click)
    {
        SCOPED_TRACE (click);
        chain->applyPendingSync (120.0, 0.0); // as the audio thread would: clears the request
        ASSERT_FALSE (chain->isSyncPending ());
        area ().getTempoButton ().triggerClick ();
        // triggerClick only posts the click, which takes effect once messages run.
        sonivo::test::pumpMessagesFor (20);
        const bool expected = click == 1 ? !before : before;
        EXPECT_EQ (syncToMaster.getValue ()->getAsBool (), expected);
        EXPECT_EQ (area ().getTempoButton ().getToggleState (), expected);
        EXPECT_TRUE (chain->isSyncPending ());
    }
}

TEST_F (SyncAreaTest, KeyAndScaleFollowTheIntonixSwitchWhileItsButtonStaysEnabled)
{
    show ();
    auto& enable = chainParameter ("enableIntonixOnPreListening");
    // Starting and ending with off covers the change in both directions, whatever the switch was
    // before.
    for (bool on : {false, true, false})
    {
        SCOPED_TRACE (on);
        enable.getValue ()->setAsBool (on);
        sonivo::test::pumpMessagesFor (20);
        EXPECT_EQ (area ().getKeyCombo ().isEnabled (), on);
        EXPECT_EQ (area ().getScaleCombo ().isEnabled (), on);
        EXPECT_TRUE (area ().getIntonixButton ().isEnabled ());
        EXPECT_EQ (area ().getIntonixButton ().getToggleState (), on);
    }

    // The loop left the switch off, so this click has to turn it on.
    area ().getIntonixButton ().triggerClick ();
    sonivo::test::pumpMessagesFor (20);
    EXPECT_TRUE (enable.getValue ()->getAsBool ()) << "the button is bound to the switch";
    EXPECT_TRUE (area ().getScaleCombo ().isEnabled ());
}

TEST_F (SyncAreaTest, TheAliasButtonSwitchesTheColumnsToAliasNames)
{
    show ();
    openFolder ("Kit");
    auto* alias = root->findParameter ("ShowAliasNamesOnOff");
    ASSERT_NE (alias, nullptr);
    auto sample = model (3).getItemForRow (0);
    auto* soundbankSample = dynamic_cast<SoundbankSample*> (sample.get ());
    ASSERT_NE (soundbankSample, nullptr);
    // If alias and shown name were equal, the last check would pass even without the switch.
    ASSERT_NE (soundbankSample->getAliasName (), model (3).getRowText (*sample));

    area ().getAliasButton ().triggerClick ();
    sonivo::test::pumpMessagesFor (20);

    EXPECT_TRUE (alias->getValue ()->getAsBool ());
    EXPECT_EQ (model (3).getRowText (*sample), soundbankSample->getAliasName ());
}

TEST_F (SyncAreaTest, TheBarsControlsSitInTheirSections)
{
    // The table holds functions instead of pointers, since the bar is created after it.
    const struct
    {
        const char* path;
        std::function<juce::Component*(BrowserSyncArea&)> component;
    } cases[] = {
        {"*/Tempo/Content/Button", [] (BrowserSyncArea& a) { return &a.getTempoButton (); }},
        {"*/Intonix/Content/Button", [] (BrowserSyncArea& a) { return &a.getIntonixButton (); }},
        {"*/Intonix/Content/Key", [] (BrowserSyncArea& a) { return &a.getKeyCombo (); }},
        {"*/Intonix/Content/Scale", [] (BrowserSyncArea& a) { return &a.getScaleCombo (); }},
        {"*/ShowNameAlias/Content", [] (BrowserSyncArea& a) { return &a.getAliasButton (); }},
    };
    // The bar is neither connected nor shown here: its sections and the scale list exist from
    // construction on.
    BrowserSyncArea bar;
    bar.setBounds (0, 0, 1000, 30);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* section = bar.findSection (c.path);
        ASSERT_NE (section, nullptr);
        EXPECT_EQ (section->getComponent (), c.component (bar));
        EXPECT_TRUE (bar.isParentOf (c.component (bar)));
    }
    EXPECT_EQ (bar.getScaleCombo ().getNumItems (), 19);
    // Item ids are the index plus one, as a JUCE combo box reserves 0 for "nothing selected".
    EXPECT_EQ (bar.getScaleCombo ().getItemId (18), 19);
    EXPECT_EQ (bar.getScaleCombo ().getItemText (18), "one note");
}
} // namespace
} // namespace browserTest
