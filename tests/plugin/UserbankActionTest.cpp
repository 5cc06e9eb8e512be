/*
 * Saves the engine's state to userbank files and database rows, loads it back through the undo
 * manager and compares the engine state around each step. The fixture supplies one set of values
 * to save and a second to overwrite them with, so a load that does nothing cannot pass. Loads that
 * fail must leave the state as it was and still enter the undo history. Further tests look at the
 * bytes of a saved file, at work files left by killed saves and at the real alert window.
 */
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/LoadUserbankDbAction.h"
#include "plugin/actions/SaveUserbankAction.h"
#include "tests/plugin/ActionTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace
{
using sonivo::test::PlayerInstanceFixture;
using sonivo::test::RecordedWarnings;

class UserbankFixture : public PlayerInstanceFixture
{
protected:
    // Looks up a parameter by its full path from the engine, such as "master.masterBpm". An
    // unknown name is recorded as a failure and gives null, so pass only names that exist: the
    // callers dereference the result at once.
    tvnControllableAPI::Parameter* path (const juce::String& name)
    {
        auto* p = engine->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }

    /** Cuts the loop's target into as many slices as values and gives them the values. */
    void setSlices (int loop, const juce::String& target, std::initializer_list<double> values)
    {
        // The slice count goes in first, then the values by index: {1.2, 0.9} sets snapMode to 2
        // and writes items 0 and 1. Later items are not touched.
        param (loop, target + ".snapMode")->getValue ()->setAsInt ((int)values.size ());
        int i = 0;
        for (double v : values)
            param (loop, target + ".slices")->getValueList ()->getItem (i++)->setAsDouble (v);
    }

    /** Loop 3 holds sample A at gain 0.5 with pitch and formant slices, loop 5 is muted, the
        master tempo is 100. */
    void setUpSavedLoops ()
    {
        setText (3, "fileName", sampleA.getFullPathName ());
        set (3, "gain.xyMode", 0.5);
        setSlices (3, "pitchSemitones", {2.0, 0.0, -3.0, 0.0});
        setSlices (3, "formantFactor", {1.2, 0.9});
        mixer ().setLoopMuted (5, true);
        path ("master.masterBpm")->getValue ()->setAsDouble (100.0);
    }

    /** Different values everywhere the saved ones were set, and loop 7 soloed. */
    void changeLoops ()
    {
        setText (3, "fileName", sampleB.getFullPathName ());
        set (3, "gain.xyMode", 0.9);
        // The slice counts swap as well as the values: pitch goes from 4 to 2 and formant from 2
        // to 4, so a load has to bring back a larger and a smaller count.
        setSlices (3, "pitchSemitones", {7.0, -7.0});
        setSlices (3, "formantFactor", {0.7, 1.0, 1.0, 1.3});
        mixer ().setLoopMuted (5, false);
        // Soloed only here, so a load of the saved state has to clear a bit as well as set one
        // (the mute of loop 5).
        mixer ().setLoopSoloed (7, true);
        path ("master.masterBpm")->getValue ()->setAsDouble (140.0);
    }

    // Asks the mixer directly, in addition to the comparisons of engineState.
    void expectSavedBits ()
    {
        EXPECT_TRUE (mixer ().isLoopMuted (5));
        EXPECT_FALSE (mixer ().isLoopSoloed (7));
    }
    void expectChangedBits ()
    {
        EXPECT_FALSE (mixer ().isLoopMuted (5));
        EXPECT_TRUE (mixer ().isLoopSoloed (7));
    }

    // The engine's state as XML text under the prefix "engine", ready for the stateXml column of a
    // row.
    juce::String stateText ()
    {
        tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
            new tvnControllableToolbox::XmlStateSerializer ());
        serializer->addControllable (engine->getControllable (), "engine");
        return serializer->saveToString ();
    }

    /** Writes a Userbank row into the instance's library file. */
    static void writeUserbankRow (const juce::String& url, const juce::String& stateXml)
    {
        // A failed ASSERT returns from this helper only; the test that called it runs on with the
        // failure recorded.
        SQLiteTransaction transaction;
        {
            // The inner block destroys the statement before end() is called on its transaction.
            SQLiteStatement insert (
                transaction, "INSERT INTO Userbank (name,url,parentId,lastModified,stateXml) "
                             "VALUES (?,?,0,0,?);");
            // The name is what follows the last slash: "userbank:USERBANKS/Other" is stored as
            // "Other".
            insert.bindText (1, url.fromLastOccurrenceOf ("/", false, false));
            insert.bindText (2, url);
            insert.bindText (3, stateXml);
            ASSERT_GT (insert.insert (), 0);
        }
        ASSERT_EQ (transaction.end (), 0);
    }

    // How many loops are being prepared at this moment. Tests that rely on the number first wait
    // for loop 3 to settle, so that the sample they gave it themselves is not counted.
    int adjustingLoops ()
    {
        int count = 0;
        for (int loop = 0; loop < SonivoEngine::numLoops; ++loop)
            count += flag (loop, "adjusting") ? 1 : 0;
        return count;
    }

    // Holds a title and a message for each box shown. It fills up over a whole test, so a test
    // with several cases has to clear it between them.
    RecordedWarnings warnings;
};

