/*
 * Checks the player's settings from stored text to typed value and back. The fixture removes the
 * settings object and both files around each test. A test then writes a file by hand or starts
 * without one, lets SonivoSettings::getInstance build the object from it, and compares parameter
 * values or the text found on disk. Because the object is one per process and saves when deleted,
 * a test must delete it before it rewrites the file or expects a fresh read. Saves and alias
 * updates run through JUCE's message loop, so tests pump messages before they look. The
 * SettingsConverters tests need no file and call the converters directly.
 */
#include "controllable/lib/DecibelValueConverter.h"
#include "controllable/lib/DecibelValueModifier.h"
#include "engine/settings/OutputBusValueConverter.h"
#include "engine/settings/PlayerFolders.h"
#include "engine/settings/SettingsFileLocation.h"
#include "engine/settings/SettingsValueConverters.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
// Parses the file from disk on each call, so it sees what has been saved and not changes still
// held in memory. A file that is absent or cannot be parsed gives the same "<missing>" as an
// absent key, which keeps a stored empty value distinguishable.
juce::String storedText (const juce::File& file, const juce::String& key)
{
    if (auto xml = juce::parseXML (file))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
    return "<missing>";
}

// Uses the options of the real settings file so that the format matches. PropertiesFile loads an
// existing file first, so keys already there survive unless values replaces them. It returns void
// because ASSERT_TRUE needs that; a failed save leaves this helper, not the calling test.
void writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    auto options = SettingsFileLocation::makeOptions();
    juce::PropertiesFile properties (file, options);
    for (const auto& key : values.getAllKeys())
        properties.setValue (key, values[key]);
    ASSERT_TRUE (properties.save());
}

/** Starts every test with no settings object and no settings file anywhere. */
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object goes before the files do: deleting it writes pending changes, which would
        // otherwise bring a deleted file back.
        SonivoSettings::deleteInstance();
        // createTempFile picks an unused name and creates nothing, so by default there is no
        // previous file to take settings from.
        previousFile = juce::File::createTempFile ("previous-settings.xml");
        SonivoSettings::setPreviousLocation (previousFile);
        currentFile.deleteFile();
    }

    void TearDown() override
    {
        // The observer may capture a test's locals by reference. A failed ASSERT can end the test
        // before it clears the observer itself, so it is dropped here before anything else can
        // construct the object.
        SonivoSettings::setConstructionObserver ({});
        SonivoSettings::deleteInstance();
        currentFile.deleteFile();
        previousFile.deleteFile();
        SonivoSettings::setPreviousLocation ({});
    }

    const juce::File currentFile = SettingsFileLocation::getCurrentFile();
    juce::File previousFile;
};
} // namespace

TEST_F (SettingsTest, TheFileLiesInTheKestrovaFolderOfTheConfigFolder)
{
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (currentFile, config.getChildFile ("kestrova/Sonivo Player V3.xml"));
    EXPECT_EQ (getPlayerDocumentsFolder().getFileName(), "SonivoPlayer");
    EXPECT_TRUE (getPlayerDocumentsFolder().isDirectory());
}

