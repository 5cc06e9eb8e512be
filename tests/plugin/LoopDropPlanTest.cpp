/*
 * Checks LoopDrops::planDrop, which turns a description of a drop into a list of actions without
 * touching an engine or a view. Each test fills a DropInput, takes the returned plan and compares
 * its transaction name, its actions in order and its flags. The order of actions is part of the
 * result, because a later copy may read a loop that an earlier one would have overwritten. Browser
 * samples, userbanks, userbank samples and dragged loops are covered in turn.
 */
#include "ui/player/LoopDrops.h"

#include <gtest/gtest.h>

using LoopDrops::DropInput;
using LoopDrops::PlannedAction;
using Kind = LoopDrops::PlannedAction::Kind;

namespace
{
// Fills only the three fields every browser drop needs; the rest keep their defaults, so tests add
// slices, userbank data or selections themselves.
DropInput sampleDrop (const char* description, int target, int mode)
{
    DropInput in;
    in.description = description;
    in.targetLoop = target;
    in.mappingMode = mode;
    return in;
}

// Keeps the plan's order and any repeats, so a comparison also checks the sequence.
std::vector<int> targetsOf (const LoopDrops::DropPlan& plan)
{
    std::vector<int> targets;
    for (const auto& a : plan.actions)
        targets.push_back (a.target);
    return targets;
}

// Both ends are included.
std::vector<int> rangeOf (int from, int to)
{
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
        r.push_back (i);
    return r;
}
} // namespace

TEST (LoopDropPlan, BrowserDropsSpreadByTheMappingMode)
{
    struct Case
    {
        const char* description;
        int target, mode, editedSlices;
        std::vector<int> targets;
        const char* name;
        Kind followUp;
        int firstFollowUpAmount;
    };
    // Names give the count the drop asked for, targets what fits. Mode 1 on loop 5 asks for 25
    // loops, -7 to 17, and gets 0 to 17; its first amount is 0 - 5 = -5. Mode 3 starts at 0 - 36 =
    // -36. In mode 0 the third URL would land on 72 and is dropped. The last row has no userbank
    // loops set, so it plans nothing although its name counts one URL.
    const Case cases[] = {
        {"sonivo:a|sonivo:b|sonivo:c", 70, 0, 4, {70, 71}, "Load 3 Samples from Browser", Kind::none, 0},
        {"sonivo:a|sonivo:b", 5, 1, 4, rangeOf (0, 17), "Load 25 Samples from Browser", Kind::chromaticMap, -5},
        {"sonivo:a", 20, 3, 4, rangeOf (0, 71), "Load 72 Samples from Browser", Kind::samplerMap, -36},
        {"sonivo:a", 8, 2, 3, {8, 9, 10}, "Load 3 Samples from Browser", Kind::sliceMap, 0},
        {"sonivo:a", 8, 2, 0, {}, "Load 0 Samples from Browser", Kind::none, 0},
        {"usersample:x", 8, 0, 0, {}, "Load 1 loops from userbank", Kind::none, 0}};
    for (const auto& c : cases)
    {
        auto in = sampleDrop (c.description, c.target, c.mode);
        in.editedLoopSlices = c.editedSlices;
        const auto plan = LoopDrops::planDrop (in);
        SCOPED_TRACE (juce::String (c.description) + " mode " + juce::String (c.mode));
        EXPECT_EQ (plan.transactionName, c.name);
        EXPECT_EQ (targetsOf (plan), c.targets);
        // Calling front on an empty vector is undefined, and the rows without targets have nothing
        // more to check.
        if (plan.actions.empty ())
            continue;
        EXPECT_EQ (plan.actions.front ().kind, Kind::loadSample);
        EXPECT_EQ (plan.actions.front ().followUp, c.followUp);
        EXPECT_EQ (plan.actions.front ().followUpAmount, c.firstFollowUpAmount);
        EXPECT_TRUE (plan.clearSelection && plan.resetMappingMode && plan.watchInstanceLimit);
    }

    // Mode 1 on loop 5: offsets -5 .. +12, every load of the first URL, the chromatic follow-up
    // referring to the drop's loop.
    const auto chromatic = LoopDrops::planDrop (sampleDrop ("sonivo:a|sonivo:b", 5, 1));
    // The first target is loop 0, so index and target are the same here and the amount is the
    // index minus 5.
    for (size_t i = 0; i < chromatic.actions.size (); ++i)
    {
        EXPECT_EQ (chromatic.actions[i].followUpAmount, (int) i - 5);
        EXPECT_EQ (chromatic.actions[i].url, "sonivo:a");
    }
    // Mode 3: loop 36 plays the sample untransposed.
    const auto sampler = LoopDrops::planDrop (sampleDrop ("sonivo:a", 20, 3));
    EXPECT_EQ (sampler.actions[36].target, 36);
    EXPECT_EQ (sampler.actions[36].followUpAmount, 0);
    // Standard mode keeps every URL in order.
    const auto standard = LoopDrops::planDrop (sampleDrop ("sonivo:a|sonivo:b|sonivo:c", 70, 0));
    EXPECT_EQ (standard.actions[1].url, "sonivo:b");
    EXPECT_EQ (standard.actions[1].followUp, Kind::none);
}

