/*
 * Checks the engine's parameters as a host sees them, each found by a dotted path such as
 * "loop3.edit". The tests pin the order and names of the whole list, the link between
 * "editLoopIndex", the per-loop "edit" flags and the "editLoop." parameters, and which names reach
 * the saved XML. Each test builds its own fixture, so no parameter value carries over from one to
 * the next. Values are read back straight after a write, but change reports arrive only while
 * messages are pumped, so tests that count reports must pump first.
 */
#include "controllable/toolbox/XmlStateSerializer.h"
#include "tests/engine/EngineCoreTestSupport.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
/** Counts the change reports a parameter delivers on the message thread. */
struct ReportCounter : tvnControllableAPI::ParameterChangeListener
{
    explicit ReportCounter (tvnControllableAPI::Parameter* p) : parameter (p)
    {
        parameter->addListener (this, false);
    }
    ~ReportCounter () override { parameter->removeListener (this, false); }
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override
    {
        ++reports;
    }
    // A counted reference, not a raw pointer: a counter may outlive the engine, and its destructor
    // still needs the parameter to remove itself as listener.
    tvnControllableAPI::Parameter::Ptr parameter;
    int reports = 0;
};
} // namespace

TEST (EnginePaths, ListOrderAndASecondRequestGivesTheSameList)
{
    EngineFixture f;
    auto& list = f.engine->getControllable ()->getParameters ();
    juce::StringArray names;
    for (auto* p : list)
        names.add (p->getName ());

    EXPECT_EQ (names[0], "editLoopIndex");
    EXPECT_EQ (names[1], "triggerSwitch");
    const auto& masterParams = f.engine->getMasterChain ()->getControllable ()->getParameters ();
    const auto& loopParams = f.engine->getLoop (0)->getControllable ()->getParameters ();
    // Runs through the whole list from the third name on, after the two checked above. StringArray
    // gives an empty string for an index past its end, so a list that is too short fails a
    // comparison instead of reading out of bounds.
    int k = 2;
    for (auto* p : masterParams)
        ASSERT_EQ (names[k++], "master." + p->getName ());
    for (auto* p : f.engine->getPrelistenChain ()->getControllable ()->getParameters ())
        ASSERT_EQ (names[k++], "prelisten." + p->getName ());
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
    {
        for (auto* p : f.engine->getLoop (i)->getControllable ()->getParameters ())
            ASSERT_EQ (names[k++], "loop" + juce::String (i) + "." + p->getName ());
        // Each loop adds one name more than its own parameter list holds: the "edit" flag belongs
        // to the engine's list and follows the loop's last parameter.
        ASSERT_EQ (names[k++], "loop" + juce::String (i) + ".edit");
    }
    // Loop 0 supplies the expected names, as the "editLoop." group repeats one loop's parameters
    // in the same order.
    for (auto* p : loopParams)
        ASSERT_EQ (names[k++], "editLoop." + p->getName ());
    // Every name has been compared by now, so a surplus entry at the end of the list would show up
    // here.
    EXPECT_EQ (k, names.size ());
    EXPECT_FALSE (names.contains ("prelisten.gain"));
    for (const char* expected :
         {"prelisten.syncToMaster", "prelisten.sampleUrl", "prelisten.stretchFactor",
          "prelisten.intonix.isEnabled", "prelisten.sourceLooping", "master.masterBpm", "master.outputBpm", "master.triggerPlayMode", "master.durmixProcMode",
          "master.gain", "master.maxBlockSize", "master.triggerSyncSnapMode", "loop71.trigger", "loop12.gain.fine",
          "editLoop.trigger"})
        EXPECT_TRUE (names.contains (expected)) << expected;

    // Size and first entry are taken before the second request. Both requests return the same
    // object, so reading them from it afterwards would compare the list with itself and miss
    // entries added twice.
    const int size = list.size ();
    const auto first = list.getFirst ();
    auto& again = f.engine->getControllable ()->getParameters ();
    EXPECT_EQ (&again, &list);
    EXPECT_EQ (again.size (), size);
    EXPECT_EQ (again.getFirst (), first);
    EXPECT_EQ (f.param ("master.triggerSyncSnapMode")->getValue ()->getAsInt (), 4);
    EXPECT_EQ (f.param ("master.durmixProcMode")->getValue ()->toString (), "Pro V3");
    EXPECT_EQ (f.param ("master.maxBlockSize")->getValue ()->getAsInt (), 128);
}