TEST_F (SettingsTest, WithoutAFileEverySettingHasItsDefault)
{
    auto* settings = SonivoSettings::getInstance();
    ASSERT_NE (settings, nullptr);
    struct Case
    {
        const char* key;
        juce::String text;
    };
    // Expected texts are what the converters print, not the raw values: a delay of 1000 shows as
    // "1.0s". The text is a juce::String because the cache folder's path is only known at run
    // time.
    const Case cases[] = {
        { "enablePrelistenSyncOnStartup", "false" },
        { "enablePrelistenIntonixSyncOnStartup", "false" },
        { "enableMasterRealtimeStretching", "false" },
        { "enableMultipleOutputs", "true" },
        { "showPadView", "true" },
        { "WideVivaroMode", "false" },
        { "m_bEnableTooltips", "true" },
        { "prelistenLevelDb", "-3.00 dB" },
        { "prelistenOutputBus", "Out 1-2" },
        { "renderCacheDirectoryName", getPlayerDocumentsFolder().getChildFile ("RenderCache").getFullPathName() },
        { "renderCacheMaxSizeGb", "4.0 GB" },
        { "renderCacheMinAvailableGb", "1.0 GB" },
        { "guiWidthOnStartup", "Medium" },
        { "preferredView", "1" },
        { "tooltipDelayMs", "1.0s" },
        { "maxIntonixInstanceCount", "4" },
        { "vivroPoolOverlayHelpWasClosedOnce", "false" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto* parameter = settings->findParameter (c.key);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getValue()->toString(), c.text);
    }
    // -3 dB is 10^(-3/20) = 10^-0.15, about 0.708. The power is taken in float and then widened,
    // since the comparison is exact and a double power would differ in the later digits.
    EXPECT_EQ (settings->prelistenLevel.value.get(), (double) std::pow (10.0f, -0.15f));
    EXPECT_EQ (settings->maxIntonixInstanceCount.choices.getEntry (9).get(), 32);
    EXPECT_EQ (SonivoSettings::getSampleFolder(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (SonivoSettings::getExportFolder(), getPlayerDocumentsFolder().getChildFile ("ExportedLoops"));
    EXPECT_TRUE (SonivoSettings::getExportFolder().isDirectory());
}

TEST_F (SettingsTest, StoredTextsReadThroughTheConverters)
{
    // One double serves every type: true is 1, a bus is its zero-based index ("Out 3-4" is 1) and
    // a delay is in milliseconds, so "2.5s" is 2500.
    struct Case
    {
        const char* key;
        const char* stored;
        double expected;
    };
    const Case cases[] = {
        { "tooltipDelayMs", "2.5s", 2500 },
        { "guiWidthOnStartup", "Extra Large", 756 },
        { "renderCacheMaxSizeGb", "2,5 GB", 2.5 },
        { "prelistenOutputBus", "Out 3-4", 1 },
        { "enableMasterRealtimeStretching", "true", 1 },
        { "prelistenLevel", "0.5", 0.5 },
    };
    // Unreadable text need not give the setting's default: "abc" reads as 4000 although the
    // default delay is 1000. "Custom" likewise has a width of its own, 672.
    const Case secondCases[] = {
        { "tooltipDelayMs", "abc", 4000 },
        { "guiWidthOnStartup", "Custom", 672 },
        { "renderCacheMaxSizeGb", "12 gb", 10.0 },   // clamped to the maximum
        { "prelistenOutputBus", "Out 31-32", 15 },
        { "renderCacheMinAvailableGb", "0,1", 0.5 }, // clamped to the minimum
        { "prelistenLevel", "0.7", 0.7 },
    };
    const Case thirdCases[] = {
        { "tooltipDelayMs", "20ms", 50 }, // clamped to the minimum
        { "guiWidthOnStartup", "Small", 504 },
        { "renderCacheMaxSizeGb", "7.5", 7.5 },
        { "prelistenOutputBus", "2", 2 },
        { "maxIntonixInstanceCount", "12", 12 },
        { "prelistenLevel", "1.0", 1.0 },
    };
    for (const auto* table : { cases, secondCases, thirdCases })
    {
        juce::StringPairArray values;
        // The arrays have decayed to pointers in the list above and lost their size, so each table
        // must have exactly six rows.
        for (int i = 0; i < 6; ++i)
            values.set (table[i].key, table[i].stored);
        writeSettingsFile (currentFile, values);
        auto* settings = SonivoSettings::getInstance();
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (juce::String (table[i].key) + " = " + table[i].stored);
            EXPECT_NEAR (settings->findParameter (table[i].key)->getValue()->getAsDouble(), table[i].expected, 1e-9);
        }
        // Without this the next round would get the same object back, still holding the values of
        // the previous table.
        SonivoSettings::deleteInstance();
    }
}

TEST_F (SettingsTest, StoredNumbersThatAreNotFiniteKeepTheDefaultAndAreLoggedHugeOnesAreClamped)
{
    struct Case
    {
        const char* key;
        const char* stored;
        double expected;
        const char* kept; // the logged text of the kept value; none when the text is taken
    };
    const double defaultLevel = (double) std::pow (10.0f, -0.15f);
    // A key can occur once per file, so the cases are spread over several tables. What counts is
    // whether the number read is finite: "1e999" overflows a double to infinity and is refused,
    // while "1e300 GB" is finite and clamped to 10. "4294967297" is 2^32 + 1, which would wrap to
    // the valid bus 1 if it were cut to 32 bits; saturating gives the largest int.
    const Case tables[][4] = {
        { { "prelistenLevel", "nan", defaultLevel, "0.707946" },
          { "renderCacheMaxSizeGb", "inf GB", 4.0, "4.0 GB" },
          { "tooltipDelayMs", "nans", 1000, "1.0s" },
          { "renderCacheMinAvailableGb", "-1e999", 1.0, "1.0 GB" } },
        { { "prelistenLevel", "-inf", defaultLevel, "0.707946" },
          { "renderCacheMaxSizeGb", "1e300 GB", 10.0, nullptr }, // clamped to the maximum
          { "tooltipDelayMs", "99999999999999999999ms", 4000, nullptr },
          { "renderCacheMinAvailableGb", "-1e300", 0.5, nullptr } },
        { { "prelistenLevel", "1e999", defaultLevel, "0.707946" },
          { "renderCacheMaxSizeGb", "NaN", 4.0, "4.0 GB" },
          { "tooltipDelayMs", "1e300s", 4000, nullptr },
          // not a bus name: read as a number, and there is none
          { "prelistenOutputBus", "Out 2147483647-2147483648", 0, nullptr } },
        { { "tooltipDelayMs", "-infs", 1000, "1.0s" },
          { "maxIntonixInstanceCount", "-99999999999", std::numeric_limits<int>::min(), nullptr },
          // choices but no bounds: saturated only
          { "preferredView", "99999999999", std::numeric_limits<int>::max(), nullptr },
          { "prelistenOutputBus", "4294967297", std::numeric_limits<int>::max(), nullptr } },
    };
    for (const auto& table : tables)
    {
        juce::StringPairArray values;
        for (const auto& c : table)
            values.set (c.key, c.stored);
        currentFile.deleteFile(); // each table stores only its own keys
        writeSettingsFile (currentFile, values);
        // Capturing has to begin before getInstance, because the refusals are logged while the
        // object reads its file.
        sonivo::test::StderrCapture capture;
        auto* settings = SonivoSettings::getInstance();
        const auto logged = juce::String (capture.text());
        int refusals = 0;
        for (const auto& c : table)
        {
            SCOPED_TRACE (juce::String (c.key) + " = " + c.stored);
            EXPECT_EQ (settings->findParameter (c.key)->getValue()->getAsDouble(), c.expected);
            if (c.kept != nullptr)
            {
                ++refusals;
                const auto line = juce::String ("SonivoSettings\tWARN \t") + c.key
                                  + ": refused the stored value \"" + c.stored + "\", kept \""
                                  + c.kept + "\"\n";
                EXPECT_TRUE (logged.contains (line)) << logged;
            }
        }
        // The line count shows that clamped and saturated values log nothing. trimEnd drops the
        // final newline so that no empty last line is counted.
        EXPECT_EQ (juce::StringArray::fromLines (logged.trimEnd()).size(), refusals) << logged;
        SonivoSettings::deleteInstance();
    }
}

TEST (SettingsConverters, ValuesBecomeTheirTexts)
{
    const TooltipDelayValueConverter delay;
    const GuiWidthValueConverter width;
    const GigaByteValueConverter gigabytes;
    const OutputBusValueConverter bus;
    struct Case
    {
        const tvnControllableAPI::ValueConverter* converter;
        int value;
        const char* text;
    };
    // Delays below a second print in ms, and a width matching no preset, such as 700, prints
    // "Custom". Bus n prints channels 2n+1 and 2n+2, so 15 gives 31-32. At the limits of int that
    // sum needs 64 bits, and the negative second channel gives the double dash.
    const Case intCases[] = {
        { &delay, 500, "500ms" }, { &delay, 1000, "1.0s" }, { &delay, 2500, "2.5s" },
        { &width, 420, "Extra Small" }, { &width, 756, "Extra Large" }, { &width, 700, "Custom" },
        { &bus, 0, "Out 1-2" }, { &bus, 1, "Out 3-4" }, { &bus, 15, "Out 31-32" },
        // The bus setting has choices but no bounds, so a file can give it any int.
        { &bus, std::numeric_limits<int>::max(), "Out 4294967295-4294967296" },
        { &bus, std::numeric_limits<int>::min(), "Out -4294967295--4294967294" },
    };
    for (const auto& c : intCases)
    {
        juce::String text;
        EXPECT_EQ (c.converter->intToText (c.value, text), 0);
        EXPECT_EQ (text, c.text);
    }
    juce::String text;
    gigabytes.doubleToText (4.0, text);
    EXPECT_EQ (text, "4.0 GB");

    // Starts at -1 so that the first 0 must have been written by the converter. "Out 2-3" is
    // refused because a bus begins on an odd channel.
    int number = -1;
    for (const char* unreadable : { "Out 2-3", "Out x-y", "Output", "Out 2147483647-2147483648" })
    {
        bus.textToInt (unreadable, number);
        EXPECT_EQ (number, 0) << unreadable;
    }
}

TEST (SettingsConverters, DecibelTextsOfGains)
{
    const tvnControllableLib::DecibelValueModifier modifier (10.0, 20.0, 1.0, -300.0);
    const tvnControllableLib::DecibelValueConverter converter (" dB", 2, true, 1.0, "-inf", -300.0);
    struct Case
    {
        double gain;
        const char* text;
    };
    // The modifier turns a gain into 20 * log10(gain), so 0.5 becomes -6.02. Zero has no logarithm
    // and takes the floor of -300, which the converter prints as "-inf".
    const Case cases[] = { { 0.0, "-inf dB" }, { 1.0, "0.00 dB" }, { std::pow (10.0, 1.5 / 20.0), "+1.50 dB" }, { 0.5, "-6.02 dB" } };
    for (const auto& c : cases)
    {
        double decibels = 0.0;
        juce::String text;
        modifier.readDouble (nullptr, c.gain, decibels);
        converter.doubleToText (decibels, text);
        EXPECT_EQ (text, c.text) << c.gain;
    }
    // The way back must give exactly 0 for the floor, whereas the plain formula would give
    // 10^(-300/20) = 1e-15. The gain starts at 1.0 so that a write that did nothing would show.
    double decibels = 0.0, gain = 1.0;
    converter.textToDouble ("-inf dB", decibels);
    modifier.writeDouble (nullptr, decibels, gain);
    EXPECT_EQ (decibels, -300.0);
    EXPECT_EQ (gain, 0.0);
    converter.textToDouble ("+1.50 DB", decibels);
    EXPECT_NEAR (decibels, 1.5, 1e-12);
}

TEST_F (SettingsTest, AliasesWriteTheirTargetAndAreNeverStored)
{
    auto* settings = SonivoSettings::getInstance();
    // This alias is the inverse of its target: switching multiple outputs off switches master
    // stretching on. The target's value follows at once, but the properties file learns of it
    // through the message loop, hence the wait below.
    settings->enableMultipleOutputs.value.set (false);
    EXPECT_TRUE (settings->enableMasterRealtimeStretching.value.get());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return SonivoSettings::getPropertiesFile().getValue ("enableMasterRealtimeStretching") == "true"; }));

    settings->enableMultipleOutputs.value.set (true);
    EXPECT_FALSE (settings->enableMasterRealtimeStretching.value.get());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return SonivoSettings::getPropertiesFile().getValue ("enableMasterRealtimeStretching") == "false"; }));

    settings->prelistenLevelDb.value.set (-6.0);
    EXPECT_NEAR (settings->prelistenLevel.value.get(), std::pow (10.0, -6.0 / 20.0), 1e-12);
    settings->prelistenLevelDb.value.set (-60.0); // below the decibel minimum
    EXPECT_NEAR (settings->prelistenLevelDb.value.get(), -30.0, 1e-9);
    // Lets the last level change reach the properties before the object is deleted.
    pumpMessagesFor (100);

    SonivoSettings::deleteInstance(); // writes the pending changes
    EXPECT_EQ (storedText (currentFile, "enableMasterRealtimeStretching"), "false");
    EXPECT_EQ (storedText (currentFile, "enableMultipleOutputs"), "<missing>");
    EXPECT_EQ (storedText (currentFile, "prelistenLevelDb"), "<missing>");
    // The clamped -30 dB is stored as a gain of about 0.0316. The tolerance is wider than above
    // because the value has been through text.
    EXPECT_NEAR (storedText (currentFile, "prelistenLevel").getDoubleValue(), std::pow (10.0, -30.0 / 20.0), 1e-5);
}

