/*
 * Checks how a plug-in's loop parameters are offered to a host: the table that pairs each
 * parameter path with a host name, the processor base that registers them, and its state, programs
 * and refusal log. A bare processor and a controllable filled from the table stand in for the real
 * player, though the key names still come from an engine. Values are pushed from both ends,
 * through the host's normalised parameter and through the engine's own value, and read back at the
 * other. Registration has to come before access by index, and a serializer reads or writes nothing
 * until a controllable has been added to it.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/AutomatedAudioProcessorParameterAudioProcessor.h"
#include "plugin/HostParameterTable.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tvnControllableLib;
using tvnControllableToolbox::AutomatedAudioProcessorParameterAudioProcessor;

namespace
{
/** The processor base with nothing but its host parameters, state and programs. */
class BaseProcessor : public AutomatedAudioProcessorParameterAudioProcessor
{
public:
    // The empty bus layout is enough, as no test here renders audio.
    BaseProcessor () : AutomatedAudioProcessorParameterAudioProcessor (BusesProperties ()) {}
    const juce::String getName () const override { return "base"; }
    void prepareToPlay (double, int) override {}
    void releaseResources () override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds () const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor () override { return nullptr; }
    bool hasEditor () const override { return false; }
};

/** The key names as the engine fills them (C1 ... B6). */
const juce::StringArray& engineKeyNames ()
{
    // The names are static and filled as an engine is made, so one is created just for that. It is
    // released again at the end of this statement, while the names stay for later calls.
    if (SonivoEngine::keyNames.isEmpty ())
        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
    return SonivoEngine::keyNames;
}

/** A controllable that has every host parameter path of 72 loops as a float in 0..10. */
juce::ReferenceCountedObjectPtr<BasicControllable> makeLoopParameters ()
{
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable ());
    // Paths come from the table itself, so registration finds a parameter for every entry.
    for (const auto& entry : HostParameterTable::makeEntries (72, engineKeyNames ()))
    {
        auto* parameter = ParameterTypeFloat::instance->createParameter (entry.path);
        // The range 0..10 differs from the host's 0..1 on purpose: a value passed on without
        // conversion would show.
        parameter->getMinimum ()->setAsDouble (0.0);
        parameter->getMaximum ()->setAsDouble (10.0);
        controllable->addParameter (parameter, false);
    }
    return controllable;
}
} // namespace

