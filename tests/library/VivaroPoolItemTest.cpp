/*
 * Tests the pool items, a root that lists the pools and pools that list their member soundbanks by
 * title. The fixture writes pool rows directly by SQL, past the items, so a list that has already
 * been read stays as it was until clearCache is called on its item.
 */
#include "library/items/VivaroPool.h"
#include "tests/library/FilterFixture.h"

using sonivo::test::FilterFixture;

namespace
{
/** The fixture's imported library (soundbanks "Harbour Lights Grooves" and "Rock 'n' Roll
    Drums") with pool rows written as the pool operations write them. */
class VivaroPoolItems : public FilterFixture
{
protected:
    // Doubles the apostrophes in each title so that "Rock 'n' Roll Drums" forms a valid SQL
    // literal. The member rows are inserted in the order given, which is the order the pool must
    // list them in.
    juce::int64 addPool (const juce::String& poolName, const juce::StringArray& titles)
    {
        db.exec ("INSERT INTO VivaroPool (name, lastModified, active) VALUES ('" + poolName + "', 0, 0)");
        // The row just inserted has the highest id, so this finds it without a search by name.
        const auto id = db.scalar ("SELECT max(id) FROM VivaroPool");
        for (const auto& title : titles)
            db.exec ("INSERT INTO VivaroPoolSoundbank (vivaroPoolId, soundBankTitle) VALUES (" + juce::String (id) + ", '"
                     + title.replace ("'", "''") + "')");
        return id;
    }

    VivaroPool::Ptr root { new VivaroPoolRootItem() };
};
} // namespace

TEST_F (VivaroPoolItems, TheRootListsEveryPoolInCreationOrder)
{
    // This first read caches an empty list, which is why the root's cache is cleared after the
    // pools are added.
    EXPECT_TRUE (root->getChildren().isEmpty()) << "no pool rows";
    EXPECT_EQ (root->getUrl(), "vivaroPool:");
    EXPECT_EQ (root->getId(), 0);
    EXPECT_EQ (root->getParent(), nullptr);

    addPool ("WorkingPool", { "Harbour Lights Grooves" });
    const auto loops = addPool ("Loops", { "Rock 'n' Roll Drums", "Harbour Lights Grooves" });
    addPool ("Ambient", {});
    root->clearCache();

    const auto pools = root->getChildren();
    EXPECT_EQ (namesOf (pools), juce::StringArray ({ "WorkingPool", "Loops", "Ambient" })) << "by creation, not by name";
    auto* pool = pools.getObjectPointer (1);
    EXPECT_EQ (pool->getId(), loops);
    EXPECT_EQ (pool->getUrl(), "vivaroPool:Loops");
    EXPECT_EQ (pool->getItemType(), SonivoLibraryItem::vivaroPoolType);
    EXPECT_TRUE (pool->containsSamples());
    EXPECT_FALSE (pool->isSample());

    EXPECT_EQ (namesOf (pool->getChildren()), juce::StringArray ({ "Rock 'n' Roll Drums", "Harbour Lights Grooves" }))
        << "members in the order they were added";
    // A member's id is that of its row in the membership table; the smallest belongs to the title
    // added first.
    EXPECT_EQ (pool->getChildren()[0]->getId(), db.scalar ("SELECT min(id) FROM VivaroPoolSoundbank WHERE vivaroPoolId=" + juce::String (loops)));

    auto* empty = pools.getObjectPointer (2);
    EXPECT_TRUE (empty->getChildren().isEmpty());
    EXPECT_TRUE (empty->containsSamples());
}

TEST_F (VivaroPoolItems, MembersAreNamedByTitleEvenWhenNotInstalledAndCachesRereadAfterClearing)
{
    addPool ("WorkingPool", { "Ghost Bank", "1999" });
    auto* pool = dynamic_cast<VivaroPool*> (root->getChildren().getObjectPointer (0));
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (namesOf (pool->getChildren()), juce::StringArray ({ "Ghost Bank", "1999" }))
        << "a title no soundbank has, and one the INTEGER column keeps as a number";

    db.exec ("UPDATE VivaroPool SET name='Favourites'");
    EXPECT_EQ (namesOf (root->getChildren()), juce::StringArray ("WorkingPool")) << "a cache until cleared";

    // The count is set only to show that clearing the cache also puts it back to 0.
    pool->setSampleCount (42);
    pool->clearCache();
    EXPECT_EQ (pool->getSampleCount(), 0);
    root->clearCache();
    EXPECT_EQ (namesOf (root->getChildren()), juce::StringArray ("Favourites"));
}
