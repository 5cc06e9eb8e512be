/*
 * Checks the items of the library tree: how they form and keep URLs, find each other by URL, load
 * folders and samples from the database, and build alias names. The plain tests use probe items
 * held in memory, which count requests for children and log refreshes. The SoundbankTree tests
 * write rows first and then let a soundbank load its folders from them on demand. Much of what is
 * checked is caching, so the order of calls within a test matters: a value asked for once may stay
 * as it was.
 */
#include "library/items/EmptyItem.h"
#include "library/items/SonivoLibraryRootItem.h"
#include "library/items/SonivoSoundbank.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/items/FilterQuery.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

using sonivo::test::SchemaDatabase;

namespace
{
/** An item that counts how often its children and refresh are asked for. */
class ProbeItem : public SonivoLibraryItem
{
public:
    // The log is borrowed, not owned, and has to outlive the item; null turns logging off.
    explicit ProbeItem (const juce::String& itemName, juce::StringArray* refreshLog = nullptr) : log (refreshLog)
    {
        name = itemName;
    }

    juce::String getName() const override { return name; }
    void setName (const juce::String& newName) override { name = newName; }
    int getItemType() const override { return filterItemType; }
    bool isSample() const override { return false; }
    bool containsSamples() const override { return false; }
    juce::String getDescription() const override { return name; }
    void refresh() override
    {
        if (log != nullptr)
            log->add (name);
    }
    // Counts each call, including those a test makes itself, so tests compare the count before and
    // after a step or use a fresh item.
    Array& getChildren() override
    {
        ++childrenRequests;
        return children;
    }

    ProbeItem* addChild (const juce::String& childName)
    {
        // The child shares the parent's log, so one list shows the refresh order of a whole tree.
        // The children array keeps the child alive by its reference count, so the returned raw
        // pointer is good as long as the parent holds it.
        auto* child = new ProbeItem (childName, log);
        child->setParent (this);
        children.add (child);
        return child;
    }

    Array children;
    int childrenRequests = 0;
    juce::StringArray* log;
};

/** A soundbank "Bank" (id 9) with folders and samples written straight into the file:
    Bank -> Loops (-> Bass with two samples, Empty) and Keys (one sample); Loops holds a sample
    too, and one sample uses an abbreviation without Instrument row. */
class SoundbankTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keys (id 3) is inserted before Loops (id 2), and b.wav (id 10) before a.wav (id 11), so
        // the tests can tell id order, name order and insertion order apart.
        db.exec ("INSERT INTO SoundbankFolder VALUES (1, 'Bank', 'sonivo:Bank', 9, NULL, 0);"
                 "INSERT INTO SoundbankFolder VALUES (3, 'Keys', 'sonivo:Bank/Keys', 9, 1, 1);"
                 "INSERT INTO SoundbankFolder VALUES (2, 'Loops', 'sonivo:Bank/Loops', 9, 1, 1);"
                 "INSERT INTO SoundbankFolder VALUES (4, 'Bass', 'sonivo:Bank/Loops/Bass', 9, 2, 2);"
                 "INSERT INTO SoundbankFolder VALUES (5, 'Empty', 'sonivo:Bank/Loops/Empty', 9, 2, 2);"
                 "INSERT INTO Sample VALUES (10, 'b.wav', 'sonivo:Bank/Loops/Bass/b.wav', 9, 4, 'bse', 95, '090 - 100', 'a#', 2, 2, 0);"
                 "INSERT INTO Sample VALUES (11, 'a.wav', 'sonivo:Bank/Loops/Bass/a.wav', 9, 4, 'mix', 120, '120 - 130', 'C', 1, 1, 0);"
                 "INSERT INTO Sample VALUES (12, 'k.wav', 'sonivo:Bank/Keys/k.wav', 9, 3, 'pno', 90, '090 - 100', ' (N/A)', 2, 2, 0);"
                 "INSERT INTO Sample VALUES (13, 'l.wav', 'sonivo:Bank/Loops/l.wav', 9, 2, 'syn', 0, ' (N/A)', ' (N/A)', 3, 2, 0);"
                 "INSERT INTO Sample VALUES (14, 'u.wav', 'sonivo:Bank/Loops/u.wav', 9, 2, 'zzz', 0, ' (N/A)', ' (N/A)', 3, 2, 0);");
        // The id 9 ties the soundbank to the rows above, which must exist before its folders are
        // read. A failed ASSERT in SetUp keeps the test body from running.
        soundbank = new SonivoSoundbank (9, "/bank.sonivo", "9001", "Bank", "House");
        ASSERT_NE (soundbank->getRootFolder(), nullptr);
    }

    // TearDown runs before the members are destroyed, so the folders are released while the
    // database still exists.
    void TearDown() override { soundbank->releaseRootFolder(); }

    static juce::StringArray namesOf (SonivoLibraryItem::Array& items)
    {
        // A sample is shown by its bare name, a folder with "/" and a folder holding samples with
        // "/+", so one list checks names, order and both flags.
        juce::StringArray names;
        for (auto* item : items)
            names.add (item->getName() + (item->isSample() ? "" : (item->containsSamples() ? "/+" : "/")));
        return names;
    }

    // Declared before the soundbank, so it is created first and destroyed last.
    SchemaDatabase db;
    SonivoSoundbank::Ptr soundbank;
};
} // namespace

