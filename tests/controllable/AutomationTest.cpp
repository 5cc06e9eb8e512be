/*
 * Checks how parameter values travel to and from the 0..1 values a plugin host uses. The first
 * tests call the normalisers directly with worked numbers; the later ones create an automation
 * handle on a parameter, find the matching host parameter in a test processor, and write from
 * either side. Writes are also made from a second thread, as a host's audio thread would, to check
 * allocations, locking, refusals and the route reports take to listeners. Ranges and defaults are
 * set before a handle is created, and a handle has to be released before its parameter and
 * processor go.
 */
#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/AutomationNormalizers.h"
#include "controllable/lib/BasicAutomationHandle2.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/controllable/TestAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"
#include "tests/support/MutexWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <thread>

using namespace tvnControllableLib;
using sonivo::test::makeParameter;
using sonivo::test::RecordingListener;
using sonivo::test::TestAudioProcessor;

namespace
{
// One row serves both directions: forward picks which of value and normalised is read, and the
// rows leave the other at 0.
struct NormaliserCase
{
    const char* what;
    double value;       // normalise input, or
    float normalised;   // denormalise input
    bool forward;       // true: normalise (value) == expected; false: denormalise (normalised) == expected
    double expected;
    double tolerance;
};

// Hands the same lo and hi to each row. Both results are compared as doubles, so a tolerance of
// 0.0 demands an exact answer.
void checkCases (const tvnControllableAPI::AutomationNormalizer& normaliser, double lo, double hi,
                 std::initializer_list<NormaliserCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double result = c.forward ? (double) normaliser.normalise (c.value, lo, hi)
                                        : normaliser.denormalise (c.normalised, lo, hi);
        EXPECT_NEAR (result, c.expected, c.tolerance);
    }
}

/** A pan-like parameter of the type (-1 to 1, at 0.5) with its host parameter "pan". */
juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> makeHostedPan (TestAudioProcessor& processor,
                                                                              tvnControllableAPI::ParameterType& type)
{
    // On this range 0.5 sits at (0.5 + 1) / 2 = 0.75 for the host, away from the centre and both
    // ends, so a value wrongly moved to one of those shows up.
    auto pan = makeParameter (type, "pan");
    pan->getMinimum()->setAsDouble (-1.0);
    pan->getMaximum()->setAsDouble (1.0);
    pan->getValue()->setAsDouble (0.5);
    pan->createAutomationHandle (&processor, "pan", nullptr);
    return pan;
}

/** Releases the handle (which holds its parameter) at the end of a test. */
struct HandleRelease
{
    // Declare it after the processor and the parameter: locals are destroyed in reverse order, so
    // the handle is released while both still exist, also when an ASSERT leaves the test early.
    tvnControllableAPI::Parameter& parameter;
    ~HandleRelease() { parameter.releaseAutomationHandle(); }
};
} // namespace

TEST (AutomationNormalizer, LinearWithCentreSnap)
{
    // The range is 20 wide, so 5 gives 15 / 20 = 0.75 and 20 gives 30 / 20 = 1.5. On the way back
    // 0.52 lies within 0.05 of the middle and becomes exactly 0, while 0.56 is 0.06 away and gives
    // -10 + 0.56 * 20 = 1.2. The small tolerance there covers 0.56 not being exact as a float.
    checkCases (LinearAutomationNormalizer (0.05f), -10.0, 10.0,
                { { "normalise 5", 5.0, 0, true, 0.75, 1e-7 },
                  { "denormalise 0.52 snaps to the centre", 0, 0.52f, false, 0.0, 0.0 },
                  { "denormalise 0.56", 0, 0.56f, false, 1.2, 1e-5 },
                  { "denormalise 1", 0, 1.0f, false, 10.0, 0.0 },
                  { "normalise outside is not clamped", 20.0, 0, true, 1.5, 1e-7 } });
    checkCases (LinearAutomationNormalizer (0.0f), -10.0, 10.0, { { "t = 0, exact centre", 0, 0.5f, false, 0.0, 0.0 } });
    // Pins down that a NaN comes out as the centre, a plausible-looking value. The normaliser
    // therefore cannot be relied on to reveal bad input, and the handle has to refuse it earlier.
    EXPECT_EQ (LinearAutomationNormalizer (0.05f).denormalise (std::nanf (""), -10.0, 10.0), 0.0);
}