TEST (EnginePaths, EditIndexRangeAndChoices)
{
    EngineFixture f;
    auto* index = f.param ("editLoopIndex");
    EXPECT_EQ (index->getMinimum ()->getAsInt (), 0);
    EXPECT_EQ (index->getMaximum ()->getAsInt (), 71);
    // Choices run from 0 to 71, which makes 72, and a choice's position equals its value.
    EXPECT_EQ (index->getChoices ()->size (), 72);
    EXPECT_EQ (index->getChoices ()->getItem (71)->getAsInt (), 71);
    EXPECT_TRUE (f.param ("triggerSwitch")->getValue ()->getAsBool ());
}

TEST (EnginePaths, EditFlagsFollowAndSetTheEditLoop)
{
    EngineFixture f;
    auto* index = f.param ("editLoopIndex");
    index->getValue ()->setAsInt (3);
    EXPECT_TRUE (f.param ("loop3.edit")->getValue ()->getAsBool ());
    EXPECT_FALSE (f.param ("loop7.edit")->getValue ()->getAsBool ());

    // Held by pointer because each counter registers its own address as listener, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<ReportCounter>> counters;
    for (int i = 0; i < SonivoEngine::numLoops; ++i)
        counters.push_back (
            std::make_unique<ReportCounter> (f.param ("loop" + juce::String (i) + ".edit")));

    f.param ("loop7.edit")->getValue ()->setAsBool (true);
    EXPECT_EQ (index->getValue ()->getAsInt (), 7);
    EXPECT_TRUE (f.param ("loop7.edit")->getValue ()->getAsBool ());
    EXPECT_FALSE (f.param ("loop3.edit")->getValue ()->getAsBool ());
    // Waits for a report from every flag, not just those of loops 3 and 7: loop 0's flag stays
    // false throughout and must report too.
    EXPECT_TRUE (pumpMessagesUntil (
        [&]
        {
            for (auto& c : counters)
                if (c->reports == 0)
                    return false;
            return true;
        }));

    // False is refused: some loop is always being edited.
    f.param ("loop7.edit")->getValue ()->setAsBool (false);
    EXPECT_EQ (index->getValue ()->getAsInt (), 7);
    EXPECT_TRUE (f.param ("loop7.edit")->getValue ()->getAsBool ());
}

TEST (EnginePaths, EditLoopParametersFollowTheEditLoop)
{
    EngineFixture f;
    // Two different values show which loop "editLoop." reads: 0.5 means loop 0, the edit loop at
    // the start, and 0.25 means loop 9.
    f.param ("loop0.gain.fine")->getValue ()->setAsDouble (0.5);
    f.param ("loop9.gain.fine")->getValue ()->setAsDouble (0.25);
    auto* editGain = f.param ("editLoop.gain.fine");
    ASSERT_NE (editGain, nullptr);
    EXPECT_DOUBLE_EQ (editGain->getValue ()->getAsDouble (), 0.5);

    ReportCounter gainReports (editGain);
    // Nothing here writes a trigger, so a report from this one can only come from the change of
    // edit loop.
    ReportCounter triggerReports (f.param ("editLoop.trigger"));
    f.param ("editLoopIndex")->getValue ()->setAsInt (9);
    EXPECT_TRUE (
        pumpMessagesUntil ([&] { return gainReports.reports > 0 && triggerReports.reports > 0; }));
    EXPECT_DOUBLE_EQ (editGain->getValue ()->getAsDouble (), 0.25);

    editGain->getValue ()->setAsDouble (0.75);
    EXPECT_DOUBLE_EQ (f.param ("loop9.gain.fine")->getValue ()->getAsDouble (), 0.75);
    EXPECT_DOUBLE_EQ (f.param ("loop0.gain.fine")->getValue ()->getAsDouble (), 0.5);
}