TEST (LoopDropPlan, UserbankDropsNameTheUserbank)
{
    // The name is what follows the last slash. Without a slash the whole description is used,
    // prefix included.
    const std::pair<const char*, const char*> cases[] = {{"userbank:lib/banks/Night Set", "Load Userbank 'Night Set'"},
                                                         {"userbank:solo", "Load Userbank 'userbank:solo'"}};
    for (const auto& [description, name] : cases)
    {
        const auto plan = LoopDrops::planDrop (sampleDrop (description, 30, 1));
        EXPECT_EQ (plan.transactionName, name);
        ASSERT_EQ (plan.actions.size (), 1u);
        EXPECT_EQ (plan.actions[0].kind, Kind::loadUserbank);
        EXPECT_EQ (plan.actions[0].url, description);
        // The drop was planned in mode 1 on loop 30, yet it gives one single load and leaves the
        // mapping mode alone.
        EXPECT_FALSE (plan.resetMappingMode);
    }
    // The prefix is matched with its case, so "Sonivo:" is as unknown as "file:".
    EXPECT_TRUE (LoopDrops::planDrop (sampleDrop ("Sonivo:a", 3, 0)).transactionName.isEmpty ());
    EXPECT_TRUE (LoopDrops::planDrop (sampleDrop ("file:a", 3, 0)).actions.empty ());
}

TEST (LoopDropPlan, UserbankSamplesTakeOnlyTheirLoopsParametersRenamed)
{
    // The samples pair up with userbankLoops by position: a takes loop 4 to loop 10, b takes loop
    // 9 to loop 11. Mode 1 is passed too, but the targets do not spread.
    auto in = sampleDrop ("usersample:a|usersample:b", 10, 1);
    in.userbankLoops = {4, 9};
    // Holds near misses on purpose: loop40 begins with the text "loop4", the master gain belongs
    // to no loop, and two sections have a different prefix or none. None of these may reach a
    // target's state.
    in.userbankState = R"(<state>
        <c prefix="engine"><p name="loop4.gain">0.5</p><p name="loop9.gain">0.7</p>
           <p name="loop40.gain">0.1</p><p name="master.gainDb">-3</p></c>
        <c prefix="other"><p name="loop4.gain">9</p></c>
        <c><p name="loop4.gain">8</p></c>
        <c prefix="engine"><p name="loop9.pitch">2</p></c></state>)";
    const auto plan = LoopDrops::planDrop (in);
    EXPECT_EQ (plan.transactionName, "Load 2 loops from userbank");
    ASSERT_EQ (targetsOf (plan), (std::vector<int>{10, 11}));
    // Flattens a state to one line: each section as tag and prefix, followed by its parameters as
    // name=value.
    const auto names = [] (const PlannedAction& a) {
        juce::StringArray result;
        for (auto* c : a.state->getChildIterator ())
        {
            result.add (c->getTagName () + ":" + c->getStringAttribute ("prefix"));
            for (auto* p : c->getChildIterator ())
                result.add (p->getStringAttribute ("name") + "=" + p->getAllSubText ());
        }
        return result.joinIntoString (" ");
    };
    EXPECT_EQ (plan.actions[0].state->getTagName (), "state");
    // The second engine section has nothing for loop 4, yet it is kept as an empty section.
    EXPECT_EQ (names (plan.actions[0]), "c:engine loop10.gain=0.5 c:engine");
    EXPECT_EQ (names (plan.actions[1]), "c:engine loop11.gain=0.7 c:engine loop11.pitch=2");

    // Near the last loop the drop stops there.
    in.targetLoop = 71;
    EXPECT_EQ (targetsOf (LoopDrops::planDrop (in)), std::vector<int>{71});

    // An empty or malformed stored state gives states without sections, never a crash.
    for (const char* broken : {"", "<state><c prefix=\"engine\"><p name=", "not xml at all"})
    {
        // Back to 10, because at 71 only one of the two samples would be planned.
        in.targetLoop = 10;
        in.userbankState = broken;
        const auto brokenPlan = LoopDrops::planDrop (in);
        ASSERT_EQ (brokenPlan.actions.size (), 2u) << broken;
        for (const auto& a : brokenPlan.actions)
            EXPECT_EQ (a.state->getNumChildElements (), 0) << broken;
    }
}