TEST (AutomationNormalizer, LogarithmicSqrtBool)
{
    // The expected values follow lo * 1000^n: 20 at 0, 20000 at 1, and 20 * sqrt (1000) = 632.455
    // at one half. The upper bound is passed as 0, so the top comes from the ratio of 1000 and not
    // from hi.
    checkCases (LogarithmicAutomationNormalizer (0.0f, 1000.0), 20.0, 0.0,
                { { "normalise 20", 20.0, 0, true, 0.0, 1e-7 },
                  { "normalise 20000", 20000.0, 0, true, 1.0, 1e-6 },
                  { "normalise 632.455", 632.4555320336759, 0, true, 0.5, 1e-6 },
                  { "denormalise 1", 0, 1.0f, false, 20000.0, 1e-6 } });
    // On 0 to 4, normalising 1 gives sqrt (1 / 4) = 0.5, and going back gives 0.5 * 0.5 * 4 = 1.
    checkCases (SqrtAutomationNormalizer(), 0.0, 4.0,
                { { "normalise 1", 1.0, 0, true, 0.5, 1e-7 }, { "denormalise 0.5", 0, 0.5f, false, 1.0, 0.0 } });
    // 0.25 passes through unchanged: this normaliser makes no true or false decision. The
    // threshold at one half shows up when a handle writes to a bool parameter.
    checkCases (BoolAutomationNormalizer(), 0.0, 1.0,
                { { "normalise 1", 1.0, 0, true, 1.0, 0.0 }, { "denormalise 0.25", 0, 0.25f, false, 0.25, 0.0 } });
}

TEST (AutomationNormalizer, ChoiceByIndexAmongTheChoices)
{
    // Four choices have the indices 0 to 3, so a normalised value is index / 3. The value 2 has
    // index 2 and gives 2/3; 0.1 lies below the first choice, counts as index -1 and gives -1/3.
    // Back again, 0.5 * 3 = 1.5 rounds to the even index 2, -0.6 rounds to -1 and is held at 0,
    // and 4.2 rounds to 4 and is held at 3. The bounds are passed as 0 because the choices alone
    // decide.
    auto parameter = makeParameter (*ParameterTypeFloat::instance, "ratio");
    for (double choice : { 0.5, 1.0, 2.0, 4.0 })
        parameter->getChoices()->addDouble (choice);
    checkCases (ChoiceAutomationNormalizer (parameter.get()), 0.0, 0.0,
                { { "normalise 2", 2.0, 0, true, 2.0 / 3.0, 1e-7 },
                  { "normalise 2.000001 (within 1e-5)", 2.000001, 0, true, 2.0 / 3.0, 1e-7 },
                  { "normalise 3 (last below)", 3.0, 0, true, 2.0 / 3.0, 1e-7 },
                  { "normalise 0.1 (none below)", 0.1, 0, true, -1.0 / 3.0, 1e-7 },
                  { "denormalise 0.5 (1.5 to even)", 0, 0.5f, false, 2.0, 0.0 },
                  { "denormalise -0.2", 0, -0.2f, false, 0.5, 0.0 },
                  { "denormalise 1.4", 0, 1.4f, false, 4.0, 0.0 } });

    // With one choice the divisor, count - 1, would be zero. The expected answers are 0 for
    // normalising and the only choice for any host value.
    auto single = makeParameter (*ParameterTypeFloat::instance, "single");
    single->getChoices()->addDouble (3.0);
    const ChoiceAutomationNormalizer one (single.get());
    EXPECT_EQ (one.normalise (3.0, 0.0, 0.0), 0.0f);
    EXPECT_EQ (one.denormalise (0.7f, 0.0, 0.0), 3.0);
}