TEST_F (SettingsTest, AChangeIsWrittenThreeSecondsAfterTheLastOneAndTheSampleFolderAtOnce)
{
    auto* settings = SonivoSettings::getInstance();
    settings->showPadView.value.set (false);
    // Two waits of 2000 ms put the check 4 s after the first change but 2 s after the second, so a
    // delay counted from the first would already have written the file.
    pumpMessagesFor (2000);
    settings->guiWidthOnStartup.value.set (756);
    const auto lastChange = juce::Time::getMillisecondCounter();
    pumpMessagesFor (2000);
    EXPECT_FALSE (currentFile.existsAsFile()); // the second change restarted the delay

    ASSERT_TRUE (pumpMessagesUntil ([&] { return storedText (currentFile, "guiWidthOnStartup") == "Extra Large"; }, 8000));
    // The clock is read just after the change is set, so the 100 ms below three seconds allow for
    // that and for timer inaccuracy.
    EXPECT_GE (juce::Time::getMillisecondCounter() - lastChange, 2900u);
    EXPECT_EQ (storedText (currentFile, "showPadView"), "false");

    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("samples here");
    SonivoSettings::setSampleFolder (folder);
    // No messages are pumped between the call and this read, so the folder must have been saved
    // inside setSampleFolder.
    EXPECT_EQ (storedText (currentFile, "sampleFolder"), folder.getFullPathName());
    EXPECT_EQ (SonivoSettings::getSampleFolder(), folder);
}

