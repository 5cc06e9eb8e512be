/*
 * Checks how XmlStateSerializer writes parameters to XML and restores them, from strings, files
 * and raw bytes. The fixture fills one controllable and creates a serializer that knows no
 * controllable yet; each test registers what it needs under a prefix, and only then saves, loads
 * or looks up paths. A load returns 0 or 1. A single bad value inside a readable document is
 * refused on its own and logged, while a document that cannot be read, or is nested too deeply,
 * changes nothing and leaves the previous tree in place for the next save.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace tvnControllableLib;
using namespace tvnControllableToolbox;
using sonivo::test::RecordingListener;

namespace
{
/** A controllable with one parameter of every kind: gain 0.5, mute true, mode -3, start
    unset, name "intro", a transient float and a float value list. */
class StateFixture : public ::testing::Test
{
protected:
    // The order of the add calls is the order expected in the saved XML. "start" is cleared to get
    // an unset value, and "slices" gets list items while its own value stays at the initial 0, so
    // both show up as special cases in the written format.
    StateFixture()
    {
        controllable = new BasicControllable();
        add (*ParameterTypeFloat::instance, "gain")->getValue()->setAsDouble (0.5);
        add (*ParameterTypeBool::instance, "mute")->getValue()->setAsBool (true);
        add (*ParameterTypeInt::instance, "mode")->getValue()->setAsInt (-3);
        add (*ParameterTypeInt::instance, "start")->getValue()->clear();
        add (*ParameterTypeString::instance, "name")->getValue()->setFromString ("intro");
        add (*ParameterTypeFloat::instance, "meter", true)->getValue()->setAsDouble (0.7);
        auto* slices = add (*ParameterTypeFloat::instance, "slices");
        slices->getValueList()->addDouble (0.25);
        slices->getValueList()->addDouble (0.75);
        // Nothing is registered here, because the tests differ in the prefix they use.
        serializer = new XmlStateSerializer();
    }

    // The controllable takes the parameter in and keeps it alive, so the plain pointer returned is
    // good for as long as the controllable holds it. A transient parameter is left out of saves
    // but can still be restored from a document.
    tvnControllableAPI::Parameter* add (tvnControllableAPI::ParameterType& type, const juce::String& name, bool transient = false)
    {
        auto* parameter = type.createParameter (name);
        controllable->addParameter (parameter, transient);
        return parameter;
    }

    // Dereferences the lookup without a check, so the name must be one that was added.
    tvnControllableAPI::ParameterValue& value (const juce::String& name)
    {
        return *controllable->findParameter (name)->getValue();
    }

    juce::ReferenceCountedObjectPtr<BasicControllable> controllable;
    XmlStateSerializer::Ptr serializer;
};
} // namespace

