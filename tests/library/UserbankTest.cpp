/*
 * Tests userbanks, which store an engine's state with one row per used loop slot, and the folders
 * that hold them. The fixture supplies a small engine whose file name parameters the tests set
 * before creating or updating a userbank. Most checks compare two views of the same data: the rows
 * read directly by SQL and the items reached through the parent's children.
 */
#include "library/items/Userbank.h"
#include "library/items/UserbankFolder.h"
#include "library/items/UserbankSample.h"
#include "tests/library/FilterFixture.h"

#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeString.h"

using sonivo::test::FilterFixture;

namespace
{
/** The fixture's imported library, the folder "USERBANKS" and an engine stand-in: a
    controllable with a gain and fourteen loops' "loopN.fileName" parameters, as the engine
    registers them. */
class Userbanks : public FilterFixture
{
protected:
    // Only loops 0 to 13 get a parameter, which limits the slots that the tests can fill.
    Userbanks()
    {
        engine = new tvnControllableLib::BasicControllable();
        auto* gain = tvnControllableLib::ParameterTypeFloat::instance->createParameter ("master.gain");
        engine->addParameter (gain, false);
        for (int loop = 0; loop < 14; ++loop)
            engine->addParameter (tvnControllableLib::ParameterTypeString::instance->createParameter ("loop" + juce::String (loop) + ".fileName"), false);
    }

    // The loop must be within 0 to 13, because the parameter that is found is used without a
    // check. An empty URL marks the slot as unused.
    void setLoop (int loop, const juce::String& url)
    {
        engine->findParameter ("loop" + juce::String (loop) + ".fileName")->getValue()->setFromString (url);
    }

    // Compares the name exactly, including the leading space of slot names such as " C1 - Kick".
    // If there is no match, it records a failure and returns null, so a caller that goes on needs
    // its own check.
    static SonivoLibraryItem* child (SonivoLibraryItem& item, const juce::String& name)
    {
        for (auto* c : item.getChildren())
            if (c->getName() == name)
                return c;
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }

    // Sorted by row id, which shows the order in which the slots were inserted. A row reads like
    // "1|0| C1 - Kick|sonivo:A/Kick.wav".
    juce::StringArray slotRows() const
    {
        return db.column ("SELECT userbankId || '|' || loopIndex || '|' || name || '|' || sampleUrl FROM UserbankSample ORDER BY id");
    }

    // Built without arguments this is the top folder, whose URL is "userfolder:USERBANKS" and
    // which has no row in the table.
    UserbankFolder::Ptr userbanks { new UserbankFolder() };
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> engine;
};
} // namespace