TEST (AutomationHandle, FloatHostParameterStartsAtTheNormalisedDefaultAndShowsTwoDecimals)
{
    TestAudioProcessor processor;
    auto frequency = makeParameter (*ParameterTypeFloat::instance, "frequency");
    frequency->getMinimum()->setAsDouble (20.0);
    frequency->getMaximum()->setAsDouble (20000.0);
    frequency->getDefaultValue()->setAsDouble (440.0);
    frequency->getValue()->setAsDouble (440.0);
    auto* handle = frequency->createAutomationHandle (&processor, "freq", nullptr);
    HandleRelease release { *frequency };
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (frequency->getAutomationHandle(), handle);

    auto* host = processor.find ("freq");
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (processor.getParameters().size(), 1);
    EXPECT_EQ (host->getName (100), "freq");
    // (440 - 20) / 19980 is about 0.021021, which is also the default checked next and reads
    // "0.02" with two decimals.
    EXPECT_NEAR (host->getValue(), (440.0 - 20.0) / (20000.0 - 20.0), 1e-6);
    EXPECT_NEAR (host->getDefaultValue(), 0.021021, 1e-6);
    EXPECT_EQ (host->getText (host->getValue(), 100), "0.02");
    // An interval of 0 means the host's range is continuous, so JUCE does not snap values to
    // steps.
    EXPECT_EQ (host->getNormalisableRange().interval, 0.0f);

    host->setValue (0.5f); // as the host automates
    EXPECT_NEAR (frequency->getValue()->getAsDouble(), 20.0 + 0.5 * 19980.0, 1e-3);

    handle->setValueNotifyingHost (1000.0); // out and back through the host parameter
    // The value passes through a float between 0 and 1, whose rounding error is multiplied by
    // 19980 on the way back; hence the wider tolerance here than for the normalised value below.
    EXPECT_NEAR (frequency->getValue()->getAsDouble(), 1000.0, 5e-3);
    EXPECT_NEAR (handle->getNormalisedValue(), (1000.0 - 20.0) / 19980.0, 1e-6);
}

TEST (AutomationHandle, HostNameFallsBackToTheParameterNameAndStringsGetNoHostParameter)
{
    TestAudioProcessor processor;
    auto mute = makeParameter (*ParameterTypeBool::instance, "mute");
    // The empty host name is the case under test: the handle has to answer with the parameter's
    // own name.
    auto* handle = mute->createAutomationHandle (&processor, "", nullptr);
    HandleRelease release { *mute };
    EXPECT_EQ (handle->getHostName(), "mute");

    auto text = makeParameter (*ParameterTypeString::instance, "title");
    text->createAutomationHandle (&processor, "title", nullptr);
    HandleRelease releaseText { *text };
    // The one host parameter is the bool's. The string parameter still has a handle, and a host
    // value sent to it leaves the text empty.
    EXPECT_EQ (processor.getParameters().size(), 1);
    text->getAutomationHandle()->setFromHost (1.0f);
    EXPECT_EQ (text->getValue()->toString(), "");
}