TEST_F (StateFixture, WritesTheExactXmlFormat)
{
    serializer->addControllable (controllable.get(), "engine");
    const auto text = serializer->saveToString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto xml = serializer->getXml();
    EXPECT_EQ (xml.getTagName(), "state");
    ASSERT_EQ (xml.getNumChildElements(), 1);
    auto* c = xml.getChildElement (0);
    EXPECT_EQ (c->getTagName(), "c");
    EXPECT_EQ (c->getStringAttribute ("prefix"), "engine");

    // Floats are written with ten decimals. An unset value has no value attribute at all, which
    // keeps it apart from an empty text. List items follow as child elements, next to the
    // parameter's own value.
    const char* expected[] = {
        "<p name=\"gain\" value=\"0.5000000000\"/>",
        "<p name=\"mute\" value=\"true\"/>",
        "<p name=\"mode\" value=\"-3\"/>",
        "<p name=\"start\"/>",
        "<p name=\"name\" value=\"intro\"/>",
        "<p name=\"slices\" value=\"0.0000000000\"><v>0.2500000000</v><v>0.7500000000</v></p>",
    };
    ASSERT_EQ (c->getNumChildElements(), (int) std::size (expected)); // the transient meter is left out
    // Formatting without header and line breaks makes each element comparable to one literal.
    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (int i = 0; i < c->getNumChildElements(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (c->getChildElement (i)->toString (oneLine), expected[i]);
    }

    // Without a prefix the attribute is missing altogether and not written as an empty one.
    auto plain = saveControllableToXml (controllable.get());
    EXPECT_EQ (plain.getTagName(), "state");
    EXPECT_FALSE (plain.getChildElement (0)->hasAttribute ("prefix"));
}

TEST_F (StateFixture, EachControllableHoldsItsOwnParametersInOrderAcrossSaves)
{
    juce::ReferenceCountedObjectPtr<BasicControllable> second = new BasicControllable();
    for (const char* name : { "a", "b", "c" })
        second->addParameter (ParameterTypeInt::instance->createParameter (name), false);
    serializer->addControllable (controllable.get(), "engine");
    serializer->addControllable (second.get(), "loop1");

    // If a save added to the tree instead of rebuilding it, the second round would find four
    // children where two are expected.
    for (int save = 0; save < 2; ++save) // a second save rebuilds the same tree
    {
        SCOPED_TRACE (save);
        const auto xml = serializer->getXml();
        ASSERT_EQ (xml.getNumChildElements(), 2);
        // Joining the names into one text checks order, completeness and the absence of extra
        // entries in one comparison.
        auto names = [] (const juce::XmlElement& c)
        {
            juce::StringArray result;
            for (auto* p : c.getChildIterator())
                result.add (p->getStringAttribute ("name"));
            return result.joinIntoString (",");
        };
        EXPECT_EQ (names (*xml.getChildElement (0)), "gain,mute,mode,start,name,slices");
        EXPECT_EQ (xml.getChildElement (1)->getStringAttribute ("prefix"), "loop1");
        EXPECT_EQ (names (*xml.getChildElement (1)), "a,b,c");
    }
}

TEST_F (StateFixture, RestoresOddTextsByTheParseRules)
{
    serializer->addControllable (controllable.get(), {});
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };
    // The rows share one controllable, so each writes over the last. "True" restores as false,
    // although setFromString on a bool value takes it as true: the restore has stricter rules of
    // its own. " .5x" shows that blanks before a float and characters after it are tolerated.
    // 4294967301 is 2^32 + 5, which would come out as 5 if it wrapped. "meter" is restored even
    // though saves leave it out.
    const Case cases[] = { { "start", "0", "0" }, // an unset value is always written
                           { "mute", "True", "false" }, { "mode", "7.9", "7" },   { "gain", " .5x", "0.5000000000" },
                           { "mode", "-12x", "-12" },  { "mute", "true", "true" }, { "meter", "0.125", "0.1250000000" },
                           // out of the int range: saturated like atoi's own range, never wrapped
                           { "mode", "99999999999999999999", "2147483647" }, { "mode", "4294967301", "2147483647" },
                           { "mode", "-99999999999999999999", "-2147483648" }, { "mode", "-4294967301", "-2147483648" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + "=" + c.text);
        const auto xml = juce::String ("<state><c><p name=\"") + c.name + "\" value=\"" + c.text + "\"/></c></state>";
        ASSERT_EQ (serializer->loadFromString (xml), 0);
        // Compared in the form a save would write, which is why the floats carry ten decimals.
        EXPECT_EQ (serializer->valueToText (value (c.name)), c.expected);
    }
}

// Reports are held back until the restore is over. "gain" occurs twice, the last entry wins, and
// the listener hears of the final 0.75 once, not of the 0.25 on the way.
TEST_F (StateFixture, RestoreReportsOnceAndOnlyRealChanges)
{
    serializer->addControllable (controllable.get(), "engine");
    RecordingListener gainListener, muteListener;
    controllable->findParameter ("gain")->addListener (&gainListener, true);
    controllable->findParameter ("mute")->addListener (&muteListener, true);

    // "gone" names no parameter of the controllable. It is skipped and the load still returns 0,
    // so a document may contain parameters that no longer exist.
    ASSERT_EQ (serializer->loadFromString ("<state><c prefix=\"engine\">"
                                           "<p name=\"gain\" value=\"0.25\"/><p name=\"gain\" value=\"0.75\"/>"
                                           "<p name=\"mute\" value=\"true\"/><p name=\"gone\" value=\"1\"/>"
                                           "</c></state>"),
               0);
    EXPECT_EQ (value ("gain").getAsDouble(), 0.75);
    EXPECT_EQ (gainListener.count(), 1);
    EXPECT_EQ (muteListener.count(), 0); // same text: nothing written

    // The listeners are locals and die before the fixture's controllable, so they have to be
    // detached here.
    controllable->findParameter ("gain")->removeListener (&gainListener, true);
    controllable->findParameter ("mute")->removeListener (&muteListener, true);
}