TEST (LoopDropPlan, CopyAndMoveGiveEveryTargetItsSourceAsItWasBeforeTheDrop)
{
    struct Case
    {
        bool alt, shift;
        int source, target;
        juce::Array<int> selection;
        const char* name;
        std::vector<std::tuple<Kind, int, int>> actions; // kind, target, source
        juce::Array<int> selectAfter;
    };
    // The selection is taken in ascending order and packed from the target on, so gaps close: {2,
    // 0} dropped on 2 puts loop 0 on 2 and loop 2 on 3, not on 4. In the row with target 70, the
    // range would end at 72, which has no key name, hence the open dash. The last two rows plan
    // nothing: no modifier held, and a loop dropped on itself.
    const Case cases[] = {
        // 0 -> 2 and 2 -> 3: old loop 2 must reach 3 before 2 is overwritten.
        {true, false, 0, 2, {2, 0}, "Copy 2 loops  to D1-D#1",
         {{Kind::copyLoop, 3, 2}, {Kind::copyLoop, 2, 0}}, {2, 3}},
        // The move empties loop 0 but never loop 2, which is a target.
        {false, true, 0, 2, {0, 2}, "Move 2 loops  to D1-D#1",
         {{Kind::copyLoop, 3, 2}, {Kind::moveLoop, 2, 0}}, {2, 3}},
        // Moving down: 3 -> 2 first reads 3, then 4 -> 3.
        {false, true, 3, 2, {3, 4}, "Move 2 loops  to D1-D#1",
         {{Kind::copyLoop, 2, 3}, {Kind::moveLoop, 3, 4}}, {2, 3}},
        {true, false, 5, 7, {5}, "Copy loop from F1 to G1", {{Kind::copyLoop, 7, 5}}, {7}},
        {false, true, 5, 7, {5}, "Move loop from F1 to G1", {{Kind::moveLoop, 7, 5}}, {7}},
        // Targets past the last loop are skipped; the name still counts the selection.
        {true, false, 1, 70, {1, 2, 3}, "Copy 3 loops  to A#6-", {{Kind::copyLoop, 70, 1}, {Kind::copyLoop, 71, 2}}, {70, 71}},
        {false, false, 0, 2, {0}, "", {}, {}},
        {true, false, 4, 4, {4}, "", {}, {}}};
    for (const auto& c : cases)
    {
        DropInput in;
        in.description = "Loop " + juce::String (c.source);
        in.sourceLoop = c.source;
        in.targetLoop = c.target;
        in.selection = c.selection;
        in.altDown = c.alt;
        in.shiftDown = c.shift;
        const auto plan = LoopDrops::planDrop (in);
        SCOPED_TRACE (c.name);
        EXPECT_EQ (plan.transactionName, c.name);
        std::vector<std::tuple<Kind, int, int>> got;
        // Stored as target before source, the order used in the table.
        for (const auto& a : plan.actions)
            got.emplace_back (a.kind, a.target, a.source);
        EXPECT_EQ (got, c.actions);
        EXPECT_EQ (plan.selectAfter, c.selectAfter);
    }
}

TEST (LoopDropPlan, MappedLoopDragsCopyTheDraggedLoopThenMapIt)
{
    DropInput in;
    in.description = "Loop 14";
    in.sourceLoop = 14;
    in.targetLoop = 10;
    in.mappingMode = 1;
    auto plan = LoopDrops::planDrop (in);
    EXPECT_EQ (plan.transactionName, "Chromatic Map from D2 to A#1");
    // Each of the 23 targets gets two actions, a copy and then its mapping.
    ASSERT_EQ (plan.actions.size (), 2u * 23u); // 10 - 12 .. 10 + 12 within the loops: 0 .. 22
    EXPECT_TRUE (plan.resetMappingMode);
    // Every copy reads loop 14 before loop 14 itself is mapped, which comes last.
    EXPECT_EQ (plan.actions[0].kind, Kind::copyLoop);
    EXPECT_EQ (plan.actions[1].kind, Kind::chromaticMap);
    // The amount is the distance from the drop's target, loop 10, not from the dragged loop 14.
    EXPECT_EQ (plan.actions[1].amount, plan.actions[1].target - 10);
    EXPECT_EQ (plan.actions[plan.actions.size () - 1].target, 14);
    // 14 - 10 = 4: the source keeps the amount of its place in the range although it is handled
    // out of turn.
    EXPECT_EQ (plan.actions[plan.actions.size () - 1].amount, 4);

    in.mappingMode = 2;
    // Four snap entries bound three slices, so the amounts run 0, 1, 2.
    in.sourceSnapEntries = 4;
    plan = LoopDrops::planDrop (in);
    EXPECT_EQ (plan.transactionName, "Slice-Map from D2 to A#1");
    std::vector<int> slices;
    // Skips the copies that go with the mappings, leaving just the slice numbers in plan order.
    for (const auto& a : plan.actions)
        if (a.kind == Kind::sliceMap)
            slices.push_back (a.amount);
    EXPECT_EQ (slices, (std::vector<int>{0, 1, 2}));

    in.mappingMode = 3;
    // Unlike a browser sample in mode 3, which fills all 72 loops, a dragged loop fills only from
    // the target to the last loop: 65 to 71, seven pairs of actions.
    in.targetLoop = 65;
    plan = LoopDrops::planDrop (in);
    EXPECT_EQ (plan.transactionName, "Chromatic Map from D2 to F6");
    EXPECT_EQ (plan.actions.size (), 2u * 7u); // 65 .. 71
}