// The loop number gives the note and octave: 13 is one octave and one semitone above C1, hence
// C#2, and 71 is 5 * 12 + 11, hence B6. Notes without a sharp get a leading space, so the names
// line up.
TEST (UserbankSlotNames, KeyNameOctaveAndFileNameWithoutWav)
{
    struct Case
    {
        int loop;
        const char* url;
        const char* name;
    };
    // The cases also cover the file name: the part after the last slash is kept, and a single
    // ".wav" is removed whatever its case. So "take.wav.wav" becomes "take.wav", while ".aif"
    // stays.
    const Case cases[] = {
        { 0, "sonivo:Bank/Drums/Kick.wav", " C1 - Kick" },
        { 2, "sonivo:Bank/Keys/Pad 01.WAV", " D1 - Pad 01" },
        { 13, "Plain", "C#2 - Plain" },
        { 71, "/Users/me/Loops/take.wav.wav", " B6 - take.wav" },
        { 22, "sonivo:Bank/Mix.aif", "A#2 - Mix.aif" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (UserbankSample::makeSlotName (c.loop, c.url), c.name);
    }
}

TEST_F (Userbanks, FoldersComeBeforeUserbanksInNameOrderWithTheirUrls)
{
    EXPECT_EQ (userbanks->getUrl(), "userfolder:USERBANKS");
    // An empty name is refused with a message for the user, and the count below shows that no row
    // was written. A successful call returns an empty string.
    EXPECT_EQ (userbanks->create (""), "You must enter a name for your new folder");
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM UserbankFolder"), 0);

    EXPECT_EQ (userbanks->create ("drums"), "");
    // Created between the two folders, so that the order of creation differs from the order
    // expected below.
    Userbank::create (*userbanks, "Beat", engine.get());
    EXPECT_EQ (userbanks->create ("Ambient"), "");

    // Rows appear in creation order, and a parentId of 0 stands for the top folder, which has no
    // row of its own.
    EXPECT_EQ (db.column ("SELECT name || '|' || url || '|' || parentId FROM UserbankFolder ORDER BY id"),
               juce::StringArray ({ "drums|userfolder:USERBANKS/drums|0", "Ambient|userfolder:USERBANKS/Ambient|0" }));
    // Sorting by name alone would put "Beat" between "Ambient" and "drums"; it comes last because
    // folders go first.
    EXPECT_EQ (namesOf (userbanks->getChildren()), juce::StringArray ({ "Ambient", "drums", "Beat" }))
        << "subfolders first, by name without case, then userbanks";

    auto* drums = child (*userbanks, "drums");
    ASSERT_NE (drums, nullptr);
    EXPECT_EQ (drums->getItemType(), SonivoLibraryItem::userbankFolderType);
    EXPECT_EQ (drums->getUrl(), "userfolder:USERBANKS/drums");
    EXPECT_EQ (drums->getId(), db.scalar ("SELECT id FROM UserbankFolder WHERE name='drums'"));
    EXPECT_EQ (child (*userbanks, "Beat")->getUrl(), "userbank:USERBANKS/Beat");
}

// Fills three of the fourteen slots and follows the new userbank from its rows to the items read
// back from them.
TEST_F (Userbanks, CreatingAUserbankStoresTheStateAndOneRowPerUsedSlot)
{
    setLoop (0, "sonivo:Harbour Lights Grooves/Loops/Bass/01bse120_C_1.wav");
    // The apostrophes check that the URL reaches the database unchanged, since they would end an
    // SQL string literal early if pasted in as they are.
    setLoop (2, "sonivo:Rock 'n' Roll Drums/Loops/Kit A/01drm090_Groove_1.WAV");
    setLoop (13, "/Users/me/My Take");
    ASSERT_EQ (userbanks->create ("Live"), "");
    auto* live = dynamic_cast<UserbankFolder*> (child (*userbanks, "Live"));
    ASSERT_NE (live, nullptr);

    // Taken before the call, so the stored time can be equal or later but not earlier.
    const auto before = juce::Time::currentTimeMillis();
    Userbank::create (*live, "Set 1", engine.get());

    EXPECT_EQ (db.column ("SELECT name || '|' || url || '|' || parentId FROM Userbank"),
               juce::StringArray ("Set 1|userbank:USERBANKS/Live/Set 1|" + juce::String (live->getId())));
    EXPECT_GE (db.scalar ("SELECT lastModified FROM Userbank"), before);
    const auto stateXml = db.column ("SELECT stateXml FROM Userbank")[0];
    // The engine has not changed since the userbank was created, so building the state again must
    // give the same text.
    EXPECT_EQ (stateXml, Userbank::makeStateXml (engine.get()));
    const auto state = juce::parseXML (stateXml);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "state");
    EXPECT_EQ (state->getChildElement (0)->getStringAttribute ("prefix"), "engine");

    const auto bankId = juce::String (db.scalar ("SELECT id FROM Userbank"));
    // Exactly three rows: the eleven empty loops leave none.
    EXPECT_EQ (slotRows(), juce::StringArray (bankId + "|0| C1 - 01bse120_C_1|sonivo:Harbour Lights Grooves/Loops/Bass/01bse120_C_1.wav",
                                              bankId + "|2| D1 - 01drm090_Groove_1|sonivo:Rock 'n' Roll Drums/Loops/Kit A/01drm090_Groove_1.WAV",
                                              bankId + "|13|C#2 - My Take|/Users/me/My Take"));

    auto* bank = child (*live, "Set 1");
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getItemType(), SonivoLibraryItem::userbankType);
    EXPECT_TRUE (bank->containsSamples());
    const auto slots = bank->getChildren();
    ASSERT_EQ (slots.size(), 3);
    // The children follow the loop order, so index 1 is the slot of loop 2.
    auto* slot = dynamic_cast<UserbankSample*> (slots.getObjectPointer (1));
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getName(), " D1 - 01drm090_Groove_1");
    EXPECT_EQ (slot->getId(), 2);
    EXPECT_TRUE (slot->isSample());
    EXPECT_EQ (slot->getItemType(), SonivoLibraryItem::userbankSampleType);
    EXPECT_EQ (slot->getSampleUrl(), "sonivo:Rock 'n' Roll Drums/Loops/Kit A/01drm090_Groove_1.WAV");
    EXPECT_EQ (slot->getUrl(), "usersample:USERBANKS/Live/Set 1/2");
}

TEST_F (Userbanks, UpdatingReplacesTheSlotsAndKeepsNameUrlAndTime)
{
    setLoop (0, "sonivo:A/Kick.wav");
    setLoop (2, "sonivo:A/Snare.wav");
    Userbank::create (*userbanks, "Groove", engine.get());
    // A fixed old time makes any change visible; if updating wrote the current time, the row
    // comparison below would fail.
    db.exec ("UPDATE Userbank SET lastModified=12345");
    const auto row = db.column ("SELECT id || '|' || name || '|' || url || '|' || lastModified FROM Userbank");

    auto* bank = dynamic_cast<Userbank*> (child (*userbanks, "Groove"));
    ASSERT_NE (bank, nullptr);
    // Reading the children here loads them before the update, so the last check shows that the
    // update makes the item read them again.
    EXPECT_EQ (bank->getChildren().size(), 2);

    // One slot is cleared, one is added and loop 0 stays, so both leftover and missing rows would
    // show.
    setLoop (2, "");
    setLoop (5, "sonivo:A/Hat.wav");
    bank->updateStateXml (engine.get());

    EXPECT_EQ (db.column ("SELECT id || '|' || name || '|' || url || '|' || lastModified FROM Userbank"), row);
    EXPECT_EQ (db.column ("SELECT stateXml FROM Userbank")[0], Userbank::makeStateXml (engine.get()));
    EXPECT_EQ (db.column ("SELECT loopIndex || '|' || name FROM UserbankSample ORDER BY loopIndex"),
               juce::StringArray ({ "0| C1 - Kick", "5| F1 - Hat" }));
    EXPECT_EQ (namesOf (bank->getChildren()), juce::StringArray ({ " C1 - Kick", " F1 - Hat" })) << "the slots are read again";
}