TEST_F (UserbankFixture, ASavedUserbankLoadsEverySavedValueBackAndUndoReturnsTheChangedState)
{
    setUpSavedLoops ();
    const auto saved = engineState ();
    const auto file = folder.getChildFile ("My Bank.xml");
    ASSERT_TRUE (SaveUserbankAction (engine, file).perform ());

    changeLoops ();
    const auto changed = engineState ();
    // Guards the test itself: if both states were equal, the comparisons after the load and the
    // undo would prove nothing.
    ASSERT_NE (changed, saved);

    // The undo manager takes ownership of the action, hence the plain new.
    ASSERT_TRUE (undoManager ().perform (new LoadUserbankAction (engine, file)));
    EXPECT_EQ (engineState (), saved);
    expectSavedBits ();

    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_EQ (engineState (), changed);
    expectChangedBits ();

    // Redo calls perform on the same action object a second time, so a load action must be able to
    // run more than once.
    ASSERT_TRUE (undoManager ().redo ());
    EXPECT_EQ (engineState (), saved);
    expectSavedBits ();
    EXPECT_TRUE (warnings.boxes.empty ());
}

TEST_F (UserbankFixture, AUserbankThatChangesOnlyABaseValueLoadsWithItsCombination)
{
    // Edited by hand: loop 3's volume base changed, its combined gain left as saved.
    set (3, "gain.xyMode", 0.5);
    const auto file = folder.getChildFile ("Edited.xml");
    ASSERT_TRUE (SaveUserbankAction (engine, file).perform ());
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    int edited = 0;
    // getChildByAttribute looks at direct children only, and the entries lie two levels below the
    // root, so each group is searched in turn.
    for (auto* group : xml->getChildIterator ())
        if (auto* entry = group->getChildByAttribute ("name", "loop3.gain.xyMode"))
        {
            entry->setAttribute ("value", 0.25);
            ++edited;
        }
    // With 0 the file would still hold the saved value and the test would check nothing; with 2
    // the name would no longer point to a single entry.
    ASSERT_EQ (edited, 1);
    ASSERT_TRUE (xml->writeTo (file));

    ASSERT_TRUE (undoManager ().perform (new LoadUserbankAction (engine, file)));
    // The combined gain has to follow the edited base and not the number stored for it: with fine
    // and slices at 1.0 it is 0.25, although the file still says 0.5.
    EXPECT_DOUBLE_EQ (number (3, "gain.xyMode"), 0.25);
    EXPECT_DOUBLE_EQ (number (3, "gain"),
                      0.25 * number (3, "gain.fine") * number (3, "gain.slices"));
}