TEST (AutomationHandle, BoolHostValuesAboveOneHalfAreTrue)
{
    TestAudioProcessor processor;
    auto mute = makeParameter (*ParameterTypeBool::instance, "mute");
    mute->getDefaultValue()->setAsBool (true);
    auto* handle = mute->createAutomationHandle (&processor, "mute", nullptr);
    HandleRelease release { *mute };
    EXPECT_EQ (processor.find ("mute")->getDefaultValue(), 1.0f);

    struct Case
    {
        float host;
        bool expected;
    };
    // The comparison is strict, so exactly 0.5 is false. Expected results alternate, so from the
    // second row on each write has to flip the parameter and a handle that ignored it would fail.
    for (const auto& c : { Case { 0.5f, false }, Case { 0.51f, true }, Case { 0.0f, false }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (c.host);
        handle->setFromHost (c.host);
        EXPECT_EQ (mute->getValue()->getAsBool(), c.expected);
    }
}

TEST (AutomationHandle, TheHostsValueForTheDefaultGivesTheDefaultExactly)
{
    // 0.125 .. 8 with the default 1 (a resampling ratio): the default's normalised value as a
    // float denormalises to 1.0000000065, at which a resampler would no longer pass the audio
    // through. Any other host value keeps its plain denormalisation.
    TestAudioProcessor processor;
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto ratio = makeParameter (*type, "ratio");
    ratio->getMinimum()->setAsDouble (0.125);
    ratio->getMaximum()->setAsDouble (8.0);
    ratio->getDefaultValue()->setAsDouble (1.0);
    ratio->getValue()->setAsDouble (1.0);
    ratio->createAutomationHandle (&processor, "ratio", new tvnControllableLib::LinearAutomationNormalizer());
    HandleRelease release { *ratio };
    auto* host = processor.find ("ratio");
    ASSERT_NE (host, nullptr);
    // A condition for the test to mean anything: plain arithmetic on the float default really
    // misses 1.0, so the exact result below cannot come from ordinary denormalisation.
    ASSERT_NE (0.125 + (double) host->getDefaultValue() * 7.875, 1.0);

    for (float away : { 1.0f, 0.0f, 0.5f })
    {
        SCOPED_TRACE (away);
        // The parameter is moved off its default first, to 8, 0.125 and 4.0625 in turn, so the
        // exact 1.0 that follows must come from the write and not from a value left standing.
        host->setValue (away);
        EXPECT_NEAR (ratio->getValue()->getAsDouble(), 0.125 + away * 7.875, 1e-6);
        host->setValue (host->getDefaultValue());
        EXPECT_EQ (ratio->getValue()->getAsDouble(), 1.0);
    }
    // The nearest float above the default must not be drawn to it. The exact comparison shows that
    // the default is recognised by equality, not by closeness.
    const float beside = std::nextafter (host->getDefaultValue(), 1.0f);
    host->setValue (beside);
    EXPECT_EQ (ratio->getValue()->getAsDouble(), 0.125 + (double) beside * 7.875);
}

TEST (AutomationHandle, IntHostValuesRoundTripThroughTheParametersOwnRange)
{
    TestAudioProcessor processor;
    auto semitones = makeParameter (*ParameterTypeInt::instance, "semitones");
    semitones->getMinimum()->setAsInt (-12);
    semitones->getMaximum()->setAsInt (12);
    semitones->getDefaultValue()->setAsInt (3);
    auto* handle = semitones->createAutomationHandle (&processor, "semitones", nullptr);
    HandleRelease release { *semitones };
    auto* host = processor.find ("semitones");
    ASSERT_NE (host, nullptr);
    // The range has 24 steps from -12 to 12, so the default 3 lies 15 steps up, at 0.625.
    EXPECT_NEAR (host->getDefaultValue(), 15.0f / 24.0f, 1e-6);

    for (int i = -12; i <= 12; ++i)
    {
        SCOPED_TRACE (i);
        const float hostValue = (float) (i + 12) / 24.0f;
        host->setValue (hostValue); // host value -> parameter
        EXPECT_EQ (semitones->getValue()->getAsInt(), i);
        EXPECT_NEAR (handle->getNormalisedValue(), hostValue, 1e-6); // parameter -> host value
        // The parameter already holds i here, so this checks that writing an unchanged value from
        // the parameter side leaves both ends in agreement.
        handle->setIntValueNotifyingHost (i);
        EXPECT_NEAR (host->getValue(), hostValue, 1e-6);
        EXPECT_EQ (semitones->getValue()->getAsInt(), i);
    }

    // With choices the host positions are the choices.
    auto mode = makeParameter (*ParameterTypeInt::instance, "mode");
    // Three choices sit at 0, 0.5 and 1, whatever the gaps between their values: 0.5 selects 20,
    // and 40 is shown to the host as 1.
    for (int choice : { 10, 20, 40 })
        mode->getChoices()->addInt (choice);
    mode->createAutomationHandle (&processor, "mode", nullptr);
    HandleRelease releaseMode { *mode };
    processor.find ("mode")->setValue (0.5f);
    EXPECT_EQ (mode->getValue()->getAsInt(), 20);
    mode->getAutomationHandle()->setIntValueNotifyingHost (40);
    EXPECT_EQ (processor.find ("mode")->getValue(), 1.0f);
}

TEST (AutomationHandle, HostWritesReportOnlyChangesAndAllocateNothingOffTheMessageThread)
{
    TestAudioProcessor processor;
    // A type of its own, not the shared instance, has its own change queue, so the count checked
    // at the end covers this test's parameter alone.
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto gain = makeParameter (*type, "gain");
    gain->getMaximum()->setAsDouble (1.0);
    gain->getMinimum()->setAsDouble (0.0);
    auto* handle = gain->createAutomationHandle (&processor, "gain", nullptr);
    HandleRelease release { *gain };
    RecordingListener direct;
    gain->addListener (&direct, true);

    // The second, equal write must not be reported: two calls, one report.
    handle->setFromHost (0.25f);
    handle->setFromHost (0.25f);
    EXPECT_EQ (direct.count(), 1);

    // Off the message thread the report goes through the type's queue to message-thread
    // listeners; the recording direct listener itself would allocate.
    gain->removeListener (&direct, true);
    RecordingListener onMessageThread;
    gain->addListener (&onMessageThread, false);
    auto* host = processor.find ("gain");
    // Starts at 1 so that the check for 0 passes only if the thread ran through to its assignment.
    std::size_t allocations = 1;
    std::thread audio ([&]
    {
        sonivo::test::AllocationCounter counter;
        // Neighbouring values differ, also where 0.9 wraps round to 0, so each write is a change
        // with a report to deliver. The last one, i = 99, leaves 0.9.
        for (int i = 0; i < 100; ++i)
            host->setValue ((float) (i % 10) / 10.0f);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_NEAR (gain->getValue()->getAsDouble(), 0.9, 1e-6);
    // Shows that the reports really took the queue, as the messages have not been pumped. Without
    // it, zero allocations could simply mean that nothing was reported.
    EXPECT_GT (type->getNumQueuedChanges(), 0);
    gain->removeListener (&onMessageThread, false);
    // Drops the reports still queued, since no one is left to receive them.
    type->resetChangeFifo();
}

TEST (AutomationHandle, NonFiniteHostValuesAreRefusedCountedAndAllocateNothing)
{
    TestAudioProcessor processor;
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto pan = makeHostedPan (processor, *type);
    auto* panHandle = pan->getAutomationHandle();
    HandleRelease releasePan { *pan };
    auto steps = makeParameter (*ParameterTypeInt::instance, "steps");
    steps->getMaximum()->setAsInt (16);
    steps->getValue()->setAsInt (4);
    auto* stepsHandle = steps->createAutomationHandle (&processor, "steps", nullptr);
    HandleRelease releaseSteps { *steps };
    auto mute = makeParameter (*ParameterTypeBool::instance, "mute");
    mute->getValue()->setAsBool (true);
    auto* muteHandle = mute->createAutomationHandle (&processor, "mute", nullptr);
    HandleRelease releaseMute { *mute };
    RecordingListener direct;
    for (auto* p : { pan.get(), steps.get(), mute.get() })
        p->addListener (&direct, true);

    // A NaN would have given the centre of the range (the normaliser's snap), and an
    // infinity a number far past it; each is refused where the host hands it over, and
    // doing so allocates nothing (the host may call from its audio thread).
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY };
    std::size_t allocations = 1;
    {
        sonivo::test::AllocationCounter counter;
        // Nine refused writes inside one counter. The listeners are direct, so a report would
        // arrive within these calls and show in the count checked below.
        for (float value : bad)
            for (auto* handle : { panHandle, stepsHandle, muteHandle })
                handle->setFromHost (value);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (pan->getValue()->getAsDouble(), 0.5);
    EXPECT_EQ (steps->getValue()->getAsInt(), 4);
    EXPECT_TRUE (mute->getValue()->getAsBool());
    EXPECT_EQ (direct.count(), 0);
    for (auto* handle : { panHandle, stepsHandle, muteHandle })
    {
        // Each handle keeps its own count: three bad values give 3, not the 9 of the three handles
        // together.
        EXPECT_EQ (handle->takeRefusedHostValues(), 3);
        EXPECT_EQ (handle->takeRefusedHostValues(), 0); // taking the count starts a new one
    }

    // What the framework's host parameter passes on: a NaN as it is (refused), infinities
    // clamped to its 0..1 range, which are the ends of the parameter's.
    auto* host = processor.find ("pan");
    // From here the values go through the JUCE host parameter and not straight to the handle, so
    // its clamping comes first: the infinities arrive as 1 and 0, are accepted as the range's
    // ends, and leave the refusal count at 0.
    host->setValue (std::nanf (""));
    EXPECT_EQ (pan->getValue()->getAsDouble(), 0.5);
    EXPECT_EQ (panHandle->takeRefusedHostValues(), 1);
    host->setValue (INFINITY);
    EXPECT_EQ (pan->getValue()->getAsDouble(), 1.0);
    host->setValue (-INFINITY);
    EXPECT_EQ (pan->getValue()->getAsDouble(), -1.0);
    EXPECT_EQ (panHandle->takeRefusedHostValues(), 0);

    for (auto* p : { pan.get(), steps.get(), mute.get() })
        p->removeListener (&direct, true);
}

TEST (AutomationHandle, AHostParameterTakesBackTheValueItsParameterKeptAfterARefusal)
{
    TestAudioProcessor processor;
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto pan = makeHostedPan (processor, *type);
    HandleRelease releasePan { *pan };
    auto mute = makeParameter (*ParameterTypeBool::instance, "mute");
    mute->getValue()->setAsBool (true);
    mute->createAutomationHandle (&processor, "mute", nullptr);
    HandleRelease releaseMute { *mute };

    struct Case
    {
        const char* host;
        float value;
        float expectedHostValue; // what getValue answers afterwards: the kept value
        int refusals;
    };
    // The kept pan value 0.5 is 0.75 for the host, and the kept true is 1. Infinity is treated
    // differently by the two: the float host parameter clamps it to 1 and nothing is refused,
    // while the bool one passes it on and the handle refuses it.
    const Case cases[] = {
        { "pan", std::nanf (""), 0.75f, 1 }, { "pan", INFINITY, 1.0f, 0 }, // clamped by the host parameter
        { "mute", std::nanf (""), 1.0f, 1 }, { "mute", INFINITY, 1.0f, 1 }, { "mute", -INFINITY, 1.0f, 1 },
    };
    // (An int host parameter never holds what the host handed over: the framework rounds it
    // to one of its positions before the bridge sees it.)
    const std::map<juce::String, tvnControllableAPI::Parameter*> parameters { { "pan", pan.get() },
                                                                              { "mute", mute.get() } };
    // Set the way a host does (the VST3 wrapper calls setValueNotifyingHost), off the message
    // thread, without allocating.
    for (const bool notifying : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.host) + " " + juce::String (c.value) + (notifying ? " notifying" : ""));
            // The infinity row moves pan to its upper end, so each row starts again from 0.5. Mute
            // needs no such step, because its rows are all refused and it stays true.
            pan->getValue()->setAsDouble (0.5);
            auto* host = processor.find (c.host);
            std::size_t allocations = 1;
            std::thread audio ([&]
            {
                sonivo::test::AllocationCounter counter;
                if (notifying)
                    host->setValueNotifyingHost (c.value);
                else
                    host->setValue (c.value);
                allocations = counter.count();
            });
            // Joined before anything is read, so the checks do not race with the write.
            audio.join();
            EXPECT_EQ (allocations, 0u);
            // Without the value being put back, the host would go on reading the NaN or infinity
            // it had written while the parameter holds something else.
            EXPECT_EQ (host->getValue(), c.expectedHostValue);
            // Taking the count also clears it, which keeps one row's refusals out of the next.
            EXPECT_EQ (parameters.at (c.host)->getAutomationHandle()->takeRefusedHostValues(), c.refusals);
        }
    EXPECT_TRUE (mute->getValue()->getAsBool());
    // Drops whatever the writes off the message thread have left in the type's queue.
    type->resetChangeFifo();
}

TEST (AutomationHandle, AHostValueOffTheMessageThreadNeverAsksJuceAndReachesBothKindsOfListener)
{
    // A host applies its automation on its audio thread before it asks for the block, outside
    // the block's own scope. JUCE tells the message thread from others under a plain mutex that
    // the message thread holds all the time: the host's thread must not ask it, and the change
    // still reaches direct listeners at once on that thread (taking the ways of a thread that
    // renders audio) and message-thread listeners later on the message thread. An edit on the
    // message thread (a view, through the handle) keeps its own way: a posted message.
    if (! sonivo::test::MutexWatch::canSee())
        GTEST_SKIP() << "this build cannot see which mutexes a thread locks";
    // Finds the mutex by experiment: the locks taken while asking JUCE this question are recorded.
    // Exactly one is required, so that taken[0] can only be the mutex to watch for.
    const auto taken = sonivo::test::MutexWatch::lockedDuring (
        [] { juce::MessageManager::getInstance()->isThisTheMessageThread(); });
    ASSERT_EQ (taken.size(), 1u);

    TestAudioProcessor processor;
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    sonivo::test::ScopedAsyncUpdates updates (*type);
    auto pan = makeHostedPan (processor, *type);
    HandleRelease release { *pan };
    auto* host = processor.find ("pan");

    /** Where and how its one call came. */
    struct ThreadRecorder : public tvnControllableAPI::ParameterChangeListener
    {
        // Direct listeners run on the thread that makes the change, so noting the current thread
        // here identifies it. The plain fields are read after that thread has been joined, or on
        // the same thread.
        void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override
        {
            thread = std::this_thread::get_id();
            renderingAudio = AudioThreadScope::isRenderingAudio();
            ++calls;
        }
        std::thread::id thread;
        bool renderingAudio = false;
        std::atomic<int> calls { 0 };
    };

    struct Case
    {
        const char* what;
        bool onHostThread;
        float value;
    };
    // The order matters. Pan starts at 0.5, which is 0.75 for the host, so the first row moves it
    // to -0.5 and the second back to 0.5. The other way round, the 0.75 write would change nothing
    // and no listener would be called.
    const Case cases[] = { { "the host's audio thread", true, 0.25f },
                           { "the message thread", false, 0.75f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // New recorders for each case, so the expected count of one call does not include the case
        // before.
        ThreadRecorder direct;
        RecordingListener onMessageThread;
        pan->addListener (&direct, true);
        pan->addListener (&onMessageThread, false);
        std::thread::id changer;
        int asked = -1;
        // The same steps run on either thread. The watch covers the host write, and its count is
        // read while it is still in scope.
        auto change = [&]
        {
            const sonivo::test::MutexWatch watch (taken[0]);
            changer = std::this_thread::get_id();
            host->setValueNotifyingHost (c.value);
            asked = watch.count();
        };
        if (c.onHostThread)
            std::thread (change).join();
        else
            change();

        // Only the host's thread is held to zero; an edit on the message thread may ask JUCE which
        // thread it is on.
        if (c.onHostThread)
        {
            EXPECT_EQ (asked, 0);
        }
        EXPECT_EQ (direct.calls.load(), 1);
        EXPECT_EQ (direct.thread, changer);
        // The host thread has to count as rendering audio although no block is being rendered, and
        // the message thread must not.
        EXPECT_EQ (direct.renderingAudio, c.onHostThread);
        // Queued for the message thread's next tick, or posted at once.
        EXPECT_EQ (type->getNumQueuedChanges(), c.onHostThread ? 1 : 0);
        // The report waits for the message loop in both cases, so messages are pumped until it
        // arrives. The count after that catches a second delivery made in the same pumping.
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return onMessageThread.count() > 0; }));
        EXPECT_EQ (onMessageThread.count(), 1);
        const std::set<std::thread::id> messageThread { std::this_thread::get_id() };
        EXPECT_EQ (onMessageThread.receivedThreads(), messageThread);
        // Maps 0..1 onto -1..1: 0.25 gives -0.5 and 0.75 gives 0.5.
        EXPECT_NEAR (pan->getValue()->getAsDouble(), 2.0 * c.value - 1.0, 1.0e-6);
        // Both recorders are locals of this pass, so they are removed before they go out of scope
        // and pan is left with no pointer to them.
        pan->removeListener (&direct, true);
        pan->removeListener (&onMessageThread, false);
    }
}