TEST_F (StateFixture, AControllableRegisteredTwiceStillReportsAfterARestore)
{
    // The same parameters are now reached through two registrations. Preparing and ending the
    // restore therefore happens twice on them, and ending it must bring back normal reporting
    // rather than the held-back state of the other pass.
    serializer->addControllable (controllable.get(), "a");
    serializer->addControllable (controllable.get(), "b");
    RecordingListener listener;
    auto* gain = controllable->findParameter ("gain");
    gain->addListener (&listener, true);
    ASSERT_EQ (serializer->loadFromString ("<state><c prefix=\"b\"><p name=\"gain\" value=\"0.3\"/></c></state>"), 0);
    EXPECT_EQ (listener.count(), 1);
    gain->getValue()->setAsDouble (0.4); // reported at once: no change strategy was left behind
    EXPECT_EQ (listener.count(), 2);
    gain->removeListener (&listener, true);
}

TEST_F (StateFixture, ListsAreReplacedOnlyWhenTheyHoldItems)
{
    // Two lists differ in one point: "tags" is empty and "labels" holds an item. Given the same
    // three items, the empty one stays empty and the other takes all three, so a list that should
    // be restorable must hold an item beforehand.
    auto* empty = add (*ParameterTypeString::instance, "tags");
    auto* holding = add (*ParameterTypeString::instance, "labels");
    holding->getValueList()->addString ("x");
    serializer->addControllable (controllable.get(), {});
    ASSERT_EQ (serializer->loadFromString ("<state><c>"
                                           "<p name=\"tags\"><v>a</v><v>b</v><v>c</v></p>"
                                           "<p name=\"labels\"><v>a</v><v>b</v><v>c</v></p>"
                                           "</c></state>"),
               0);
    EXPECT_EQ (empty->getValueList()->size(), 0);
    ASSERT_EQ (holding->getValueList()->size(), 3);
    EXPECT_EQ (holding->getValueList()->getItem (2)->toString(), "c");
}

TEST_F (StateFixture, NonFiniteAndNonNumericTextsAreRefusedAndLoggedAndNumbersPastTheRangeClamped)
{
    // The bounds -1 and 1 let the table tell a refused value, which keeps 0.25, from one that was
    // accepted and clamped.
    auto* pan = add (*ParameterTypeFloat::instance, "pan");
    pan->getMinimum()->setAsDouble (-1.0);
    pan->getMaximum()->setAsDouble (1.0);
    pan->getValue()->setAsDouble (0.25);
    serializer->addControllable (controllable.get(), "engine");
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
        bool logged;
    };
    // For a float, a text is refused when it has no digits to read or its number is not finite. "
    // -.5 dB" passes because a number stands at its start. An int goes by its leading digits
    // instead: "1e999" gives 1 and "nan" gives 0, neither of them logged.
    const Case cases[] = {
        { "pan", "nan", "0.2500000000", true },
        { "pan", "NaN", "0.2500000000", true },
        { "pan", "inf", "0.2500000000", true },
        { "pan", "-inf", "0.2500000000", true },
        { "pan", "1e999", "0.2500000000", true },
        { "pan", "-1e999", "0.2500000000", true },
        { "gain", "nan", "0.5000000000", true },
        // a float text without a number would read as 0 and clamp to the minimum
        { "gain", "", "0.5000000000", true },
        { "gain", "abc", "0.5000000000", true },
        { "pan", "  ", "0.2500000000", true },
        { "pan", "-", "0.2500000000", true },
        { "pan", ".e1", "0.2500000000", true },
        { "pan", "x0.5", "0.2500000000", true },
        { "pan", " -.5 dB", "-0.5000000000", false },
        { "pan", "+1e-1", "0.1000000000", false },
        { "pan", "1.5", "1.0000000000", false },
        { "pan", "-1e300", "-1.0000000000", false },
        { "mode", "nan", "0", false }, // atoi reads no number
        { "mode", "1e999", "1", false },
        { "mode", "99999999999999999999", "2147483647", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + "=" + c.text);
        // Put back before each row, so that the kept value in the expected column does not depend
        // on earlier rows. "mode" needs no reset, since each of its rows stores a result.
        pan->getValue()->setAsDouble (0.25);
        value ("gain").setAsDouble (0.5);
        // Starts after the resets and just before the load, so the captured text belongs to this
        // row.
        sonivo::test::StderrCapture capture;
        const auto xml = juce::String ("<state><c prefix=\"engine\"><p name=\"") + c.name
                         + "\" value=\"" + c.text + "\"/></c></state>";
        ASSERT_EQ (serializer->loadFromString (xml), 0);
        EXPECT_EQ (serializer->valueToText (value (c.name)), c.expected);
        // The whole output is compared, so a second line or a different wording fails as well. The
        // path in the message is the prefix, a dot and the name.
        const auto logged = capture.text();
        if (c.logged)
            EXPECT_EQ (logged, std::string ("XmlStateSerializer\tWARN \tengine.") + c.name
                                   + ": refused the value \"" + c.text + "\", kept \"" + c.expected
                                   + "\"\n");
        else
            EXPECT_EQ (logged, "");
    }
}