// An entry's index is loop * 9 + its place within the loop: 12 is loop 1, place 3, and 647 is loop
// 71, place 8. Loop 12 begins at 108 and is named C2, an octave of twelve keys above C1.
TEST (HostParameterTable, NineEntriesPerLoopNamedByKey)
{
    const auto entries = HostParameterTable::makeEntries (72, engineKeyNames ());
    // 72 loops of 9 entries. The test stops here on another size, since the cases below index up
    // to 647.
    ASSERT_EQ (entries.size (), 648);
    struct Case
    {
        int index;
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {0, "loop0.nextBeginLoop", "C1 Begin"},
        {1, "loop0.nextLoopLength", "C1 Length"},
        {8, "loop0.resamplingRatio.fine", "C1 Finetuning"},
        {12, "loop1.balance.xyMode", "C#1 Pan"},
        {108, "loop12.nextBeginLoop", "C2 Begin"},
        {647, "loop71.resamplingRatio.fine", "B6 Finetuning"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (entries[c.index].path, c.path);
        EXPECT_EQ (entries[c.index].hostName, c.name);
    }
    // A loop beyond the key names gets empty names rather than failing.
    EXPECT_EQ (HostParameterTable::makeEntries (73, engineKeyNames ())[72 * 9].hostName, " Begin");
}

// Follows three entries through both directions: the host's normalised value to the parameter,
// then the parameter's own value back to the host.
TEST (HostParameterTable, RegistersEveryPathInTableOrderAndHostValuesReachTheParameters)
{
    auto controllable = makeLoopParameters ();
    // Declared after the controllable, so it is destroyed first, while the parameters it was given
    // still have their owner.
    BaseProcessor processor;
    EXPECT_EQ (HostParameterTable::registerHostParameters (processor, *controllable, 72,
                                                           engineKeyNames ()),
               648);
    ASSERT_EQ (processor.getParameters ().size (), 648);
    // JUCE's parameter list and the base's own handles are counted apart. They must agree, because
    // one index is used for both below.
    ASSERT_EQ (processor.getNumHostParameters (), 648);

    // The table's first entry, the first of loop 12, and the last.
    for (int index : {0, 108, 647})
    {
        SCOPED_TRACE (index);
        auto* hostParameter = processor.getParameters ()[index];
        auto* parameter = processor.getHostParameterHandle (index)->getParameter ();
        const auto entry = HostParameterTable::makeEntries (72, engineKeyNames ())[index];
        EXPECT_EQ (hostParameter->getName (64), entry.hostName);
        EXPECT_EQ (parameter, controllable->findParameter (entry.path));

        // A quarter of the range 0..10 is 2.5.
        hostParameter->setValue (0.25f);
        EXPECT_NEAR (parameter->getValue ()->getAsDouble (), 2.5, 1e-6);
        // A value set directly reaches the host parameter when the processor syncs them, and
        // the sync writes nothing back.
        parameter->getValue ()->setAsDouble (5.123456789);
        // The host side holds 0.5123456789 as a float, which cannot keep all these digits. Had the
        // sync written it back, the exact comparison with 5.123456789 below would fail.
        processor.syncHostParameters ();
        EXPECT_NEAR (hostParameter->getValue (), 0.5123456789f, 1e-6);
        EXPECT_EQ (parameter->getValue ()->getAsDouble (), 5.123456789);
    }
}

TEST (HostParameterTable, MissingPathsAreLeftOut)
{
    // The engine's loops before their parameters exist: nothing to register, nothing fails.
    juce::ReferenceCountedObjectPtr<BasicControllable> empty (new BasicControllable ());
    BaseProcessor processor;
    EXPECT_EQ (
        HostParameterTable::registerHostParameters (processor, *empty, 72, engineKeyNames ()), 0);
    EXPECT_EQ (processor.getParameters ().size (), 0);
}

// Uses one parameter of each type, so that index and name are seen not to depend on the type.
TEST (HostParameterBase, IndicesFollowRegistrationAndAnEmptyNameTakesTheParameters)
{
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable ());
    auto* level = ParameterTypeFloat::instance->createParameter ("level");
    auto* on = ParameterTypeBool::instance->createParameter ("on");
    auto* steps = ParameterTypeInt::instance->createParameter ("steps");
    for (auto* p : {level, on, steps})
        controllable->addParameter (p, false);

    BaseProcessor processor;
    // The names are variables because addHostParameter takes them by reference and fills in an
    // empty one: noName reads "level" afterwards.
    juce::String noName, named ("Switch"), other ("Steps");
    processor.addHostParameter (level, noName, nullptr);
    processor.addHostParameter (on, named, nullptr);
    processor.addHostParameter (steps, other, nullptr);
    EXPECT_EQ (noName, "level");
    ASSERT_EQ (processor.getParameters ().size (), 3);
    const char* names[] = {"level", "Switch", "Steps"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (processor.getParameters ()[i]->getParameterIndex (), i);
        EXPECT_EQ (processor.getParameters ()[i]->getName (32), names[i]);
    }
    EXPECT_EQ (processor.getHostParameterHandle (1)->getParameter (), on);
}

// Saves two values, moves both away, offers damaged blobs that must change nothing, then loads the
// intact one.
TEST (HostParameterBase, DefaultStateRoundTripsAndRefusesBadBlobs)
{
    auto controllable = makeLoopParameters ();
    BaseProcessor processor;
    HostParameterTable::registerHostParameters (processor, *controllable, 72, engineKeyNames ());
    // These two are the table's first and last entries, host parameters 0 and 647, which the end
    // of the test reads by index.
    auto* begin = controllable->findParameter ("loop0.nextBeginLoop");
    auto* fine = controllable->findParameter ("loop71.resamplingRatio.fine");

    juce::MemoryBlock empty;
    processor.getStateInformation (empty);
    EXPECT_EQ (empty.getSize (), 0u); // nothing registered on the state serializer yet

    processor.getXmlStateSerializer ().addControllable (controllable.get (), "engine");
    begin->getValue ()->setAsDouble (7.5);
    fine->getValue ()->setAsDouble (1.0);
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    ASSERT_GT (blob.getSize (), 8u);
    // The mark that JUCE's binary form of XML begins with; the foreign blob below differs from the
    // good one just in its first character.
    EXPECT_EQ (juce::String ((const char*)blob.getData (), 4), "VC2!");

    // Both values now differ from the saved ones, so a load that did take effect would be seen.
    begin->getValue ()->setAsDouble (0.0);
    fine->getValue ()->setAsDouble (9.0);

    // Two kinds of damage: this one keeps the mark but loses half the content, the other keeps its
    // full length but has a wrong mark.
    juce::MemoryBlock truncated (blob.getData (), blob.getSize () / 2);
    juce::MemoryBlock foreign (blob);
    static_cast<char*> (foreign.getData ())[0] = 'X';
    for (const auto* bad : {&truncated, &foreign})
    {
        processor.setStateInformation (bad->getData (), (int)bad->getSize ());
        EXPECT_EQ (begin->getValue ()->getAsDouble (), 0.0);
    }
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (begin->getValue ()->getAsDouble (), 0.0);

    // The same bytes load once they are whole, so the refusals above came from the damage and left
    // the processor able to load.
    processor.setStateInformation (blob.getData (), (int)blob.getSize ());
    EXPECT_NEAR (begin->getValue ()->getAsDouble (), 7.5, 1e-9);
    // The host parameters follow the load without a call to syncHostParameters here: 7.5 of 10 is
    // 0.75, and 1.0 of 10 is 0.1.
    EXPECT_NEAR (processor.getParameters ()[0]->getValue (), 0.75f, 1e-6);
    EXPECT_NEAR (processor.getParameters ()[647]->getValue (), 0.1f, 1e-6);
}