TEST_F (SettingsTest, AFileOnlyInThePreviousLocationIsCopiedAndLeftAsItWas)
{
    juce::StringPairArray values;
    values.set ("showPadView", "false");
    values.set ("tooltipDelayMs", "500ms");
    values.set ("userbankFolder", "/somewhere/userbanks");
    writeSettingsFile (previousFile, values);
    // Taken before the object exists, so that any write to the previous file during the copy or
    // the later save shows up in the comparisons.
    const auto previousBytes = previousFile.loadFileAsString();
    const auto previousTime = previousFile.getLastModificationTime();

    auto* settings = SonivoSettings::getInstance();
    EXPECT_FALSE (settings->showPadView.value.get());
    EXPECT_EQ (settings->tooltipDelayMs.value.get(), 500);
    EXPECT_EQ (SonivoSettings::getUserbankFolder(), juce::File ("/somewhere/userbanks"));

    SonivoSettings::deleteInstance();
    EXPECT_EQ (storedText (currentFile, "showPadView"), "false");
    EXPECT_EQ (storedText (currentFile, "tooltipDelayMs"), "500ms");
    EXPECT_EQ (storedText (currentFile, "userbankFolder"), "/somewhere/userbanks");
    EXPECT_EQ (previousFile.loadFileAsString(), previousBytes);
    EXPECT_EQ (previousFile.getLastModificationTime(), previousTime);

    // Once the new file exists the previous one is no longer read.
    values.set ("showPadView", "true");
    // The two files now disagree, true here and false in the current one, so the value read next
    // tells which file was used.
    writeSettingsFile (previousFile, values);
    EXPECT_FALSE (SonivoSettings::getInstance()->showPadView.value.get());
}