// Both userbanks store the same single slot, so removing one must leave exactly the other's row.
TEST_F (Userbanks, RemovingDeletesTheSlotsBeforeTheUserbankAndEmptyFoldersByRow)
{
    setLoop (1, "sonivo:A/Kick.wav");
    Userbank::create (*userbanks, "Gone", engine.get());
    Userbank::create (*userbanks, "Kept", engine.get());
    ASSERT_EQ (userbanks->create ("Empty"), "");

    // The trigger records how many slot rows of the userbank were left when its row went.
    db.exec ("CREATE TABLE DeleteLog (entry TEXT);"
             "CREATE TRIGGER logUserbankDelete AFTER DELETE ON Userbank BEGIN"
             " INSERT INTO DeleteLog VALUES (old.name || ' slots left: ' || (SELECT count(*) FROM UserbankSample WHERE userbankId=old.id));"
             " END;");

    dynamic_cast<Userbank*> (child (*userbanks, "Gone"))->remove();
    // If the userbank's row were deleted first, its slot would still be there and the entry would
    // end in 1.
    EXPECT_EQ (db.column ("SELECT entry FROM DeleteLog"), juce::StringArray ("Gone slots left: 0"));
    EXPECT_EQ (db.column ("SELECT name FROM Userbank"), juce::StringArray ("Kept"));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM UserbankSample"), 1);

    EXPECT_EQ (dynamic_cast<UserbankFolder*> (child (*userbanks, "Empty"))->remove(), "");
    EXPECT_EQ (namesOf (userbanks->getChildren()), juce::StringArray ("Kept"));
    EXPECT_EQ (userbanks->remove(), "") << "USERBANKS itself has no row and stays";
}

// Builds nested folders with a userbank at each level, plus a sibling, and checks after a rename
// that the stored URLs changed below the renamed folder and nowhere else.
TEST_F (Userbanks, RenamingAFolderMovesEveryStoredUrlBelowIt)
{
    ASSERT_EQ (userbanks->create ("Drums"), "");
    // Its name begins with "Drums" too. Matching a URL by its beginning without the following
    // slash would wrongly turn this one into "Percussion2".
    ASSERT_EQ (userbanks->create ("Drums2"), "");
    auto* drums = dynamic_cast<UserbankFolder*> (child (*userbanks, "Drums"));
    ASSERT_EQ (drums->create ("Old School"), "");
    Userbank::create (*drums, "Beat", engine.get());
    Userbank::create (*dynamic_cast<UserbankFolder*> (child (*drums, "Old School")), "Boom", engine.get());
    Userbank::create (*dynamic_cast<UserbankFolder*> (child (*userbanks, "Drums2")), "Other", engine.get());

    // Both refusals come before the valid rename, so the count that follows can show that they
    // left the row alone.
    EXPECT_EQ (drums->rename (""), "You must enter a name for your new folder");
    EXPECT_EQ (userbanks->rename ("Mine"), UserbankFolder::topFolderError);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM UserbankFolder WHERE name='Drums'"), 1) << "refusals change nothing";

    EXPECT_EQ (drums->rename ("Percussion"), "");
    // The ids do not change with the name, so the rows keep their creation order and "Percussion"
    // stays first.
    EXPECT_EQ (db.column ("SELECT name || '|' || url FROM UserbankFolder ORDER BY id"),
               juce::StringArray ({ "Percussion|userfolder:USERBANKS/Percussion", "Drums2|userfolder:USERBANKS/Drums2",
                                    "Old School|userfolder:USERBANKS/Percussion/Old School" }));
    EXPECT_EQ (db.column ("SELECT url FROM Userbank ORDER BY id"),
               juce::StringArray ({ "userbank:USERBANKS/Percussion/Beat", "userbank:USERBANKS/Percussion/Old School/Boom",
                                    "userbank:USERBANKS/Drums2/Other" }));

    // Items read again compute the URLs that are stored, so a saved URL names its userbank.
    auto* renamed = child (*userbanks, "Percussion");
    ASSERT_NE (renamed, nullptr);
    auto* oldSchool = child (*renamed, "Old School");
    ASSERT_NE (oldSchool, nullptr);
    EXPECT_EQ (oldSchool->getUrl(), db.column ("SELECT url FROM UserbankFolder WHERE name='Old School'")[0]);
    EXPECT_EQ (child (*renamed, "Beat")->getUrl(), db.column ("SELECT url FROM Userbank WHERE name='Beat'")[0]);
    EXPECT_EQ (child (*oldSchool, "Boom")->getUrl(), db.column ("SELECT url FROM Userbank WHERE name='Boom'")[0]);
}
