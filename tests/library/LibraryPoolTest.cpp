// Vivaro pools of the library object and the random replacement.

#include "tests/library/LibraryObjectFixture.h"

namespace sonivo::test
{
namespace
{
juce::StringArray namesOf (const juce::ReferenceCountedArray<VivaroPool>& pools)
{
    juce::StringArray names;
    for (auto* pool : pools)
        names.add (pool->getName());
    return names;
}

// Three bass loops of two instruments: two named bss, which neither of the other banks' checks
// expect, and one bse like the loop being replaced. That mix lets the replacement test tell a
// match by instrument name from a match by wide group.
ArchiveTree makeSynthBank()
{
    juce::StringPairArray info;
    info.set ("title", "Synth Works");
    info.set ("serial", "90050001");

    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    tree.add ("Loops/Bass/01bss120_C_1.wav", makeSineWav (110.0, 0.05));
    tree.add ("Loops/Bass/02bss100_C_1.wav", makeSineWav (120.0, 0.05));
    tree.add ("Loops/Bass/03bse110_C_1.wav", makeSineWav (130.0, 0.05));
    return tree;
}
} // namespace

class LibraryPools : public LibraryObjectFixture
{
protected:
    // Both imports land in the working pool. The final call throws away the change callbacks the
    // set-up caused, so a test's first count covers its own edits alone.
    LibraryPools()
    {
        harbour = import (makeHarbourLightsBank(), "harbour.sonivo");
        rock = import (bankB(), "rock.sonivo");
        library->reloadSoundbankList();
        countChangeCallbacks();
    }

    /** The working pool's members in the file, once the library's edits are in. */
    juce::StringArray workingTitles() const
    {
        // Edits reach the file some time after the call that makes them, and the query below reads
        // the file directly, so it has to wait for them.
        EXPECT_TRUE (library->waitForEdits (10000));
        return column ("SELECT soundBankTitle FROM VivaroPoolSoundbank vps JOIN VivaroPool vp ON vp.id=vps.vivaroPoolId"
                       " WHERE vp.name='WorkingPool' ORDER BY soundBankTitle");
    }