TEST (EnginePaths, EditLoopParametersHeldPastTheEngineHaveNoTargetAndAQueuedChangeIsHarmless)
{
    // A host may close the player while a change of the edit loop is still queued, and views
    // or bindings may hold the "editLoop." parameters a little longer than the engine.
    tvnControllableAPI::Parameter::Ptr editGain, editIndex;
    // Declared outside the block so that the counter is still listening when the engine is
    // destroyed.
    std::unique_ptr<ReportCounter> reports;
    {
        EngineFixture f;
        editGain = f.param ("editLoop.gain.fine");
        editIndex = f.param ("editLoopIndex");
        ASSERT_NE (editGain, nullptr);
        ASSERT_NE (editIndex, nullptr);
        reports = std::make_unique<ReportCounter> (editGain.get ());
        // No messages are pumped between this write and the end of the block, which leaves the
        // change queued when the engine goes.
        editIndex->getValue ()->setAsInt (5);
    }
    pumpMessagesFor (100); // delivers the queued change after the engine has gone
    editIndex->getValue ()->setAsInt (7);
    pumpMessagesFor (100);
    // Covers both the change queued before the engine went and the write of 7 after it.
    EXPECT_EQ (reports->reports, 0);
    ASSERT_NE (editGain->getValue (), nullptr);
    EXPECT_DOUBLE_EQ (editGain->getValue ()->getAsDouble (), 0.0);
    EXPECT_EQ (editGain->getValue ()->setAsDouble (0.5), 0); // writes reach nothing
    reports.reset ();
}

TEST (EnginePaths, SavedStateHoldsOnlyTheSavedNames)
{
    EngineFixture f;
    const auto xml = tvnControllableToolbox::saveControllableToXml (f.engine->getControllable ());
    juce::StringArray saved;
    for (auto* c : xml.getChildIterator ())
        for (auto* p : c->getChildIterator ())
            saved.add (p->getStringAttribute ("name"));

    for (const char* name :
         {"triggerSwitch", "master.masterBpm", "master.outputBpm", "master.renderTrigger"})
        EXPECT_TRUE (saved.contains (name)) << name;
    EXPECT_FALSE (saved.contains ("editLoopIndex"));
    EXPECT_FALSE (saved.contains ("master.triggerPlayMode"));
    EXPECT_FALSE (saved.contains ("master.triggerSyncSnapMode"));
    // Checks by prefix and suffix, so the rule holds for all 72 flags and the whole "editLoop."
    // group without listing them.
    for (const auto& name : saved)
    {
        EXPECT_FALSE (name.startsWith ("editLoop.")) << name;
        EXPECT_FALSE (name.endsWith (".edit")) << name;
    }
    ASSERT_NE (f.engine->getDefaultLoopState (), nullptr);
}

TEST (EngineKeyNames, NamesAreFilledOncePerProcess)
{
    // Two engines in one process: if each appended its names, the array would hold 144 instead of
    // 72.
    EngineFixture first;
    EngineFixture second;
    EXPECT_EQ (SonivoEngine::keyNames.size (), 72);
    // Twelve names per octave, starting at C1: 71 is 5 * 12 + 11, the last note of the sixth
    // octave, hence B6. The indices 72 and -1 lie just outside either end.
    const std::pair<int, const char*> cases[] = {{0, "C1"},  {1, "C#1"}, {12, "C2"},
                                                 {71, "B6"}, {72, ""},   {-1, ""}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ (SonivoEngine::getKeyName (index), name) << index;
}