TEST_F (UserbankFixture, AUserbankFileIsUtf8XmlWithCrLfLineEndsAndItsSaveCannotBeUndone)
{
    // The literal is split after \x9f because a hex escape takes in every hex digit that follows,
    // and the "e" of "e.wav" is one.
    const auto sample = folder.getChildFile (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                     "e.wav"));
    ASSERT_TRUE (sampleA.copyFileTo (sample));
    ASSERT_TRUE (loadSample (3, sample));
    const auto file = folder.getChildFile ("bank.xml");
    SaveUserbankAction save (engine, file);
    ASSERT_TRUE (save.perform ());
    // Called on the action itself: an undo manager would clear its whole history on an undo that
    // fails.
    EXPECT_FALSE (save.undo ());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Checked on the raw bytes, before they are decoded into a String.
    ASSERT_TRUE (juce::CharPointer_UTF8::isValidString ((const char*)bytes.getData (),
                                                        (int)bytes.getSize ()));
    const auto text = juce::String::fromUTF8 ((const char*)bytes.getData (), (int)bytes.getSize ());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const std::string raw ((const char*)bytes.getData (), bytes.getSize ());
    // Sorts each LF by the byte before it: "a\r\nb\n" gives one lineEnds and one bareLineEnds. The
    // test for i > 0 keeps an LF in first place from reading before the start; it counts as bare.
    size_t lineEnds = 0, bareLineEnds = 0;
    for (size_t i = 0; i < raw.size (); ++i)
        if (raw[i] == '\n')
            (i > 0 && raw[i - 1] == '\r' ? lineEnds : bareLineEnds)++;
    // Makes the zero below mean something: a file written on a single line would have no bare line
    // ends either.
    EXPECT_GT (lineEnds, 100u);
    EXPECT_EQ (bareLineEnds, 0u); // every line ends in CR LF
    auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName (), "state");
    auto* engineElement = root->getChildByName ("c");
    ASSERT_NE (engineElement, nullptr);
    EXPECT_EQ (engineElement->getStringAttribute ("prefix"), "engine");
    auto* fileName = engineElement->getChildByAttribute ("name", "loop3.fileName");
    ASSERT_NE (fileName, nullptr);
    // The path has to survive the encoding with its non-ASCII letters intact.
    EXPECT_EQ (fileName->getStringAttribute ("value"), sample.getFullPathName ());
}

TEST_F (UserbankFixture, ASaveThatCannotWriteItsFileFails)
{
    // The target's parent is an ordinary file, so nothing can be created below it, whatever rights
    // the user running the test has.
    const auto plainFile = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("a file, not a folder"));
    EXPECT_FALSE (SaveUserbankAction (engine, plainFile.getChildFile ("bank.xml")).perform ());
}

/** Files that a userbank save killed before its end leaves (a work file written up to a point,
    one hidden and empty), and files of the user's that only look alike. */
struct LeftoverFiles
{
    explicit LeftoverFiles (const juce::File& folder)
    {
        const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
        leftovers = {folder.getChildFile ("bank_temp5e2a91c4.xml"),
                     folder.getChildFile (".bank_temp17_2.xml")};
        // Cut off in the middle of an attribute, so this file cannot be parsed as XML.
        EXPECT_TRUE (leftovers[0].replaceWithText (declaration + "<state>\r\n  <c prefix=\"eng"));
        EXPECT_TRUE (leftovers[1].replaceWithText ({}));
        // The first has nothing between "_temp" and the extension, the second only two characters,
        // the third no "_temp" at all. Each holds complete XML, unlike the leftovers.
        for (const auto* name : {"bank_temp.xml", "bank_temp1a.xml", "notes.xml"})
        {
            others.push_back (folder.getChildFile (name));
            EXPECT_TRUE (others.back ().replaceWithText (declaration + "<notes/>"));
        }
    }

    // Checks both directions: a clean-up that takes too much fails as surely as one that takes too
    // little.
    void expectOnlyLeftoversRemoved () const
    {
        for (const auto& file : leftovers)
            EXPECT_FALSE (file.exists ()) << file.getFileName ();
        for (const auto& file : others)
            EXPECT_TRUE (file.existsAsFile ()) << file.getFileName ();
    }

    // The struct deletes neither list itself; whoever owns the folder has to remove what remains.
    std::vector<juce::File> leftovers, others;
};

TEST_F (UserbankFixture, ASaveRemovesTheWorkFilesThatAKilledSaveOfItsFileLeft)
{
    const auto file = folder.getChildFile ("Userbanks/bank.xml");
    ASSERT_TRUE (file.getParentDirectory ().createDirectory ());
    const LeftoverFiles planted (file.getParentDirectory ());

    ASSERT_TRUE (SaveUserbankAction (engine, file).perform ());
    planted.expectOnlyLeftoversRemoved ();
    // The clean-up must not take the newly saved file along with the leftovers.
    EXPECT_NE (juce::parseXML (file), nullptr);
}