TEST_F (SettingsTest, TheWorkFilesOfSavesKilledInAnEarlierRunAreRemovedAtStartAndNothingElse)
{
    // What a save killed before its rename leaves: the framework's work files, one written up
    // to a point, one hidden and empty; and files of the user's that only look alike.
    juce::StringPairArray values;
    values.set ("showPadView", "false");
    writeSettingsFile (currentFile, values);
    const auto folder = currentFile.getParentDirectory();
    // The first 60 characters stand for a save cut off midway.
    const auto partial = currentFile.loadFileAsString().substring (0, 60);
    const std::pair<const char*, juce::String> leftovers[] = {
        { "Sonivo Player V3_temp5e2a91c4.xml", partial },
        { ".Sonivo Player V3_temp17_2.xml", {} },
    };
    // Each name misses the work-file pattern in one way: nothing after "_temp", extra words before
    // it, or a further extension.
    const std::pair<const char*, juce::String> others[] = {
        { "Sonivo Player V3_temp.xml", "mine" },
        { "Sonivo Player V3 notes_temp1a.xml", "mine" },
        { "Sonivo Player V3_temp1a.xml.bak", "mine" },
    };
    for (const auto& [name, text] : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    for (const auto& [name, text] : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));

    // Building the object does the cleaning, and the value shows that the real settings file
    // survived it.
    EXPECT_FALSE (SonivoSettings::getInstance()->showPadView.value.get());

    for (const auto& [name, text] : leftovers)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    // A missing file loads as empty text, so comparing with "mine" checks both that the file
    // exists and that it is unchanged.
    for (const auto& [name, text] : others)
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), text) << name;
    // TearDown removes just the two settings files, so these have to go here.
    for (const auto& [name, text] : others)
        folder.getChildFile (name).deleteFile();
}

