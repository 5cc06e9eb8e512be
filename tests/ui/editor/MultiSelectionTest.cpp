#include "tests/ui/editor/WavelensTestSupport.h"

#include <mutex>

using namespace sonivo::test;

namespace
{
/** Records, in order, which loop's parameter changed, through one direct listener on each
    loop's own parameter. */
class WriteRecorder
{
public:
    WriteRecorder (SonivoEngine& engineToWatch, std::initializer_list<int> loops,
                   std::initializer_list<const char*> names)
    {
        for (auto loop : loops)
            for (auto* name : names)
                if (auto* p = engineToWatch.getLoop (loop)->getControllable ()->findParameter (name))
                    watchers.add (new Watcher (*this, p, juce::String (loop) + ":" + name));
    }
    juce::StringArray take ()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto out = events;
        events.clear ();
        return out;
    }

private:
    struct Watcher : public tvnControllableAPI::ParameterChangeListener
    {
        Watcher (WriteRecorder& ownerToUse, tvnControllableAPI::Parameter* p, const juce::String& l)
            : owner (ownerToUse), parameter (p), label (l)
        {
            parameter->addListener (this, true);
        }
        ~Watcher () override { parameter->removeListener (this, true); }
        void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override
        {
            const std::lock_guard<std::mutex> lock (owner.mutex);
            owner.events.add (label);
        }
        WriteRecorder& owner;
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> parameter;
        juce::String label;
    };
    std::mutex mutex;
    juce::StringArray events;
    juce::OwnedArray<Watcher> watchers; // last: removed before the events they write to
};

class MultiSelection : public WavelensFixture
{
protected:
    tvnControllableAPI::Parameter* editLoopParameter (const juce::String& name)
    {
        return engine->getControllable ()->findParameter ("editLoop." + name);
    }
};

TEST_F (MultiSelection, AWriteReachesTheEditedLoopFirstThenTheOthersInSelectionOrder)
{
    struct Case
    {
        std::initializer_list<int> selection;
        int edited;
        juce::StringArray expected;
    };
    const Case cases[] = {
        {{2, 5, 7}, 5, {"5:gain.xyMode", "2:gain.xyMode", "7:gain.xyMode"}},
        {{5}, 5, {"5:gain.xyMode"}},
        {{7, 2}, 2, {"2:gain.xyMode", "7:gain.xyMode"}},
    };
    double value = 0.3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.joinIntoString (" "));
        selectLoops (c.selection, c.edited);
        WriteRecorder recorder (*engine, {2, 5, 7}, {"gain.xyMode"});
        value += 0.1;
        editor->setLoopParameterValue (editLoopParameter ("gain.xyMode"), value);
        EXPECT_EQ (recorder.take (), c.expected);
        for (auto loop : c.selection)
            EXPECT_NEAR (number (loop, "gain.xyMode"), value, 1.0e-9) << loop;
    }
}

TEST_F (MultiSelection, BooleansAndChoicesReachEverySelectedLoop)
{
    selectLoops ({2, 5, 7}, 5);
    WriteRecorder recorder (*engine, {2, 5, 7}, {"outputBus", "globalReverse"});
    editor->setLoopParameterValue (editLoopParameter ("globalReverse"), true);
    // The loops hear of the writes on the message thread, in the order they were made.
    pumpMessagesFor (50);
    EXPECT_EQ (recorder.take (),
               juce::StringArray ({"5:globalReverse", "2:globalReverse", "7:globalReverse"}));
    for (auto loop : {2, 5, 7})
        EXPECT_TRUE (flag (loop, "globalReverse")) << loop;
    EXPECT_FALSE (flag (3, "globalReverse"));

    // Each loop takes entry 1 of its own choices: loop 7's list is made to differ there.
    auto* choices7 = param (7, "outputBus")->getChoices ();
    ASSERT_NE (choices7, nullptr);
    ASSERT_GT (choices7->size (), 2);
    const auto shared = param (5, "outputBus")->getChoices ()->getItem (1)->toString ();
    choices7->getItem (1)->assign (*choices7->getItem (2));
    const auto own = choices7->getItem (1)->toString ();
    ASSERT_NE (own, shared);
    recorder.take ();
    editor->setLoopParameterChoiceIndex (editLoopParameter ("outputBus"), 1);
    EXPECT_EQ (recorder.take (), juce::StringArray ({"5:outputBus", "2:outputBus", "7:outputBus"}));
    EXPECT_EQ (text (5, "outputBus"), shared);
    EXPECT_EQ (text (2, "outputBus"), shared);
    EXPECT_EQ (text (7, "outputBus"), own);
}