TEST (LibraryItems, UrlsJoinTheDescriptionsOfAncestorsAndAreKeptOnceComputed)
{
    SonivoLibraryItem::Array rootChildren;
    juce::ReferenceCountedObjectPtr<SonivoLibraryRootItem> rootItem (new SonivoLibraryRootItem (&rootChildren));
    auto& root = *rootItem;
    EXPECT_EQ (root.getUrl(), "sonivo:");

    // An item without a parent already gets the "sonivo:" prefix, so its URL is the same as that
    // of an item placed directly under the root.
    SoundbankFolder::Ptr placedLater (new SoundbankFolder ("Bank", 1, nullptr));
    EXPECT_EQ (placedLater->getUrl(), "sonivo:Bank");

    SoundbankFolder::Ptr placedFirst (new SoundbankFolder ("Bank", 1, nullptr));
    placedFirst->setParent (&root);
    EXPECT_EQ (placedFirst->getUrl(), "sonivo:Bank") << "the root's empty description gives no leading /";

    ProbeItem top ("Top");
    top.setParent (&root);
    auto* child = top.addChild ("Child");
    EXPECT_EQ (child->getUrl(), "sonivo:Top/Child");
    // The URL was computed and stored by the check above. Neither the new name nor the lost parent
    // changes it, so code that needs a correct URL must place and name an item before asking for
    // it.
    child->setName ("Renamed");
    top.setParent (nullptr);
    EXPECT_EQ (child->getUrl(), "sonivo:Top/Child") << "never recomputed";

    EmptyItem empty;
    EXPECT_EQ (empty.getUrl(), "");
    EXPECT_EQ (empty.getItemType(), 16);
    EXPECT_TRUE (empty.getChildren().isEmpty());

    // Comparing addresses shows that items without a query of their own share one empty query
    // object. It has neither columns nor a table, hence the two spaces in the text.
    EXPECT_EQ (&empty.getSampleQuery(), &root.getSampleQuery());
    EXPECT_EQ (&empty.getSampleQuery(), &placedLater->getSampleQuery());
    EXPECT_TRUE (empty.getSampleQuery().build() == "SELECT  FROM ");
}

TEST (LibraryItems, FindingByUrlSearchesOnlyBelowPrefixesAndTheRootRemembersAnswers)
{
    SonivoLibraryItem::Array rootChildren;
    juce::ReferenceCountedObjectPtr<SonivoLibraryRootItem> rootItem (new SonivoLibraryRootItem (&rootChildren));
    auto& root = *rootItem;
    auto* kit = new ProbeItem ("Kit");
    auto* kit2 = new ProbeItem ("Kit2");
    rootChildren.add (kit);
    rootChildren.add (kit2);
    kit->setParent (&root);
    kit2->setParent (&root);
    auto* snare = kit2->addChild ("snare.wav");

    EXPECT_EQ (kit->findChildByUrl ("sonivo:Kit").get(), kit);
    EXPECT_EQ (kit->findChildByUrl ("sonivo:Other/x"), nullptr);
    EXPECT_EQ (kit->childrenRequests, 0) << "no children loaded for a URL outside the item";

    EXPECT_EQ (root.findChildByUrl ("sonivo:").get(), &root);
    EXPECT_EQ (root.findChildByUrl ("userbank:Kit"), nullptr);
    EXPECT_EQ (root.findChildByUrl ("sonivo:Kit2/snare.wav").get(), snare);
    // Prefixes are compared as plain text, so "sonivo:Kit" also fits "sonivo:Kit2/snare.wav". The
    // search asks Kit once, finds nothing there and goes on to Kit2.
    EXPECT_EQ (kit->childrenRequests, 1) << "Kit is a prefix of Kit2/...: searched without a / boundary";

    // Kit2 was already asked during the lookup of snare.wav, so only the difference counts. The
    // root remembers failed lookups too: two searches for the missing name ask Kit2 once.
    const auto before = kit2->childrenRequests;
    EXPECT_EQ (root.findChildByUrl ("sonivo:Kit2/missing.wav"), nullptr);
    EXPECT_EQ (root.findChildByUrl ("sonivo:Kit2/missing.wav"), nullptr);
    EXPECT_EQ (kit2->childrenRequests, before + 1) << "the second lookup answers from the cache";

    // Because failures are remembered, an item added later under that URL would stay unfound until
    // the cache is cleared. The lookup after it searches again, the second request since the count
    // was taken.
    root.clearUrlCache();
    EXPECT_EQ (root.findChildByUrl ("sonivo:Kit2/missing.wav"), nullptr);
    EXPECT_EQ (kit2->childrenRequests, before + 2);
}