    juce::int64 harbour = 0, rock = 0;
};

TEST_F (LibraryPools, CreationFollowsTheNameRulesAndSnapshotsTheWorkingPool)
{
    EXPECT_EQ (workingTitles(), juce::StringArray ({ "Harbour Lights Grooves", "Rock Drums" }));
    EXPECT_TRUE (library->getVivaroPools().isEmpty());

    EXPECT_FALSE (library->createVivaroPool ("", false));
    EXPECT_TRUE (library->createVivaroPool ("Live", false));
    // Pool names are compared without regard to case, so "LIVE" collides with "Live" and the
    // refused call activates nothing either.
    EXPECT_FALSE (library->createVivaroPool ("LIVE", true));
    EXPECT_EQ (namesOf (library->getVivaroPools()), juce::StringArray ("Live"));
    EXPECT_EQ (library->getActiveVivaroPoolName(), "");
    EXPECT_EQ (countChangeCallbacks(), 0);

    // The new pool holds the working pool's titles.
    auto pools = library->getVivaroPools();
    juce::StringArray members;
    for (auto* member : pools[0]->getChildren())
        members.add (member->getName());
    EXPECT_EQ (members, juce::StringArray ({ "Harbour Lights Grooves", "Rock Drums" }));

    // Activating another pool refills the working pool from it.
    library->removeFromCurrentVivaroPool (library->findSoundbankById (rock));
    // Rock Drums has just left the working pool, so this snapshot holds Harbour Lights alone.
    // Passing true also makes the new pool the active one.
    EXPECT_TRUE (library->createVivaroPool ("Harbour only", true));
    EXPECT_EQ (library->getActiveVivaroPoolName(), "Harbour only");
    // This edit goes to the working pool and not to the stored "Harbour only". Switching to Live
    // and back further down shows it: the refilled working pool has no Rock Drums.
    library->addToCurrentVivaroPool (library->findSoundbankById (rock));
    // The lookup ignores case, while the active name is reported in its stored spelling, "Live".
    EXPECT_TRUE (library->setVivaroPoolActive ("live"));
    EXPECT_EQ (library->getActiveVivaroPoolName(), "Live");
    EXPECT_EQ (workingTitles(), juce::StringArray ({ "Harbour Lights Grooves", "Rock Drums" }));
    EXPECT_TRUE (library->setVivaroPoolActive ("Harbour only"));
    EXPECT_EQ (workingTitles(), juce::StringArray ("Harbour Lights Grooves"));
    EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPool WHERE active=1"), 1);

    // The working pool cannot be activated by name, nor can an unknown pool, and a refused call
    // leaves the active pool as it was.
    EXPECT_FALSE (library->setVivaroPoolActive ("WorkingPool"));
    EXPECT_FALSE (library->setVivaroPoolActive ("Nope"));
    EXPECT_EQ (library->getActiveVivaroPoolName(), "Harbour only");
}

TEST_F (LibraryPools, MembershipEditsSendChangesOnlyWhenTheyChangeSomething)
{
    auto* rockBank = library->findSoundbankById (rock);
    EXPECT_TRUE (library->getCurrentVivaroPoolContains (rockBank));
    // The bank is a member since its import, so adding it again changes nothing and sends no
    // message.
    library->addToCurrentVivaroPool (rockBank);
    EXPECT_EQ (countChangeCallbacks(), 0);

    library->removeFromCurrentVivaroPool (rockBank);
    EXPECT_FALSE (library->getCurrentVivaroPoolContains (rockBank));
    library->addToCurrentVivaroPool (rockBank);
    EXPECT_TRUE (library->getCurrentVivaroPoolContains (rockBank));
    // Removing and adding are two changes but give one callback: a JUCE broadcaster merges the
    // messages sent before the loop gets to deliver them.
    EXPECT_EQ (countChangeCallbacks(), 1);
}

TEST_F (LibraryPools, RenameRemoveAndTheHiddenWorkingPool)
{
    ASSERT_TRUE (library->createVivaroPool ("A", false));
    ASSERT_TRUE (library->waitForEdits (10000));
    // Lower-cases the working pool's name behind the library's back. After reopening, the pool
    // must still be recognised, which means being left out of the listed pools and yet found as
    // the current one.
    exec ("UPDATE VivaroPool SET name='workingpool' WHERE name='WorkingPool';");
    // The old library is closed before the new one opens, because makeLibrary() on its own would
    // build the second while the first still existed.
    library.reset();
    library = makeLibrary();
    EXPECT_EQ (namesOf (library->getVivaroPools()), juce::StringArray ("A"));
    EXPECT_NE (library->getCurrentVivaroPool(), nullptr);

    EXPECT_TRUE (library->renameVivaroPool ("a", "B"));
    // The rename in the line above took "A" away, so there is no such pool left to rename.
    EXPECT_FALSE (library->renameVivaroPool ("A", "C"));
    EXPECT_EQ (namesOf (library->getVivaroPools()), juce::StringArray ("B"));
    EXPECT_TRUE (library->removeVivaroPool ("B"));
    EXPECT_FALSE (library->removeVivaroPool ("B"));
    EXPECT_TRUE (library->getVivaroPools().isEmpty());
    ASSERT_TRUE (library->waitForEdits (10000));
    EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPoolSoundbank vps JOIN VivaroPool vp ON vp.id=vps.vivaroPoolId"
                       " WHERE vp.name='B'"),
               0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM VivaroPool WHERE name='B'"), 0);
}

TEST_F (LibraryPools, SampleCountsFollowTheInstalledMembers)
{
    // bankB() brings five samples, which leaves eight for Harbour Lights.
    EXPECT_EQ (library->getCurrentVivaroPoolSampleCount(), 8 + 5);
    EXPECT_EQ (library->getVivaroPoolSampleCount ("Nope"), 0);

    // A pool whose one member names a soundbank that is not installed; the double quotes in the
    // title must not upset the count, which is 0.
    exec ("INSERT INTO VivaroPool VALUES (NULL, 'Ghosts', 0, 0);"
          "INSERT INTO VivaroPoolSoundbank SELECT NULL, id, 'Not \"Installed\"' FROM VivaroPool WHERE name='Ghosts';");
    library.reset();
    library = makeLibrary();
    library->reloadSoundbankList();
    EXPECT_EQ (library->getVivaroPoolSampleCount ("Ghosts"), 0);

    import (makeSynthBank(), "synth.sonivo");
    // A new import joins the working pool without a separate call: 13 + 3 = 16. Taking out Rock
    // Drums then leaves 16 - 5 = 11.
    EXPECT_EQ (library->getCurrentVivaroPoolSampleCount(), 8 + 5 + 3);
    library->removeFromCurrentVivaroPool (library->findSoundbankById (rock));
    EXPECT_EQ (library->getCurrentVivaroPoolSampleCount(), 8 + 3);
}