TEST_F (StateFixture, AListWithARefusedItemKeepsAllItsItems)
{
    // With an empty prefix the logged path is the bare name, without a leading dot.
    serializer->addControllable (controllable.get(), {});
    sonivo::test::StderrCapture capture;
    ASSERT_EQ (serializer->loadFromString ("<state><c><p name=\"slices\">"
                                           "<v>0.5</v><v>nan</v><v>1</v></p></c></state>"),
               0);
    auto* list = controllable->findParameter ("slices")->getValueList();
    // A list is taken whole or not at all: the good items 0.5 and 1 are dropped along with "nan",
    // and the old 0.25 and 0.75 stay. The message quotes the refused item and then the kept list,
    // separated by blanks.
    ASSERT_EQ (list->size(), 2);
    EXPECT_EQ (list->getItem (0)->getAsDouble(), 0.25);
    EXPECT_EQ (list->getItem (1)->getAsDouble(), 0.75);
    EXPECT_EQ (capture.text(), "XmlStateSerializer\tWARN \tslices: refused the value \"nan\", "
                               "kept \"0.2500000000 0.7500000000\"\n");

    // A list without such an item is taken whole.
    ASSERT_EQ (serializer->loadFromString ("<state><c><p name=\"slices\">"
                                           "<v>0.5</v><v>1e300</v></p></c></state>"),
               0);
    // The pointer fetched before this load is read again, so the load has to put its items into
    // the same list object. 1e300 stays unclamped because "slices" has no bounds.
    ASSERT_EQ (list->size(), 2);
    EXPECT_EQ (list->getItem (1)->getAsDouble(), 1e300);
}