TEST_F (MultiSelection, TargetsAreTheSameParameterOfEachOtherLoopByPath)
{
    selectLoops ({3, 5}, 5);
    auto* source = editLoopParameter ("filterQ.xyMode");
    ASSERT_NE (source, nullptr);
    int calls = 0;
    editor->forEachMultiSelectionParameter (source, [&] (tvnControllableAPI::Parameter* target) {
        ++calls;
        EXPECT_NE (target, source);
        target->getValue ()->setAsDouble (0.77);
    });
    EXPECT_EQ (calls, 1);
    EXPECT_NEAR (number (3, "filterQ.xyMode"), 0.77, 1.0e-9);
    EXPECT_NE (number (5, "filterQ.xyMode"), 0.77); // the edited loop is never a target

    // Only the leading "editLoop." is replaced: a path of another namespace resolves to nothing.
    auto* master = engine->getControllable ()->findParameter ("master.gainDb");
    ASSERT_NE (master, nullptr);
    calls = 0;
    editor->forEachMultiSelectionParameter (master, [&] (tvnControllableAPI::Parameter*) { ++calls; });
    EXPECT_EQ (calls, 0);
}

TEST_F (MultiSelection, ACopyTakesTheValueListWhenItHasEntriesElseTheValue)
{
    selectLoops ({2, 5, 7}, 5);
    // A list parameter with entries: the list is copied.
    setSnapGrid (5, 3);
    editor->copyToMultiSelectionParameters (editLoopParameter ("loopSnapTimes"));
    for (auto loop : {2, 7})
    {
        auto* list = param (loop, "loopSnapTimes")->getValueList ();
        ASSERT_EQ (list->size (), 4) << loop;
        EXPECT_NEAR (list->getItem (1)->getAsDouble (), 1.0 / 3.0, 1.0e-12) << loop;
    }
    // A scalar parameter: the value is copied.
    set (5, "gain.xyMode", 0.61);
    editor->copyToMultiSelectionParameters (editLoopParameter ("gain.xyMode"));
    EXPECT_NEAR (number (2, "gain.xyMode"), 0.61, 1.0e-9);
    EXPECT_NEAR (number (7, "gain.xyMode"), 0.61, 1.0e-9);
}

TEST_F (MultiSelection, ResetAllRestoresTheRangeOnEverySelectedLoopThenMarksItAdjusting)
{
    selectLoops ({2, 5, 7}, 5);
    for (auto loop : {2, 5, 7, 9})
        setNextRange (loop, 0.3, 0.4);
    for (auto loop : {2, 5, 7, 9})
        set (loop, "adjusting", 0.0);
    WriteRecorder recorder (*engine, {2, 5, 7, 9}, {"nextBeginLoop", "nextLoopLength", "adjusting"});
    editor->resetAllParameters ();
    for (auto loop : {2, 5, 7})
    {
        SCOPED_TRACE (loop);
        EXPECT_DOUBLE_EQ (number (loop, "nextBeginLoop"), 0.0);
        EXPECT_DOUBLE_EQ (number (loop, "nextLoopLength"), 1.0);
        EXPECT_TRUE (flag (loop, "adjusting"));
    }
    EXPECT_FALSE (flag (9, "adjusting"));

    // The edited loop's range first, then the begin and then the length of the others, and
    // only then the adjusting flags, each in selection order. The loops hear of the writes on
    // the message thread; whatever follows them is the engine clearing the flags when done.
    pumpMessagesFor (50);
    auto heard = recorder.take ();
    ASSERT_GE (heard.size (), 9) << heard.joinIntoString (", ");
    heard.removeRange (9, heard.size () - 9);
    EXPECT_EQ (heard, juce::StringArray ({"5:nextBeginLoop", "5:nextLoopLength", "2:nextBeginLoop",
                                          "7:nextBeginLoop", "2:nextLoopLength", "7:nextLoopLength",
                                          "5:adjusting", "2:adjusting", "7:adjusting"}))
        << heard.joinIntoString (", ");
    // An unselected loop keeps its range.
    EXPECT_DOUBLE_EQ (number (9, "nextBeginLoop"), 0.3);
    EXPECT_DOUBLE_EQ (number (9, "nextLoopLength"), 0.4);
}
} // namespace