TEST (LibraryItems, TheTreeWalkLoadsEveryLevelAndRefreshesChildrenFirst)
{
    juce::StringArray log;
    ProbeItem leaf ("Leaf", &log);
    refreshItemTree (&leaf);
    EXPECT_EQ (log, juce::StringArray ("Leaf"));
    // Even an item without children is asked for them once, as the walk cannot know beforehand
    // that there are none.
    EXPECT_EQ (leaf.childrenRequests, 1);

    log.clear();
    ProbeItem top ("Top", &log);
    auto* a = top.addChild ("A");
    a->addChild ("A1");
    top.addChild ("B");
    refreshItemTree (&top);
    // Children come before their parent and siblings keep their order, so by the time Top
    // refreshes, everything below it is up to date.
    EXPECT_EQ (log, juce::StringArray ({ "A1", "A", "B", "Top" }));
    EXPECT_EQ (a->childrenRequests, 1);
}

TEST_F (SoundbankTree, FoldersListSubfoldersThenSamplesByNameAndKnowWhichHoldSamples)
{
    auto& top = soundbank->getRootFolder()->getChildren();
    // Loops has id 2 and Keys id 3, so this is neither the order of the names nor that of the
    // inserts.
    EXPECT_EQ (namesOf (top), juce::StringArray ({ "Loops/+", "Keys/+" })) << "subfolders in row-id order of the grouping";
    EXPECT_FALSE (soundbank->getRootFolder()->containsSamples());

    auto* loops = top.getObjectPointer (0);
    EXPECT_EQ (loops->getUrl(), "sonivo:Bank/Loops");
    EXPECT_EQ (namesOf (loops->getChildren()), juce::StringArray ({ "Bass/+", "Empty/", "l.wav" }))
        << "u.wav has no Instrument row and is not listed";

    auto& bass = loops->getChildren().getObjectPointer (0)->getChildren();
    // Here samples are ordered by name: a.wav has the higher id but comes first.
    EXPECT_EQ (namesOf (bass), juce::StringArray ({ "a.wav", "b.wav" }));

    auto* sample = dynamic_cast<SoundbankSample*> (bass.getObjectPointer (1));
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->getId(), 10);
    EXPECT_EQ (sample->getSoundbankId(), 9);
    EXPECT_EQ (sample->getUrl(), "sonivo:Bank/Loops/Bass/b.wav");
    EXPECT_EQ (sample->instrAbbr, "bse");
    // Family and short name are not in the Sample row; they come from the Instrument row for the
    // abbreviation "bse". This also explains why a sample whose abbreviation has no such row drops
    // out of the list.
    EXPECT_EQ (sample->family, "Bass");
    EXPECT_EQ (sample->shortName, "E-Bass");
    EXPECT_EQ (sample->bpm, 95);
    EXPECT_EQ (sample->key, "a#");
    EXPECT_FALSE (sample->isSingle);
    EXPECT_FALSE (sample->isConstructionKit);
    EXPECT_TRUE (dynamic_cast<SoundbankSample*> (bass.getObjectPointer (0))->isConstructionKit);
    EXPECT_EQ (sample->getParent(), loops->getChildren().getObjectPointer (0));
    EXPECT_EQ (sample->getSoundbank(), soundbank.get());
    EXPECT_TRUE (sample->getChildren().isEmpty());
}