TEST_F (LibraryPools, ReplacementsKeepInstrumentTypeAndPool)
{
    import (makeSynthBank(), "synth.sonivo");
    const juce::String bassLoop = "sonivo:Harbour Lights Grooves/Loops/Bass/01bse120_C_1.wav";
    const auto original = column ("SELECT i.name || '|' || i.wideGroup || '|' || s.sampleType FROM Sample s"
                                  " JOIN Instrument i ON i.abbr=s.instrAbbr WHERE s.url='" + bassLoop + "'")[0];

    auto describe = [this] (const juce::String& url)
    {
        return column ("SELECT i.name || '|' || i.wideGroup || '|' || s.sampleType || '|' || sb.title FROM Sample s"
                       " JOIN Instrument i ON i.abbr=s.instrAbbr JOIN Soundbank sb ON sb.id=s.soundbankId"
                       " WHERE s.url='" + url + "'")[0];
    };

    // Rock Drums stays installed but leaves the pool. Its bass loops would otherwise be fitting
    // replacements, so a result from that bank would show that the pool was ignored.
    library->removeFromCurrentVivaroPool (library->findSoundbankById (rock));
    juce::StringArray sameName, sameGroup;
    // The choice is random, so a single draw proves little. Forty rounds collect the different
    // results for the two checks after the loop.
    for (int i = 0; i < 40; ++i)
    {
        juce::StringArray families;
        // The same loop is asked for twice: false demands the same instrument name, true accepts
        // the same wide group.
        const auto result = library->getRandomReplacementSample ({ bassLoop, bassLoop }, { false, true }, families);
        ASSERT_EQ (result.size(), 2);
        ASSERT_EQ (families.size(), 2);
        for (int j = 0; j < 2; ++j)
        {
            EXPECT_NE (result[j], bassLoop);
            EXPECT_EQ (families[j], "Bass");
            const auto found = juce::StringArray::fromTokens (describe (result[j]), "|", "");
            const auto wanted = juce::StringArray::fromTokens (original, "|", "");
            // Fields are name, wide group, sample type and title. The first result is compared by
            // field 0, the second by field 1.
            EXPECT_EQ (found[j == 0 ? 0 : 1], wanted[j == 0 ? 0 : 1]) << result[j];
            EXPECT_EQ (found[2], wanted[2]);
            EXPECT_NE (found[3], "Rock Drums");
        }
        sameName.addIfNotAlreadyThere (result[0]);
        sameGroup.addIfNotAlreadyThere (result[1]);
    }
    // The wide group reaches the synth basses as well.
    EXPECT_TRUE (sameGroup.joinIntoString (" ").contains ("bss")) << sameGroup.joinIntoString (" ");
    EXPECT_FALSE (sameName.joinIntoString (" ").contains ("bss"));

    // Without another candidate, or for a URL not in the library: the URL back, no family.
    juce::StringArray families;
    // Rock Drums has a bde one-shot too, but that bank was taken out of the pool above, so nothing
    // is left to choose from.
    const juce::String oneShot = "sonivo:Harbour Lights Grooves/One Shots/06bde000_s.wav";
    EXPECT_EQ (library->getRandomReplacementSample ({ oneShot, "sonivo:Nowhere/x.wav" }, {}, families),
               juce::StringArray (oneShot, "sonivo:Nowhere/x.wav"));
    EXPECT_EQ (families, juce::StringArray ({ "", "" }));

    // With no URLs the family list is not even cleared, unlike the call above, which fills one
    // entry for each URL.
    juce::StringArray untouched ("kept");
    EXPECT_TRUE (library->getRandomReplacementSample ({}, {}, untouched).isEmpty());
    EXPECT_EQ (untouched, juce::StringArray ("kept"));
}
} // namespace sonivo::test
