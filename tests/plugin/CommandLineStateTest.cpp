/*
 * Checks that controllable parameters survive being written as command-line text such as
 * "--engine.mode=3 " and read back, through a string or a file. The fixture hands one small
 * controllable to a serializer; the tests change its parameters directly, save, overwrite them and
 * load, then compare values, list entries, return codes and logged warnings. Exact expected
 * strings pin the written format: the quoting, the ten decimals of floats and the space after each
 * argument. The last test uses no fixture and carries values from one whole engine to another.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/CommandLineStateSerializer.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

using namespace tvnControllableLib;
using tvnControllableToolbox::CommandLineStateSerializer;

namespace
{
/** A controllable "loop0" with a float gain (default 1), a bool mute, an int mode, a text
    fileName, a transient float meter and a list of texts "tags", registered under the prefix
    "engine" of a command-line serializer. */
class CommandLineFixture : public ::testing::Test
{
protected:
    CommandLineFixture ()
    {
        controllable = new BasicControllable ();
        gain = add (*ParameterTypeFloat::instance, "gain");
        // Default and value are set together so that gain starts out unchanged; the empty text
        // expected in the first test depends on it.
        gain->getDefaultValue ()->setAsDouble (1.0);
        gain->getValue ()->setAsDouble (1.0);
        mute = add (*ParameterTypeBool::instance, "mute");
        mode = add (*ParameterTypeInt::instance, "mode");
        fileName = add (*ParameterTypeString::instance, "fileName");
        meter = add (*ParameterTypeFloat::instance, "meter", true);
        tags = add (*ParameterTypeString::volatileInstance, "tags");
        serializer = new CommandLineStateSerializer ();
        serializer->addControllable (controllable.get (), "engine");
    }

    // Tests also call this after the constructor has handed the controllable to the serializer, as
    // with "pan" and "points", so loading has to find parameters added later. The result is a raw
    // pointer, kept without a reference of its own: use it only while the fixture's controllable
    // lives.
    tvnControllableAPI::Parameter* add (tvnControllableAPI::ParameterType& type,
                                        const juce::String& name, bool transient = false)
    {
        auto* parameter = type.createParameter (name);
        controllable->addParameter (parameter, transient);
        return parameter;
    }

    // Compares entries by their own text, so lists of numbers can be checked too. An entry of 1.0
    // gives "1" here, not the ten decimals that the serializer writes.
    juce::StringArray listTexts (tvnControllableAPI::Parameter* parameter)
    {
        juce::StringArray texts;
        for (auto* item : parameter->getValueList ()->getItems ())
            texts.add (item->toString ());
        return texts;
    }

    juce::ReferenceCountedObjectPtr<BasicControllable> controllable;
    tvnControllableAPI::Parameter *gain, *mute, *mode, *fileName, *meter, *tags;
    CommandLineStateSerializer::Ptr serializer;
};
} // namespace

TEST_F (CommandLineFixture, WritesOnlyValuesThatDifferFromTheirDefaults)
{
    // Every scalar at its default and the list empty: nothing to write.
    EXPECT_EQ (serializer->saveToString (), "");

    mode->getValue ()->setAsInt (3);
    meter->getValue ()->setAsDouble (0.25); // transient: never written
    EXPECT_EQ (serializer->saveToString (), "--engine.mode=3 ");

    // Gain is set after mode but expected before it: the order of the arguments does not follow
    // the order of the edits.
    gain->getValue ()->setAsDouble (0.5);
    EXPECT_EQ (serializer->saveToString (), "--engine.gain=0.5000000000 --engine.mode=3 ");
}

TEST_F (CommandLineFixture, WritesAListAsItsFirstEntryFollowedByBareWords)
{
    for (auto* text : {"1", "2", "3"})
        tags->getValueList ()->addString (text);
    // Only the first entry stands behind the "="; the others follow as separate words, which the
    // reader has to collect up to the next argument.
    EXPECT_EQ (serializer->saveToString (), "--engine.tags=1 2 3 ");
}

TEST_F (CommandLineFixture, QuotesAndEscapesValuesThatWouldNotReadBack)
{
    struct Case
    {
        const char* value;
        const char* written;
    };
    // The literals carry C++ escapes on top of the serializer's own. The value C:\x, for one, is
    // written as "C:\\x" with its quotes, while the dollar sign gets quotes but no backslash. A
    // leading dash is quoted because a bare one could pass for an argument, and an empty value
    // because it would otherwise leave no word at all.
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"/a b.wav", "\"/a b.wav\""},
        {"C:\\x", "\"C:\\\\x\""},
        {"$HOME", "\"$HOME\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"-x", "\"-x\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (CommandLineStateSerializer::quoteIfNeeded (c.value), juce::String (c.written));
    }
}