TEST_F (SoundbankTree, AFolderThatFoundNothingAsksAgain)
{
    auto* loops = soundbank->getRootFolder()->getChildren().getObjectPointer (0);
    auto* empty = loops->getChildren().getObjectPointer (1);
    // This first request finds nothing. An empty result is not kept as final, so the row inserted
    // next with folder id 5 shows up on the following request without a reload.
    EXPECT_TRUE (empty->getChildren().isEmpty());

    db.exec ("INSERT INTO Sample VALUES (20, 'new.wav', 'sonivo:Bank/Loops/Empty/new.wav', 9, 5, 'bse', 0, ' (N/A)', ' (N/A)', 3, 2, 0);");
    EXPECT_EQ (namesOf (empty->getChildren()), juce::StringArray ("new.wav"));
    EXPECT_TRUE (empty->containsSamples());
}

TEST_F (SoundbankTree, CollectingSamplesGoesDepthFirst)
{
    juce::ReferenceCountedArray<SoundbankSample> samples;
    collectSamples (samples, soundbank->getRootFolder());
    juce::StringArray names;
    for (auto* s : samples)
        names.add (s->getName());
    // Subfolders are walked before a folder's own samples: Loops gives Bass with a.wav and b.wav,
    // then l.wav, and k.wav from Keys comes last.
    EXPECT_EQ (names, juce::StringArray ({ "a.wav", "b.wav", "l.wav", "k.wav" }));

    juce::ReferenceCountedArray<SoundbankSample> one;
    // Starting at a sample collects just that sample, so callers need not tell samples and folders
    // apart.
    collectSamples (one, samples.getObjectPointer (2));
    ASSERT_EQ (one.size(), 1);
    EXPECT_EQ (one[0], samples.getObjectPointer (2));

    juce::ReferenceCountedArray<SoundbankSample> none;
    // Items that are not samples add nothing, however deep they go, and a null start is accepted.
    ProbeItem userbankLike ("Userbank");
    userbankLike.addChild ("slot");
    collectSamples (none, &userbankLike);
    collectSamples (none, nullptr);
    EXPECT_TRUE (none.isEmpty());
}

TEST_F (SoundbankTree, SubfoldersAreReusedIgnoringCaseAndNewOnesWritten)
{
    auto* root = soundbank->getRootFolder();
    root->getChildren();
    const auto foldersBefore = db.scalar ("SELECT count(*) FROM SoundbankFolder");

    SQLiteTransaction transaction;
    // "loops" has to return the very object already loaded as "Loops". A second folder differing
    // only in case would split the samples between two entries.
    EXPECT_EQ (root->getOrCreateSubfolder ("loops", transaction), root->getChildren().getObjectPointer (0));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SoundbankFolder"), foldersBefore) << "nothing written";

    auto* created = root->getOrCreateSubfolder ("Pads", transaction);
    EXPECT_EQ (created->getUrl(), "sonivo:Bank/Pads");
    EXPECT_GT (created->getId(), 0);
    transaction.end();
    // The new folder takes the id of its parent, 1 for Bank, and a level one below the parent's 0.
    EXPECT_EQ (db.column ("SELECT parentId || '|' || hierarchyLevel FROM SoundbankFolder WHERE name='Pads'"),
               juce::StringArray ("1|1"));
}

TEST (LibraryItems, AliasTextsShowTempoInstrumentAndKey)
{
    struct Case
    {
        bool single;
        int bpm;
        const char* key;
        const char* alias;
    };
    // The tempo is left out for single hits and below 30, so 29 disappears and 30 stays. An empty
    // key and both spellings of "(N/A)", with the space before or after, leave out the KEY part.
    const Case cases[] = {
        { false, 120, "Am", "120 BPM Drums KEY Am" },
        { true, 120, "C", "Drums KEY C" },
        { false, 29, "", "Drums" },
        { false, 30, " (N/A)", "30 BPM Drums" },
        { false, 95, "(N/A) ", "95 BPM Drums" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alias);
        SoundbankSample::Ptr sample (new SoundbankSample ("x.wav", nullptr, nullptr));
        sample->shortName = "Drums";
        sample->isSingle = c.single;
        sample->bpm = c.bpm;
        sample->key = c.key;
        EXPECT_EQ (sample->getAliasName(), c.alias);

        // The alias is built from the fields at the first request, so they must be set before it.
        // Changing a field later has no effect until setName drops the stored text.
        sample->shortName = "Changed";
        EXPECT_EQ (sample->getAliasName(), c.alias) << "kept once built";
        sample->setName ("y.wav");
        EXPECT_TRUE (sample->getAliasName().contains ("Changed")) << "rebuilt after a rename";
    }
}