TEST_F (SettingsTest, OneObjectPerProcessAndANewOneReadsTheFileAgain)
{
    bool observed = false;
    // A non-null marker that is compared but not dereferenced. Finding null afterwards proves that
    // the observer asked for the instance during construction and got none.
    SonivoSettings* seenInside = reinterpret_cast<SonivoSettings*> (1);
    SonivoSettings::setConstructionObserver ([&] { observed = true; seenInside = SonivoSettings::getInstance(); });
    auto* first = SonivoSettings::getInstance();
    ASSERT_TRUE (observed);
    EXPECT_EQ (seenInside, nullptr);
    EXPECT_EQ (SonivoSettings::getInstance(), first);
    SonivoSettings::setConstructionObserver ({});

    // Readers on other threads all get the same object without locking.
    std::vector<std::thread> readers;
    // The threads only count, and the check runs after they have joined.
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t)
        readers.emplace_back ([&] {
            for (int i = 0; i < 10000; ++i)
                if (SonivoSettings::getInstance() != first)
                    ++mismatches;
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ (mismatches.load(), 0);

    first->preferredView.value.set (0);
    // Long enough for the change to reach the properties, far too short for the three-second
    // delay, so the file checked below was written by deleteInstance.
    pumpMessagesFor (50);
    SonivoSettings::deleteInstance();
    EXPECT_EQ (storedText (currentFile, "preferredView"), "0");

    juce::StringPairArray values;
    values.set ("preferredView", "1");
    values.set ("maxIntonixInstanceCount", "24");
    writeSettingsFile (currentFile, values);
    auto* second = SonivoSettings::getInstance();
    EXPECT_EQ (second->preferredView.value.get(), 1);
    EXPECT_EQ (second->maxIntonixInstanceCount.value.get(), 24);
}