TEST (UserbankLeftovers, ThePlayersFirstProcessorClearsTheUserbankFolderOfKilledSaves)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getNonexistentChildFile ("userbanks", "");
    ASSERT_TRUE (folder.createDirectory ());
    // The folder setting and the planted files have to be in place before the processor is made,
    // since the files are expected to be gone right after its construction.
    SonivoSettings::setUserbankFolder (folder);
    const LeftoverFiles planted (folder);

    // A processor still alive from an earlier test would mean that the one made below is not the
    // first.
    ASSERT_EQ (SonivoPluginProcessor::getLiveProcessorCount (), 0);
    const auto processor = sonivo::test::makePlayerProcessor ();
    planted.expectOnlyLeftoversRemoved ();
    folder.deleteRecursively ();
}

TEST_F (UserbankFixture, AFileThatIsNotAUserbankShowsTheBoxChangesNothingAndEntersTheHistory)
{
    setUpSavedLoops ();
    struct Case
    {
        const char* name;
        // Gets the path of bad.xml and returns the file to load. Three cases write to that path;
        // "missing" returns a sibling that is never created.
        std::function<juce::File (const juce::File&)> make;
    };
    const Case cases[] = {
        {"text",
         [] (const juce::File& f)
         {
             f.replaceWithText ("just some words, no markup");
             return f;
         }},
        {"empty",
         [] (const juce::File& f)
         {
             f.replaceWithText ("");
             return f;
         }},
        {"cut off",
         [] (const juce::File& f)
         {
             f.replaceWithText ("<?xml version=\"1.0\"?>\r\n<state><c prefix=\"engine\"><p");
             return f;
         }},
        {"missing", [] (const juce::File& f) { return f.getSiblingFile ("missing.xml"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Boxes and history start empty for each case, so the single box and canUndo below can
        // only come from this load.
        warnings.boxes.clear ();
        undoManager ().clearUndoHistory ();
        const auto file = c.make (folder.getChildFile ("bad.xml"));
        const auto state = engineState ();

        // perform reports success although nothing was loaded; an action that returned false would
        // not enter the history.
        ASSERT_TRUE (undoManager ().perform (new LoadUserbankAction (engine, file)));
        ASSERT_EQ (warnings.boxes.size (), 1u);
        EXPECT_EQ (warnings.boxes[0].first, "Failed to restore state");
        EXPECT_EQ (warnings.boxes[0].second, "The file was not in the expected format");
        EXPECT_EQ (engineState (), state);
        expectSavedBits ();

        EXPECT_TRUE (undoManager ().canUndo ());
        ASSERT_TRUE (undoManager ().undo ());
        // UndoManager::undo returns true even when the action's own undo fails, but it then clears
        // the history. Only a step left to redo shows that it worked.
        EXPECT_TRUE (undoManager ().canRedo ()); // the undo succeeded
        EXPECT_EQ (engineState (), state);
    }
}

/** Keeps the message of every alert window the framework builds. */
class RecordingLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3,
                                          juce::MessageBoxIconType icon, int numButtons,
                                          juce::Component* associated) override
    {
        messages.add (message);
        icons.add (icon);
        // Passes the call on, so that a real window is built and can be found and clicked.
        return LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon,
                                                  numButtons, associated);
    }

    juce::StringArray messages;
    juce::Array<juce::MessageBoxIconType> icons;
};