TEST_F (StateFixture, PathsAreLookedUpUnderEveryMatchingPrefix)
{
    // Both controllables are registered under the same prefix, so a lookup that misses in the
    // first has to go on to the second. The names are chosen to test the remainder after the
    // prefix: one contains a dot, the other is empty.
    juce::ReferenceCountedObjectPtr<BasicControllable> other (new BasicControllable());
    auto* otherGain = ParameterTypeFloat::instance->createParameter ("master.gain");
    other->addParameter (otherGain, false);
    auto* emptyName = ParameterTypeFloat::instance->createParameter ("");
    other->addParameter (emptyName, false);
    serializer->addControllable (controllable.get(), "engine");
    serializer->addControllable (other.get(), "engine");

    struct Case
    {
        const char* path;
        tvnControllableAPI::Parameter* expected;
    };
    // The prefix is matched with its case, one character is skipped, and what remains must equal a
    // name. "engine.master.gain" leaves "master.gain", which the first controllable lacks and the
    // second has. "engine" alone leaves nothing and finds the parameter with the empty name.
    // "gain" fails because it lacks the prefix.
    const Case cases[] = { { "engine.gain", controllable->findParameter ("gain") },
                           { "engine.master.gain", otherGain },
                           { "engine/master.gain", otherGain }, // the separator itself is not compared
                           { "engine", emptyName },
                           { "Engine.gain", nullptr },
                           { "gain", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (serializer->findParameterByPath (c.path), c.expected);
    }
}

TEST_F (StateFixture, ALoadedRootKeepsItsTagAndAttributesInLaterSaves)
{
    serializer->addControllable (controllable.get(), {});
    // The root and its attributes are kept from the loaded document, but its "c" children are
    // built anew from the registered controllables. The extra empty "c" is therefore gone in the
    // next save.
    ASSERT_EQ (serializer->loadFromString ("<foo a=\"1\"><c><p name=\"gain\" value=\"0.1\"/></c><c/></foo>"), 0);
    const auto xml = serializer->getXml();
    EXPECT_EQ (xml.getTagName(), "foo");
    EXPECT_EQ (xml.getStringAttribute ("a"), "1");
    EXPECT_EQ (xml.getNumChildElements(), 1);
    EXPECT_EQ (xml.getChildElement (0)->getChildByAttribute ("name", "gain")->getStringAttribute ("value"), "0.1000000000");
}

TEST_F (StateFixture, AMalformedDocumentFailsChangesNothingAndKeepsTheTree)
{
    serializer->addControllable (controllable.get(), {});
    // Loads a root named "bar" first, because the default "state" could not be told apart from a
    // tree that was reset by a failed load.
    ASSERT_EQ (serializer->loadFromString ("<bar b=\"2\"/>"), 0);
    // A text snapshot of the controllable, compared after each failure to show that no parameter
    // changed.
    const auto before = controllable->describe();

    // The first text contains a complete entry for "gain" before the fault. That 0.9 must not
    // arrive, so the document has to be parsed to its end before the first value is applied.
    for (const char* bad : { "<state><c><p name=\"gain\" value=\"0.9\"></c>", "", "not xml at all" })
    {
        SCOPED_TRACE (bad);
        EXPECT_EQ (serializer->loadFromString (bad), 1);
        EXPECT_EQ (controllable->describe(), before);
    }
    // A file that does not exist gives the same status as one that cannot be parsed.
    EXPECT_EQ (serializer->loadFromFile (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("missing-state.xml")), 1);

    const auto xml = serializer->getXml(); // the next save still works, on the previous root
    EXPECT_EQ (xml.getTagName(), "bar");
    EXPECT_EQ (xml.getNumChildElements(), 1);
}

TEST_F (StateFixture, EveryTypeRoundTripsThroughAFile)
{
    serializer->addControllable (controllable.get(), "engine");
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sonivo-state-test.xml");
    ASSERT_EQ (serializer->saveToFile (file), 0);
    // Taken before the changes below, so it describes what the file contains.
    const auto saved = controllable->describe();

    value ("gain").setAsDouble (0.123456789);
    value ("mute").setAsBool (false);
    value ("mode").setAsInt (99);
    value ("start").setAsInt (5);
    value ("name").setFromString ("outro");
    controllable->findParameter ("slices")->getValueList()->getItem (0)->setAsDouble (0.9);

    // A second serializer starts without a tree, so whatever comes back must have come from the
    // file.
    XmlStateSerializer::Ptr reader (new XmlStateSerializer());
    reader->addControllable (controllable.get(), "engine");
    ASSERT_EQ (reader->loadFromFile (file), 0);
    EXPECT_EQ (value ("start").getAsInt(), 5); // not saved (unset), so kept
    // The load left the 5 in place, whereas the snapshot was taken with "start" unset. Clearing it
    // restores that state for the comparison.
    value ("start").clear();
    EXPECT_EQ (controllable->describe(), saved);
    // Checked on its own in addition to the description, since the item was changed to 0.9 after
    // the save.
    EXPECT_EQ (controllable->findParameter ("slices")->getValueList()->getItem (0)->getAsDouble(), 0.25);
    // No folder can be created under /proc, so the write fails, and the failure must come back as
    // a status.
    EXPECT_EQ (serializer->saveToFile (juce::File ("/proc/forbidden/state.xml")), 1);
    file.deleteFile();
}

namespace
{
// Returns an empty text for a count of zero or less, which stateNestedTo relies on when no extra
// levels are needed.
std::string repeated (const char* text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

/** A state whose "gain" element holds nested elements, reaching depth levels in total. */
juce::String stateNestedTo (int depth)
{
    // A depth of 5 gives two nested "x" elements inside the three fixed levels. Depths below 3
    // cannot be produced, as the fixed elements are always there.
    const int extra = depth - 3; // "state", "c" and "p"
    return "<state><c><p name=\"gain\" value=\"0.25\">" + repeated ("<x>", extra) + repeated ("</x>", extra)
           + "</p></c></state>";
}
} // namespace

TEST_F (StateFixture, HostileDocumentsFailChangeNothingAndKeepTheTree)
{
    serializer->addControllable (controllable.get(), {});
    // As with malformed texts, the unusual root shows later whether the earlier tree survived.
    ASSERT_EQ (serializer->loadFromString ("<bar b=\"2\"/>"), 0);
    const auto before = controllable->describe();

    // Each of these overflows the stack inside the framework's parser, or never returns.
    const std::pair<const char*, std::string> documents[] = {
        { "100,000 levels deep", "<state><c>" + repeated ("<p>", 100000) + repeated ("</p>", 100000) + "</c></state>" },
        { "100,000 levels unclosed", "<state>" + repeated ("<c>", 100000) },
        { "levels hidden in an entity", "<!DOCTYPE state [<!ENTITY e \"" + repeated ("<c>", 100000) + "\">]><state>&e;</state>" },
        { "a self-referring entity", "<!DOCTYPE state [<!ENTITY a \"x&a;\">]><state><c><p name=\"gain\" value=\"&a;\"/></c></state>" },
        { "closing tags hidden in unknown entities", "<state>" + repeated ("<c>&</c>;", 100000) + "</state>" },
        { "an instruction after text", "<state><c><p name=\"gain\" value=\"0.9\"/>x<?p?>y</c></state>" },
        { "one level past the bound", stateNestedTo (BoundedXmlReader::maxDepth + 1).toStdString() },
    };
    // One file is reused for all documents and deleted after the last of them.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sonivo-hostile-state.xml");
    for (const auto& [name, text] : documents)
    {
        // The length is passed along, so the text is converted from its known size instead of
        // being scanned for an end.
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size())));
        // The loads are stored as functions, so each runs later, inside its own capture. The byte
        // variant passes one more than the size and so includes the terminating zero, which
        // std::string guarantees to be there.
        const std::pair<const char*, std::function<int()>> loads[] = {
            { "string", [&] { return serializer->loadFromString (juce::String::fromUTF8 (text.data(), (int) text.size())); } },
            { "file", [&] { return serializer->loadFromFile (file); } },
            { "host bytes", [&] { return serializer->loadFromBinary (text.data(), text.size() + 1); } },
        };
        for (const auto& [how, load] : loads)
        {
            SCOPED_TRACE (juce::String (name) + " from " + how);
            sonivo::test::StderrCapture capture;
            // The status must be the same for all three sources, so the depth and entity checks
            // cannot sit in just one of the load paths.
            EXPECT_EQ (load(), 1);
            // The refusal is logged, naming what was refused.
            const auto logged = juce::String (capture.text());
            EXPECT_TRUE (logged.startsWith ("XmlStateSerializer\tWARN \t")) << logged;
            // Only the file load has a path to name, and the message must contain it in quotes.
            if (juce::String (how) == "file")
            {
                EXPECT_TRUE (logged.contains (file.getFullPathName().quoted())) << logged;
            }
            // One of the documents carries a "gain" of 0.9 ahead of the part that gets it refused,
            // so this also catches values applied too early.
            EXPECT_EQ (controllable->describe(), before);
            // Asking for the tree rebuilds it as a save would, which shows that the serializer is
            // still usable after the refusal.
            const auto xml = serializer->getXml();
            EXPECT_EQ (xml.getTagName(), "bar");
            EXPECT_EQ (xml.getStringAttribute ("b"), "2");
        }
    }
    file.deleteFile();
}

// Counterpart to the refusal of one level more: together they fix the bound exactly, so an
// off-by-one in either direction fails one of the two tests.
TEST_F (StateFixture, AStateNestedToTheBoundLoadsFromEverySource)
{
    serializer->addControllable (controllable.get(), {});
    const auto text = stateNestedTo (BoundedXmlReader::maxDepth);
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sonivo-deep-state.xml");
    ASSERT_TRUE (file.replaceWithText (text));
    // Here the byte count leaves out the terminating zero, unlike in the test above.
    const std::pair<const char*, std::function<int()>> loads[] = {
        { "string", [&] { return serializer->loadFromString (text); } },
        { "file", [&] { return serializer->loadFromFile (file); } },
        { "host bytes", [&] { return serializer->loadFromBinary (text.toRawUTF8(), text.getNumBytesAsUTF8()); } },
    };
    for (const auto& [how, load] : loads)
    {
        SCOPED_TRACE (how);
        // Set back before each load, so that the 0.25 read afterwards must come from this source
        // and not from the one before.
        value ("gain").setAsDouble (0.5);
        EXPECT_EQ (load(), 0);
        EXPECT_EQ (value ("gain").getAsDouble(), 0.25);
    }
    file.deleteFile();
}