TEST_F (CommandLineFixture, OddValuesComeBackUnchangedThroughTextAndFile)
{
    const char* odd[] = {"/a b.wav",        "two  blanks",     "tab\there", "line\nbreak",
                         "quote \" inside", "back\\slash\\",   "\\\"",      "$(rm -rf ~)",
                         "`id`; echo x",    "--engine.mode=9", "-",         "trailing ",
                         " leading",        "ünïcødé ✓",       "a=b=c",     "\"\""};
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("command-line-state.txt");
    for (const char* value : odd)
    {
        SCOPED_TRACE (value);
        fileName->getValue ()->setFromString (juce::String::fromUTF8 (value));
        // The odd text goes in as the first list entry too, since entries are written as words of
        // their own. After it come an empty entry, which must not vanish, and one that looks like
        // an argument, which must stay text.
        tags->getValueList ()->clear ();
        tags->getValueList ()->addString (juce::String::fromUTF8 (value));
        tags->getValueList ()->addString ("");
        tags->getValueList ()->addString ("--engine.mute=true");
        // A witness for the rest of the text: if a badly closed quote swallowed the mode argument,
        // the value would stay at the 0 set before loading.
        mode->getValue ()->setAsInt (7);
        const auto text = serializer->saveToString ();
        // Both forms are saved before the loop below overwrites the parameters, so each pass loads
        // the same state.
        ASSERT_EQ (serializer->saveToFile (file), 0);

        for (int viaFile = 0; viaFile < 2; ++viaFile)
        {
            SCOPED_TRACE (viaFile ? "file" : "text");
            // Reset in each pass to values that differ from the expected ones; otherwise the file
            // pass could succeed on what the text pass left behind.
            fileName->getValue ()->setFromString ("other");
            tags->getValueList ()->clear ();
            mode->getValue ()->setAsInt (0);
            EXPECT_EQ (
                viaFile ? serializer->loadFromFile (file) : serializer->loadFromString (text), 0);
            EXPECT_EQ (fileName->getValue ()->toString (), juce::String::fromUTF8 (value));
            EXPECT_EQ (listTexts (tags), (juce::StringArray{juce::String::fromUTF8 (value), "",
                                                            "--engine.mute=true"}));
            EXPECT_EQ (mode->getValue ()->getAsInt (), 7);
            EXPECT_FALSE (mute->getValue ()->getAsBool ()); // a list entry, not an argument
        }
    }
    file.deleteFile ();
}

TEST_F (CommandLineFixture, SavingToAFileReplacesItsContent)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("command-line-replace.txt");
    // The old content is 950 characters long and the new one 16, so a save that overwrote without
    // truncating would leave old arguments behind.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("--engine.mute=true ", 50)));
    mode->getValue ()->setAsInt (2);
    ASSERT_EQ (serializer->saveToFile (file), 0);
    EXPECT_EQ (file.loadFileAsString (), "--engine.mode=2 ");
    file.deleteFile ();
}

TEST_F (CommandLineFixture, AFileThatCannotBeWrittenIsReported)
{
    // A plain file where the folder should be: nothing can be created below it.
    const auto blocker =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("cl-blocker");
    ASSERT_TRUE (blocker.replaceWithText ("keep"));
    mode->getValue ()->setAsInt (2);
    // A failed save is told by the return value 1, where success gives 0, and must leave the
    // blocking file as it was.
    EXPECT_EQ (serializer->saveToFile (blocker.getChildFile ("state.txt")), 1);
    EXPECT_EQ (blocker.loadFileAsString (), "keep");
    blocker.deleteFile ();
}

TEST_F (CommandLineFixture, ReaderSkipsBareWordsUnknownPathsAndReadsAsTheTypeDoes)
{
    fileName->getValue ()->setFromString ("before");
    // Takes in turn a word before any argument, an unknown path, a number with trailing letters
    // (12abc reads as 12), a word after a scalar, a bool in capitals, and a name without "=",
    // which replaces "before" with an empty text. None of these makes the load fail: it still
    // returns 0.
    EXPECT_EQ (
        serializer->loadFromString ("stray --engine.nothing=4 --engine.mode=12abc word "
                                    "--engine.mute=TRUE --engine.gain=0.25x --engine.fileName"),
        0);
    EXPECT_EQ (mode->getValue ()->getAsInt (), 12);
    EXPECT_FALSE (mute->getValue ()->getAsBool ()); // only "true" is true
    EXPECT_DOUBLE_EQ (gain->getValue ()->getAsDouble (), 0.25);
    EXPECT_EQ (fileName->getValue ()->toString (), "");
    EXPECT_EQ (tags->getValueList ()->size (), 0);
}

TEST_F (CommandLineFixture, AListArgumentReplacesTheWholeList)
{
    // Four old entries against three new ones: a reader that overwrote entry by entry would leave
    // "old4" at the end.
    for (auto* text : {"old1", "old2", "old3", "old4"})
        tags->getValueList ()->addString (text);
    // The quotes keep "b c" one entry. The final "e" follows a scalar argument, so it must not be
    // added to the list before it.
    serializer->loadFromString ("--engine.tags=a \"b c\" d --engine.mode=1 e");
    EXPECT_EQ (listTexts (tags), (juce::StringArray{"a", "b c", "d"}));
    EXPECT_EQ (mode->getValue ()->getAsInt (), 1);
}