// The first alert window among the desktop's top-level components, or null. The test polls it both
// for the window's opening and for its closing.
juce::AlertWindow* findAlertWindow ()
{
    auto& desktop = juce::Desktop::getInstance ();
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

TEST_F (UserbankFixture, WithoutAReplacedRunnerTheRealAlertWindowOpensWithoutWaitingForTheUser)
{
    // With an empty runner in place for this scope, the real window opens instead of a box being
    // recorded.
    const WarningMessageBox::ScopedRunner realAlert ({});
    RecordingLookAndFeel lookAndFeel;
    // Kept so that it can be put back at the end: lookAndFeel is a local object and must not stay
    // the default once it is gone.
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel ();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const auto file = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (file.replaceWithText ("not a userbank"));
    // perform returns while the box is up: no modal loop runs inside it.
    ASSERT_TRUE (undoManager ().perform (new LoadUserbankAction (engine, file)));

    juce::AlertWindow* alert = nullptr;
    EXPECT_TRUE (
        sonivo::test::pumpMessagesUntil ([&] { return (alert = findAlertWindow ()) != nullptr; }));
    // A plain if and EXPECTs from here on, because a failed ASSERT would return before the default
    // look and feel is restored.
    if (alert != nullptr)
    {
        EXPECT_EQ (alert->getName (), "Failed to restore state");
        EXPECT_TRUE (alert->isShowing ());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent (), alert);
        EXPECT_EQ (alert->getNumButtons (), 1);
        EXPECT_EQ (lookAndFeel.messages,
                   juce::StringArray ("The file was not in the expected format"));
        EXPECT_EQ (lookAndFeel.icons.getFirst (), juce::MessageBoxIconType::WarningIcon);
        // Closing takes effect through the message loop, so messages are pumped until the window
        // is gone. The alert pointer must not be used after that.
        alert->triggerButtonClick ("OK");
        EXPECT_TRUE (
            sonivo::test::pumpMessagesUntil ([] { return findAlertWindow () == nullptr; }));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
}

TEST_F (UserbankFixture, AStoredUserbankFoundByItsUrlRestoresAndPreparesEveryLoopAgain)
{
    setUpSavedLoops ();
    const auto saved = engineState ();
    // A quote in the URL: the URL is a bound value, never part of the SQL text.
    const juce::String url ("userbank:USERBANKS/Bob's Set");
    // Written before changeLoops, because stateText reads the engine as it is now.
    writeUserbankRow (url, stateText ());
    // A second row with an empty state, so a lookup that ignored the URL could pick the wrong one.
    writeUserbankRow ("userbank:USERBANKS/Other", "<state/>");
    changeLoops ();
    ASSERT_TRUE (waitUntilSettled (3));
    const auto changed = engineState ();

    ASSERT_TRUE (undoManager ().perform (new LoadUserbankDbAction (engine, url)));
    EXPECT_EQ (engineState (), saved);
    expectSavedBits ();
    // All loops, although setUpSavedLoops names a sample for loop 3 only: the load prepares loops
    // whose values did not change too.
    EXPECT_EQ (adjustingLoops (), SonivoEngine::numLoops);
    EXPECT_TRUE (warnings.boxes.empty ());

    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_EQ (engineState (), changed);
    expectChangedBits ();
}

TEST_F (UserbankFixture, AUrlWithoutARowChangesAndShowsNothingButEntersTheHistory)
{
    setUpSavedLoops ();
    // Holds the saved state, which differs from the current one, so loading this row by mistake
    // would show.
    writeUserbankRow ("userbank:USERBANKS/Kept", stateText ());
    changeLoops ();
    ASSERT_TRUE (waitUntilSettled (3));
    const auto state = engineState ();

    // The second URL, if pasted into the SQL text, would turn the condition into one that is true
    // for every row and find Kept. As a bound value it is just a string that no row has.
    for (const juce::String url :
         {"userbank:USERBANKS/Unknown", "userbank:USERBANKS/Kept' OR '1'='1"})
    {
        SCOPED_TRACE (url);
        undoManager ().clearUndoHistory ();
        ASSERT_TRUE (undoManager ().perform (new LoadUserbankDbAction (engine, url)));
        EXPECT_TRUE (undoManager ().canUndo ());
        EXPECT_EQ (engineState (), state);
        EXPECT_EQ (adjustingLoops (), 0);
        EXPECT_TRUE (warnings.boxes.empty ());
    }
}

TEST_F (UserbankFixture, AStoredRowThatIsNotXmlShowsTheBoxAndRestoresNothing)
{
    setUpSavedLoops ();
    ASSERT_TRUE (waitUntilSettled (3));
    const juce::String url ("userbank:USERBANKS/Broken");
    writeUserbankRow (url, "this row holds no markup");
    const auto state = engineState ();

    ASSERT_TRUE (undoManager ().perform (new LoadUserbankDbAction (engine, url)));
    ASSERT_EQ (warnings.boxes.size (), 1u);
    // The row exists but cannot be parsed, and the box has a title and text of its own, different
    // from those for a bad file.
    EXPECT_EQ (warnings.boxes[0].first, "Failed to load Userbank");
    EXPECT_EQ (warnings.boxes[0].second, "There was an error trying to load the userbank.");
    EXPECT_EQ (engineState (), state);
    EXPECT_EQ (adjustingLoops (), 0);
    expectSavedBits ();
    EXPECT_TRUE (undoManager ().canUndo ());
}
} // namespace