// A program is a name with a command-line text; choosing it by number applies the text to the
// controllables on the program serializer.
TEST (HostParameterBase, ProgramsLoadTheirCommandLineText)
{
    auto controllable = makeLoopParameters ();
    BaseProcessor processor;
    auto* begin = controllable->findParameter ("loop2.nextBeginLoop");

    // The path starts with "engine", the prefix under which the controllable is added to the
    // serializer further down.
    processor.getProgramTable ().set ("Intro", "--engine.loop2.nextBeginLoop=4 ");
    processor.getProgramTable ().set ("Empty", "");
    EXPECT_EQ (processor.getNumPrograms (), 2);
    EXPECT_EQ (processor.getProgramName (0), "Intro");
    EXPECT_EQ (processor.getProgramName (5), "");

    processor.setCurrentProgram (0); // no controllable on the program serializer: nothing read
    EXPECT_EQ (begin->getValue ()->getAsDouble (), 0.0);
    EXPECT_EQ (processor.getCurrentProgram (), 0);

    processor.getCommandLineStateSerializer ().addControllable (controllable.get (), "engine");
    // One below the first program, one past the last of two, and one far outside. The number is
    // kept as the current program, but no text is loaded.
    for (int outside : {-1, 2, 99})
    {
        processor.setCurrentProgram (outside);
        EXPECT_EQ (processor.getCurrentProgram (), outside);
        EXPECT_EQ (begin->getValue ()->getAsDouble (), 0.0);
    }
    // The same call as before now sets the value, the difference being the controllable added in
    // between.
    processor.setCurrentProgram (0);
    EXPECT_EQ (begin->getValue ()->getAsDouble (), 4.0);
    // A processor left suspended by the load would stay silent in the host.
    EXPECT_FALSE (processor.isSuspended ());
}

TEST (HostParameterBase, RefusedHostValuesAreLoggedOnTheMessageThreadWithTheirNumber)
{
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable (new BasicControllable ());
    auto* level = ParameterTypeFloat::instance->createParameter ("level");
    auto* pan = ParameterTypeFloat::instance->createParameter ("pan");
    for (auto* p : {level, pan})
    {
        p->getMaximum ()->setAsDouble (1.0);
        // The value that must survive each refusal and that the log lines quote as kept.
        p->getValue ()->setAsDouble (0.5);
        controllable->addParameter (p, false);
    }

    BaseProcessor processor;
    juce::String levelName ("C1 Level"), panName ("C1 Pan");
    processor.addHostParameter (level, levelName, nullptr);
    processor.addHostParameter (pan, panName, nullptr);

    // The host's thread only counts; the log is written later, on the message thread.
    std::thread host (
        [&processor]
        {
            for (int i = 0; i < 3; ++i)
                processor.getParameters ()[0]->setValue (std::nanf (""));
        });
    // Joining first makes sure that all three refusals are counted before the value and the log
    // are looked at.
    host.join ();
    EXPECT_EQ (level->getValue ()->getAsDouble (), 0.5);

    {
        // This capture ends with its block, before the next one starts, so each sees just its own
        // lines.
        sonivo::test::StderrCapture capture;
        processor.logRefusedHostValues ();
        processor.logRefusedHostValues (); // a count taken is not logged again
        EXPECT_EQ (capture.text (), "HostParameters\tWARN \tC1 Level: refused 3 host values that "
                                    "were not finite numbers, kept \"0.5\"\n");
    }

    sonivo::test::StderrCapture capture;
    // A single refusal is worded without a number. The whole text is compared, so a repeated line
    // for the first parameter would fail here too.
    processor.getParameters ()[1]->setValue (std::nanf (""));
    processor.logRefusedHostValues ();
    EXPECT_EQ (capture.text (), "HostParameters\tWARN \tC1 Pan: refused a host value that was not "
                                "a finite number, kept \"0.5\"\n");
}
