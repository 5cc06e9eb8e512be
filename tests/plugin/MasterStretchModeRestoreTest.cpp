// The master chain picks its own stretch engine; no view offers to change it. A state saved by
// an older player holds the engine the master used then, and restoring it on any path must
// leave the master's engine alone while every loop gets its own saved mode back.

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/LoadUserbankDbAction.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
/** The saved text of an engine parameter path in a player "state" element; "(none)" when the
    state has no entry for it. */
std::string savedEngineValue (const juce::XmlElement& state, const juce::String& path)
{
    if (auto* engine = state.getChildByAttribute ("prefix", "engine"))
        if (auto* entry = engine->getChildByAttribute ("name", path))
            return entry->getStringAttribute ("value").toStdString ();
    return "(none)";
}

using Restore = std::function<void (SonivoPluginProcessor&, const juce::XmlElement&)>;

void restoreStateBlob (SonivoPluginProcessor& processor, const juce::XmlElement& state)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    processor.setStateInformation (blob.getData (), (int)blob.getSize ());
}

void loadUserbankFile (SonivoPluginProcessor& processor, const juce::XmlElement& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("Older Master Mode.xml");
    ASSERT_TRUE (state.writeTo (file));
    ASSERT_TRUE (LoadUserbankAction (&processor.getEngine (), file).perform ());
}

void loadStoredUserbank (SonivoPluginProcessor& processor, const juce::XmlElement& state)
{
    const juce::String url = "userbank:/Older Master Mode";
    {
        SQLiteTransaction transaction;
        {
            SQLiteStatement insert (
                transaction, "INSERT INTO Userbank (name,url,parentId,lastModified,stateXml) "
                             "VALUES ('Older Master Mode',?,0,0,?);");
            insert.bindText (1, url);
            insert.bindText (2, state.toString ());
            ASSERT_GT (insert.insert (), 0);
        }
        ASSERT_EQ (transaction.end (), 0);
    }
    ASSERT_TRUE (LoadUserbankDbAction (&processor.getEngine (), url).perform ());
}
} // namespace

TEST (RestoredMasterStretchMode, EveryRestorePathKeepsTheMastersEngineAndTheLoopsSavedModes)
{
    // A player state with loop 3 on "Pro" and loop 5 on "Efficient", saved as this player
    // saves it.
    std::unique_ptr<juce::XmlElement> state;
    {
        auto saver = sonivo::test::makePlayerProcessor ();
        auto* controllable = saver->getEngine ().getControllable ();
        controllable->findParameter ("loop3.durmixProcMode")->getValue ()->setFromString ("Pro");
        controllable->findParameter ("loop5.durmixProcMode")
            ->getValue ()
            ->setFromString ("Efficient");
        juce::MemoryBlock blob;
        saver->getStateInformation (blob);
        state = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    }
    ASSERT_NE (state, nullptr);
    // Stored files go on carrying the master's entry, which older players read.
    EXPECT_EQ (savedEngineValue (*state, "master.durmixProcMode"), "Pro V3");
    EXPECT_EQ (savedEngineValue (*state, "loop3.durmixProcMode"), "Pro");
    EXPECT_EQ (savedEngineValue (*state, "loop5.durmixProcMode"), "Efficient");
    // As a player saved it whose master used the first engine generation.
    sonivo::test::setSavedEngineValue (*state, "master.durmixProcMode", "Pro");

    struct Path
    {
        const char* what;
        Restore restore;
    };
    const Path paths[] = {{"plug-in state", restoreStateBlob},
                          {"userbank file", loadUserbankFile},
                          {"stored userbank", loadStoredUserbank}};
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        auto processor = sonivo::test::makePlayerProcessor ();
        auto& engine = processor->getEngine ();
        auto* controllable = engine.getControllable ();
        path.restore (*processor, *state);

        auto text = [&] (const char* name)
        { return controllable->findParameter (name)->getValue ()->toString ().toStdString (); };
        EXPECT_EQ (text ("master.durmixProcMode"), "Pro V3");
        EXPECT_EQ (text ("loop3.durmixProcMode"), "Pro");
        EXPECT_EQ (text ("loop5.durmixProcMode"), "Efficient");
        EXPECT_EQ (text ("loop4.durmixProcMode"), "Pro V3");

        // The master's stretch engine is made in the second generation's mode (internal 10).
        processor->prepareToPlay (48000.0, 512);
        auto& masterStretch = engine.getMasterChain ()->getStretchSource ();
        EXPECT_TRUE (masterStretch.hasEngine ());
        EXPECT_EQ (masterStretch.getCurrentMode (), 10);
        processor->releaseResources ();

        // The restored state saves the master's own mode again.
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        const auto saved =
            juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (savedEngineValue (*saved, "master.durmixProcMode"), "Pro V3");
        EXPECT_EQ (savedEngineValue (*saved, "loop3.durmixProcMode"), "Pro");
    }
}
