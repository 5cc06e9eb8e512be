// The Intonix preset a sample gets by its instrument, and the families kept uncorrected,
// looked up in a real library file.

#include "audiokit/intonix/IntonixAudioSource.h"
#include "engine/core/IntonixPresets.h"
#include "library/items/SoundbankSample.h"
#include "library/items/UserbankSample.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "tests/engine/PrelistenTestSupport.h"

namespace sonivo::test
{
namespace
{
class IntonixPresets : public ::testing::Test
{
protected:
    SonivoLibraryItem::Ptr sampleFor (const juce::String& member)
    {
        auto item = bank.library->createSampleItemForUrl (PrelistenLibrary::url (member));
        EXPECT_NE (item, nullptr) << member;
        return item;
    }

    double value (const char* name)
    {
        return target->findParameter (name)->getValue ()->getAsDouble ();
    }

    /** Puts values into the target that no preset writes, so every write shows. */
    void scramble ()
    {
        for (auto* name : {"intonix.sensitivityFactor", "intonix.transientFactor",
                           "intonix.smoothingFactor", "intonix.pitchCorrectFactor"})
            target->findParameter (name)->getValue ()->setAsDouble (0.25);
    }

    PrelistenLibrary bank;
    tvnControllableAudio::IntonixAudioSource::Ptr target{
        new tvnControllableAudio::IntonixAudioSource (false)};
};
} // namespace

TEST_F (IntonixPresets, ListedBassInstrumentsGetTheirPresetAndAllOthersTheGeneralOne)
{
    const double listedTransient = (double)1.1f;
    ASSERT_GT (listedTransient, 1.1); // the float's widening, not the decimal 1.1

    // A user file has no library entry: the caller passes no item.
    ASSERT_EQ (bank.library->createSampleItemForUrl ("/home/user/01sub120_C_1.wav"), nullptr);

    const struct
    {
        const char* member; // null: no item at all
        double sensitivity;
        double transient;
    } cases[] = {
        {"Loops/01sub120_C_1.wav", 0.0, listedTransient},
        {"Loops/05bse120_C_1.wav", 0.0, listedTransient},
        {"Loops/02SUB120_C_1.wav", 0.5, 1.0}, // compared exactly: upper case is not listed
        {"Loops/06pno120_C_1.wav", 0.5, 1.0},
        {"Loops/03drm120_Groove_1.wav", 0.5, 1.0},
        {nullptr, 0.5, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member != nullptr ? c.member : "no item");
        scramble ();
        auto item = c.member != nullptr ? sampleFor (c.member) : nullptr;
        applyIntonixSettingsForSample (item.get (), target.get ());
        EXPECT_EQ (value ("intonix.sensitivityFactor"), c.sensitivity);
        EXPECT_EQ (value ("intonix.transientFactor"), c.transient);
        EXPECT_EQ (value ("intonix.smoothingFactor"), 46.0);
        EXPECT_EQ (value ("intonix.pitchCorrectFactor"), 0.0);
    }
}

TEST_F (IntonixPresets, AUserFileItemGetsTheGeneralPresetEvenWithAListedName)
{
    // Not a soundbank sample: its instrument is never consulted.
    SonivoLibraryItem::Ptr item (
        new UserbankSample (nullptr, "01sub120_C_1.wav", 0, "usersample:Set/01sub120_C_1.wav"));
    scramble ();
    applyIntonixSettingsForSample (item.get (), target.get ());
    EXPECT_EQ (value ("intonix.sensitivityFactor"), 0.5);
    EXPECT_EQ (value ("intonix.transientFactor"), 1.0);
    EXPECT_EQ (value ("intonix.smoothingFactor"), 46.0);
}

TEST_F (IntonixPresets, ANullTargetIsLeftAlone)
{
    auto item = sampleFor ("Loops/01sub120_C_1.wav");
    applyIntonixSettingsForSample (item.get (), nullptr); // must not crash
    EXPECT_EQ (value ("intonix.sensitivityFactor"), 0.5);
}

TEST_F (IntonixPresets, DrumPercussionAndEffectFamiliesAndUnknownSamplesAreExcluded)
{
    // The family text compares without regard to case: a library that stores it in lower
    // case excludes the same samples.
    rawExec (juce::File (SQLiteDatabase::getDefaultPath ()),
             "UPDATE Instrument SET family = 'drums' WHERE abbr = 'drm';"
             "UPDATE Instrument SET family = 'PERCUSSION' WHERE abbr = 'pno';");
    const struct
    {
        const char* member;
        bool excluded;
    } cases[] = {
        {"Loops/03drm120_Groove_1.wav", true}, {"Loops/06pno120_C_1.wav", true},
        {"Loops/04amb120_Air_1.wav", true},    {"Loops/01sub120_C_1.wav", false},
        {"Loops/02SUB120_C_1.wav", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        auto item = sampleFor (c.member);
        EXPECT_EQ (isIntonixExcludedSample (dynamic_cast<SoundbankSample*> (item.get ())),
                   c.excluded);
    }
    EXPECT_TRUE (isIntonixExcludedSample (nullptr));
}
} // namespace sonivo::test
