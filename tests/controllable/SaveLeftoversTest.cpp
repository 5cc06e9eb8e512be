#include "controllable/toolbox/SaveLeftovers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
TEST (SaveLeftovers, TheNamesOfTheFrameworksWorkFilesAreToldApartFromOtherNames)
{
    const struct
    {
        const char* name;
        const char* target;
        bool isWorkFile;
    } cases[] = {
        {"bank_temp1a2b3c4d.xml", "bank.xml", true},
        {".bank_temp7f.xml", "bank.xml", true},  // hidden
        {"bank_temp12_2.xml", "bank.xml", true}, // the first name was taken
        {"bank_tempab2.xml", "bank.xml", true},  // the same after a letter
        {"..Kestrova Downloader_temp1a_temp2b.pending-imports",
         "Kestrova Downloader.pending-imports", true}, // a hidden work file's own
        {".product12_tempabc", "product12", true},     // no extension
        {".Drums.sonivo_temp5.size", "Drums.sonivo.size", true},
        {"bank_temp.xml", "bank.xml", false},
        {"bank_tempo.xml", "bank.xml", false},
        {"bank_temp1A.xml", "bank.xml", false}, // the framework writes lower-case hex
        {"bank_TEMP1a.xml", "bank.xml", false},
        {"bank_temp1a_x.xml", "bank.xml", false},
        {"bank_temp1a.xml.bak", "bank.xml", false},
        {"bank_temp1a.txt", "bank.xml", false},
        {"bank2_temp1a.xml", "bank.xml", false},
        {"my bank_temp1a.xml", "bank.xml", false},
        {"bank.xml", "bank.xml", false},
        {"product12", "product12", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SaveLeftovers::isWorkFileName (c.name, c.target), c.isWorkFile);
    }
}

/** A folder of the temporary folder, removed with what it holds. */
struct ScratchFolder
{
    ScratchFolder () { folder.createDirectory (); }
    ~ScratchFolder () { folder.deleteRecursively (); }

    juce::File folder = juce::File::createTempFile ("save-leftovers");
};

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.add (entry.getFile ().getFileName ());
    names.sort (false);
    return names;
}

/** A document as large as a userbank of many loops, so that writing it takes a while. */
std::unique_ptr<juce::XmlElement> makeState (int version)
{
    auto state = std::make_unique<juce::XmlElement> ("state");
    auto* engine = state->createNewChildElement ("c");
    engine->setAttribute ("prefix", "engine");
    for (int i = 0; i < 6000; ++i)
    {
        auto* parameter = engine->createNewChildElement ("p");
        parameter->setAttribute ("name", "loop" + juce::String (i % 72) + ".p" + juce::String (i));
        parameter->setAttribute ("value", juce::String (version * 1000 + i) + ".0000000000");
    }
    return state;
}

TEST (SaveLeftovers, WorkFilesOfSavesKilledAtRandomMomentsAreRemovedAndNothingElse)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("bank.xml");
    ASSERT_TRUE (makeState (0)->writeTo (target));

    // The user's own files, which only look alike in part.
    const juce::String otherXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<notes/>\r\n";
    const std::pair<const char*, juce::String> userFiles[] = {
        {"bank_temp.xml", juce::String ()}, {"bank_tempo.xml", juce::String ()},
        {"bank_temp1a.xml", otherXml}, // a work file's name, another document
        {"mix_temp2.xml", otherXml},        {"bank_temp3b.txt", juce::String ()},
    };
    for (const auto& [name, text] : userFiles)
        ASSERT_TRUE (scratch.folder.getChildFile (name).replaceWithText (text));

    // A child saves the document over and over, through the framework's own save, and is
    // killed at a random moment once it has begun; the seed is fixed, so a failure replays.
    std::mt19937 random (98);
    int kills = 0;
    int leftovers = 0;
    for (; kills < 40 && leftovers < 5; ++kills)
    {
        const auto before = namesIn (scratch.folder).size ();
        int saving[2];
        ASSERT_EQ (pipe (saving), 0);
        const auto child = fork ();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            const auto state = makeState (1);
            const char begun = 1;
            if (write (saving[1], &begun, 1) != 1)
                _exit (1);
            for (;;)
                state->writeTo (target);
        }
        close (saving[1]);
        char begun = 0;
        EXPECT_EQ (read (saving[0], &begun, 1), 1);
        close (saving[0]);
        usleep (std::uniform_int_distribution<useconds_t> (0, 20000) (random));
        kill (child, SIGKILL);
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        leftovers += namesIn (scratch.folder).size () - before;
    }
    ASSERT_GT (leftovers, 0) << "no kill in " << kills << " left a work file behind";

    const auto removed = SaveLeftovers::removeWorkFilesIn (scratch.folder, ".xml", "state");
    EXPECT_EQ (removed.size (), leftovers);

    juce::StringArray expected ("bank.xml");
    for (const auto& [name, text] : userFiles)
        expected.add (name);
    expected.sort (false);
    EXPECT_EQ (namesIn (scratch.folder), expected);
    for (const auto& [name, text] : userFiles)
        EXPECT_EQ (scratch.folder.getChildFile (name).loadFileAsString (), text) << name;

    // The target is always one whole save.
    const auto saved = juce::parseXML (target);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("c")->getNumChildElements (), 6000);
}

TEST (SaveLeftovers, RemovingForOneFileLeavesTheWorkFilesOfOthersAndOfOtherDocuments)
{
    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("bank.xml");
    const juce::String partialState = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<sta";
    const juce::String otherXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<notes/>";
    const std::pair<const char*, juce::String> files[] = {
        {"bank_temp1a2b.xml", partialState}, // removed
        {".bank_temp9.xml", {}},             // removed: killed before its first byte
        {"bank_temp5c.xml", otherXml},
        {"other_temp1a2b.xml", partialState},
        {"bank_temp77.xml", "<?xml"}, // removed: the start of the declaration
    };
    for (const auto& [name, text] : files)
        ASSERT_TRUE (scratch.folder.getChildFile (name).replaceWithText (text));

    const auto removed = SaveLeftovers::removeFor (target, "state");
    EXPECT_EQ (removed.size (), 3);
    EXPECT_EQ (namesIn (scratch.folder),
               juce::StringArray ("bank_temp5c.xml", "other_temp1a2b.xml"));

    // Without a document to check, every work file of the target goes.
    EXPECT_EQ (SaveLeftovers::removeFor (target).size (), 1);
    EXPECT_EQ (namesIn (scratch.folder), juce::StringArray ("other_temp1a2b.xml"));
}
} // namespace