TEST_F (CommandLineFixture, NonFiniteNumbersAreRefusedAndLoggedAndNumbersPastTheRangeClamped)
{
    auto* pan = add (*ParameterTypeFloat::instance, "pan");
    pan->getMinimum ()->setAsDouble (-1.0);
    pan->getMaximum ()->setAsDouble (1.0);
    struct Case
    {
        const char* text;
        double expected;
        bool logged;
    };
    // 1e999 is too large for a double and becomes infinity, so it is refused like "inf". -1e300 is
    // still finite and is therefore clamped to the minimum of -1, without a warning.
    const Case cases[] = {{"nan", 0.25, true},     {"-nan", 0.25, true},  {"inf", 0.25, true},
                          {"-inf", 0.25, true},    {"1e999", 0.25, true}, {"2", 1.0, false},
                          {"-1e300", -1.0, false}, {"0.5", 0.5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Set anew for each case, because a refused value leaves the earlier one in place and the
        // warning quotes it. 0.25 is exact in binary, so the plain equality check below holds.
        pan->getValue ()->setAsDouble (0.25);
        sonivo::test::StderrCapture capture;
        // A refused value is only logged; the load itself still returns 0.
        EXPECT_EQ (serializer->loadFromString (juce::String ("--engine.pan=") + c.text + " "), 0);
        EXPECT_EQ (pan->getValue ()->getAsDouble (), c.expected);
        if (c.logged)
            EXPECT_EQ (capture.text (),
                       std::string (
                           "CommandLineStateSerializer\tWARN \tengine.pan: refused the value \"") +
                           c.text + "\", kept \"0.2500000000\"\n");
        else
            EXPECT_EQ (capture.text (), "");
    }
}

TEST_F (CommandLineFixture, AListWithARefusedEntryKeepsAllItsEntries)
{
    auto* points = add (*ParameterTypeFloat::volatileInstance, "points");
    points->getValueList ()->addDouble (0.5);
    sonivo::test::StderrCapture capture;
    // One bad entry rejects the whole list: neither 1 nor 3 may get in, and the old 0.5 stays.
    // Reading goes on after it, so mode still becomes 2.
    serializer->loadFromString ("--engine.points=1 inf 3 --engine.mode=2 ");
    EXPECT_EQ (listTexts (points), (juce::StringArray{"0.5"}));
    EXPECT_EQ (mode->getValue ()->getAsInt (), 2);
    EXPECT_EQ (capture.text (),
               "CommandLineStateSerializer\tWARN \tengine.points: refused the value "
               "\"inf\", kept \"0.5000000000\"\n");

    // With finite numbers the same list is replaced as usual, and the last entry is read although
    // no space follows it.
    serializer->loadFromString ("--engine.points=1 2 3");
    EXPECT_EQ (listTexts (points), (juce::StringArray{"1", "2", "3"}));
}

TEST (CommandLineEngineState, CarriesTheLoopsPitchAndFormantSlicesAsEverySequencersSlices)
{
    // A scalar parameter is written by its value: the slices parameters of all sequencers by
    // the value of the slice playing, pitch and formant as the others.
    const auto makeSerializer = [] (SonivoEngine& engine)
    {
        // Returned as a counted pointer, so the temporary serializer lives until the save or load
        // called on it has finished.
        CommandLineStateSerializer::Ptr serializer (new CommandLineStateSerializer ());
        serializer->addControllable (engine.getControllable (), "engine");
        return serializer;
    };
    SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
    auto* root = engine->getControllable ();
    const struct
    {
        // The leading dashes and the trailing space in text make the search below match one
        // complete argument, not part of a longer path or number.
        const char* path;
        double value;
        const char* text;
    } rows[] = {
        {"loop4.pitchSemitones.slices", 5.0, "--engine.loop4.pitchSemitones.slices=5.0000000000 "},
        {"loop4.formantFactor.slices", 1.5, "--engine.loop4.formantFactor.slices=1.5000000000 "},
        {"loop4.gain.slices", 0.5, "--engine.loop4.gain.slices=0.5000000000 "},
    };
    // All rows are set before the single save, so the three arguments must stand side by side in
    // one text.
    for (const auto& row : rows)
        root->findParameter (row.path)->getValue ()->setAsDouble (row.value);
    const auto text = makeSerializer (*engine)->saveToString ();

    // A second engine starts from its own initial values, so the values checked below can only
    // match by way of the text.
    SonivoEngine::Ptr fresh (new SonivoEngine (nullptr));
    makeSerializer (*fresh)->loadFromString (text);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        // A search and not an equality check, since an engine has many more parameters than these
        // rows and the text may hold others.
        EXPECT_TRUE (text.contains (row.text));
        EXPECT_EQ (fresh->getControllable ()->findParameter (row.path)->getValue ()->getAsDouble (),
                   row.value);
    }
    fresh = nullptr;
    engine = nullptr;
}
