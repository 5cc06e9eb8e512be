// The Vivaro pool operations of the library and the random replacement query.

#include "library/database/SonivoLibraryDatabase.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

//==============================================================================
// Pool item operations: each opens its own transaction; success means that its connection
// recorded no error.

bool SonivoLibraryDatabase::poolContains (VivaroPool& pool, const juce::String& title)
{
    // Titles compare exactly, case included, while findPool ignores case in pool names: "Strings"
    // and "strings" are two different members of one pool.
    for (auto* member : pool.getChildren())
        if (member->getName() == title)
            return true;
    return false;
}

namespace
{
/** In the edit's transaction: makes the titles members of the pool of that name (names compare
    without case, as the pools' do), after removing every member first when replacing. */
void writeMembers (SQLiteTransaction& transaction, const juce::String& poolName, const juce::StringArray& titles,
                   bool replacing)
{
    // With replacing set, the pool ends up holding exactly the given titles; without it they are
    // merged with what is there. An empty list with replacing set therefore just empties the pool,
    // which removeVivaroPool relies on.
    if (replacing)
    {
        SQLiteStatement clear (transaction, "DELETE FROM VivaroPoolSoundbank WHERE vivaroPoolId IN"
                                            " (SELECT id FROM VivaroPool WHERE name=?1);");
        clear.bindText (1, poolName);
        clear.execute();
    }
    // Selecting from VivaroPool turns the name into the pool's id, so an unknown name inserts
    // nothing and raises no error. NOT EXISTS skips a title that is already a member; for { A, A }
    // the second run sees the row of the first and adds none.
    SQLiteStatement add (transaction, "INSERT INTO VivaroPoolSoundbank SELECT NULL, p.id, ?2 FROM VivaroPool p WHERE p.name=?1"
                                      " AND NOT EXISTS (SELECT 1 FROM VivaroPoolSoundbank x WHERE x.vivaroPoolId=p.id"
                                      " AND x.soundBankTitle=?2);");
    for (const auto& title : titles)
    {
        // One prepared statement serves all titles. SQLite refuses new bindings on a statement
        // that has been stepped and not reset, so the reset must come before the bindText calls.
        add.reset();
        add.bindText (1, poolName);
        add.bindText (2, title);
        add.execute();
    }
}

void removeMember (SQLiteTransaction& transaction, const juce::String& poolName, const juce::String& title)
{
    // An unknown pool or a title that is not a member matches no row, and the delete then changes
    // nothing.
    SQLiteStatement remove (transaction, "DELETE FROM VivaroPoolSoundbank WHERE vivaroPoolId IN"
                                         " (SELECT id FROM VivaroPool WHERE name=?1) AND soundBankTitle=?2;");
    remove.bindText (1, poolName);
    remove.bindText (2, title);
    remove.execute();
}

juce::String describePool (const juce::String& name)
{
    return "the Vivaro pool " + name.quoted();
}
} // namespace

// Returns the first child whose name matches without regard to case, the working pool included, or
// nullptr. The pointer owns nothing, so callers that change the tree and still need the pool hold
// it in a VivaroPool::Ptr.
VivaroPool* SonivoLibraryDatabase::findPool (const juce::String& name)
{
    for (auto* child : vivaroPoolRoot->getChildren())
        if (child->getName().equalsIgnoreCase (name))
            return dynamic_cast<VivaroPool*> (child);
    return nullptr;
}

VivaroPool* SonivoLibraryDatabase::createPool (const juce::String& name)
{
    // Written at once: only the library's construction makes a pool this way.
    if (name.isEmpty() || findPool (name) != nullptr)
        return nullptr;

    SQLiteTransaction transaction;
    {
        // The inner block ends the statement's life before the transaction is ended; the other
        // direct queries here are laid out the same way.
        SQLiteStatement statement (transaction, "INSERT INTO VivaroPool VALUES (NULL,?, 0, 0)");
        statement.bindText (1, name);
        statement.insert();
    }
    transaction.end();
    // The check above found no such pool among the root's children, so the cache is dropped before
    // looking again for the row just inserted.
    vivaroPoolRoot->clearCache();
    return findPool (name);
}

int SonivoLibraryDatabase::getSampleCount (const juce::String& name)
{
    auto* pool = findPool (name);
    if (pool == nullptr)
        return 0;
    // Zero stands for "not counted yet". A pool whose count really is zero is therefore queried
    // again on each call.
    if (pool->getSampleCount() != 0)
        return pool->getSampleCount();

    // Member titles are bound, never written into the statement text.
    juce::StringArray titles;
    for (auto* member : pool->getChildren())
        titles.add (member->getName());
    if (titles.isEmpty())
        return 0;

    // One placeholder per title: three titles give IN (?,?,?). SQLite numbers parameters from 1,
    // hence the i + 1 when binding.
    juce::StringArray placeholders;
    for (int i = 0; i < titles.size(); ++i)
        placeholders.add ("?");

    int count = 0;
    SQLiteTransaction transaction;
    {
        // With an ON clause, CROSS JOIN yields the rows of an inner join, but SQLite then keeps
        // the tables in the written order, with Sample as the outer loop.
        SQLiteStatement statement (transaction, "SELECT count(*) FROM Sample s CROSS JOIN Soundbank sb ON "
                                                "s.soundBankId=sb.id WHERE sb.title IN ("
                                                    + placeholders.joinIntoString (",") + ")");
        for (int i = 0; i < titles.size(); ++i)
            statement.bindText (i + 1, titles[i]);
        statement.next();
        auto& row = statement.getResult();
        if (row.moveNext())
            count = row.getInt (0);
    }
    transaction.end();
    // Kept on the pool item, so that the next call can return a nonzero count without a query.
    pool->setSampleCount (count);
    return count;
}

//==============================================================================
// The edits below change the pool items at once and write the file afterwards (postEdit).

void SonivoLibraryDatabase::addToCurrentVivaroPool (SonivoSoundbank* soundbank)
{
    // A title that is already a member ends the call here, with no edit posted and no change
    // message sent.
    auto* pool = findPool (workingPoolName);
    if (pool == nullptr || soundbank == nullptr || poolContains (*pool, soundbank->getTitle()))
        return;
    // The title is copied so that the posted edit holds its own string and does not depend on the
    // soundbank still existing when it runs.
    const auto title = soundbank->getTitle();
    pool->addMember (title);
    postEdit (EditKind::pool, describePool (workingPoolName), 0,
              [title] (SQLiteTransaction& transaction)
              {
                  writeMembers (transaction, workingPoolName, { title }, false);
                  return juce::String();
              });
    // JUCE delivers change messages asynchronously and may merge several into one, so listeners
    // are not called inside this method.
    sendChangeMessage();
}

void SonivoLibraryDatabase::removeFromCurrentVivaroPool (SonivoSoundbank* soundbank)
{
    auto* pool = findPool (workingPoolName);
    if (pool == nullptr || soundbank == nullptr)
        return;
    const auto title = soundbank->getTitle();
    pool->removeMember (title);
    // Membership is not checked first: for a title outside the pool an edit is still posted, and
    // its DELETE matches no row.
    postEdit (EditKind::pool, describePool (workingPoolName), 0,
              [title] (SQLiteTransaction& transaction)
              {
                  removeMember (transaction, workingPoolName, title);
                  return juce::String();
              });
    sendChangeMessage();
}

bool SonivoLibraryDatabase::getCurrentVivaroPoolContains (SonivoSoundbank* soundbank)
{
    auto* pool = findPool (workingPoolName);
    return pool != nullptr && soundbank != nullptr && poolContains (*pool, soundbank->getTitle());
}

juce::ReferenceCountedArray<VivaroPool> SonivoLibraryDatabase::getVivaroPools()
{
    // The array holds counted references, so the pools in it stay valid even if one is removed
    // from the tree later. The working pool is left out because it is the current selection, not a
    // named pool.
    juce::ReferenceCountedArray<VivaroPool> pools;
    for (auto* child : vivaroPoolRoot->getChildren())
        if (! child->getName().equalsIgnoreCase (workingPoolName))
            if (auto* pool = dynamic_cast<VivaroPool*> (child))
                pools.add (pool);
    return pools;
}

bool SonivoLibraryDatabase::createVivaroPool (juce::String name, bool makeActive)
{
    // The lookup ignores case, so "live" is refused when "Live" exists.
    if (name.isEmpty() || findPool (name) != nullptr)
        return false;

    // A new pool starts as a snapshot of the current selection.
    const VivaroPool::Ptr working (findPool (workingPoolName));
    const auto titles = working != nullptr ? working->getMemberTitles() : juce::StringArray();
    vivaroPoolRoot->addPool (name)->setMembers (titles);
    postEdit (EditKind::pool, describePool (name), 0,
              [name, titles] (SQLiteTransaction& transaction)
              {
                  // The pool row has to come first: writeMembers finds the pool's id by name and
                  // would insert no members without it.
                  SQLiteStatement insert (transaction, "INSERT INTO VivaroPool VALUES (NULL,?, 0, 0)");
                  insert.bindText (1, name);
                  insert.insert();
                  writeMembers (transaction, name, titles, false);
                  return juce::String();
              });

    // Activation posts a second edit that flags the row inserted by the first, so it has to follow
    // the postEdit above.
    return makeActive ? setVivaroPoolActive (name) : true;
}

bool SonivoLibraryDatabase::setVivaroPoolActive (juce::String name)
{
    // The working pool is the target of the copy and cannot be its own source.
    if (name == workingPoolName)
        return false;

    const VivaroPool::Ptr pool (findPool (name));
    const VivaroPool::Ptr working (findPool (workingPoolName));
    if (pool == nullptr || working == nullptr)
        return false;

    // Activation is a copy: the working pool takes the pool's members.
    const auto titles = pool->getMemberTitles();
    // Since only titles are copied, later additions to or removals from the working pool leave the
    // named pool as it was.
    working->setMembers (titles);
    for (auto* child : vivaroPoolRoot->getChildren())
        if (auto* each = dynamic_cast<VivaroPool*> (child))
            each->setActive (each == pool.get());

    // The edit uses the pool's stored name, not the argument, which may differ from it in case.
    postEdit (EditKind::pool, describePool (pool->getName()), 0,
              [poolName = pool->getName(), titles] (SQLiteTransaction& transaction)
              {
                  // Replacing is needed here; otherwise the former selection would stay mixed with
                  // the new members.
                  writeMembers (transaction, workingPoolName, titles, true);
                  // Clearing every flag before setting one leaves a single active pool. In the
                  // reverse order the flag just set would be lost.
                  SQLiteStatement clearAll (transaction, "UPDATE VivaroPool SET active=?;");
                  clearAll.bindInt (1, 0);
                  clearAll.execute();
                  SQLiteStatement setOne (transaction, "UPDATE VivaroPool SET active=? WHERE name=?;");
                  setOne.bindInt (1, 1);
                  setOne.bindText (2, poolName);
                  setOne.execute();
                  return juce::String();
              });
    sendChangeMessage();
    return true;
}

juce::String SonivoLibraryDatabase::getActiveVivaroPoolName()
{
    for (auto* child : vivaroPoolRoot->getChildren())
        if (auto* pool = dynamic_cast<VivaroPool*> (child); pool != nullptr && pool->isActive())
            return pool->getName();
    // No pool is active, for example after the active one was removed, since removeVivaroPool
    // marks no other in its place.
    return {};
}

bool SonivoLibraryDatabase::removeVivaroPool (juce::String name)
{
    // The counted reference keeps the pool alive after removePool takes it out of the tree; its
    // name is still read below.
    const VivaroPool::Ptr pool (findPool (name));
    if (pool == nullptr)
        return false;

    vivaroPoolRoot->removePool (pool.get());
    postEdit (EditKind::pool, describePool (pool->getName()), 0,
              [poolName = pool->getName()] (SQLiteTransaction& transaction)
              {
                  // Members go before the pool row, because they are found through the pool's
                  // name. With the row deleted first, the subquery would yield no id and the
                  // member rows would stay behind.
                  writeMembers (transaction, poolName, {}, true);
                  SQLiteStatement remove (transaction, "DELETE FROM VivaroPool WHERE name=?");
                  remove.bindText (1, poolName);
                  remove.execute();
                  return juce::String();
              });
    sendChangeMessage();
    return true;
}

bool SonivoLibraryDatabase::renameVivaroPool (juce::String oldName, juce::String newName)
{
    const VivaroPool::Ptr pool (findPool (oldName));
    if (pool == nullptr)
        return false;

    // Read before setName, because the UPDATE must look for the name still in the table. Renaming
    // "live" to "Stage" when the pool is stored as "Live" searches for "Live". Member rows refer
    // to the pool's id and need no change.
    const auto storedName = pool->getName();
    pool->setName (newName);
    postEdit (EditKind::pool, describePool (storedName), 0,
              [storedName, newName] (SQLiteTransaction& transaction)
              {
                  SQLiteStatement rename (transaction, "UPDATE VivaroPool SET name=? WHERE name=?");
                  rename.bindText (1, newName);
                  rename.bindText (2, storedName);
                  rename.execute();
                  return juce::String();
              });
    sendChangeMessage();
    return true;
}

int SonivoLibraryDatabase::getVivaroPoolSampleCount (juce::String name)
{
    return getSampleCount (name);
}

int SonivoLibraryDatabase::getCurrentVivaroPoolSampleCount()
{
    return getSampleCount (workingPoolName);
}

VivaroPool::Ptr SonivoLibraryDatabase::getCurrentVivaroPool()
{
    return findPool (workingPoolName);
}

bool SonivoLibraryDatabase::hasVivaroPool (juce::String)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT id FROM VivaroPool WHERE name=?");
    }
    transaction.end();
    return true;
}

//==============================================================================
juce::StringArray SonivoLibraryDatabase::getRandomReplacementSample (juce::StringArray urls,
                                                                      juce::Array<bool> wideFlags,
                                                                      juce::StringArray& families)
{
    // Gets one entry per url, in the same order. Families is appended to and not cleared, so its
    // indexes match the result only if the caller passes it in empty.
    juce::StringArray result;
    if (urls.isEmpty())
        return result;

    // The ids are joined into the statement text, while titles and urls are bound as parameters.
    juce::StringArray ids;
    int numInstalled = 0;
    for (auto* soundbank : copyAvailableSoundbanks (numInstalled))
        ids.add (juce::String (soundbank->getId()));

    // The working pool as this library shows it, edits on their way to the file included.
    const VivaroPool::Ptr working (findPool (workingPoolName));
    const auto titles = working != nullptr ? working->getMemberTitles() : juce::StringArray();
    if (titles.isEmpty() || ids.isEmpty())
    {
        // Without a working pool or an available soundbank there is no candidate.
        for (const auto& url : urls)
        {
            // The url stands in as its own replacement with an empty family, which keeps both
            // lists in step with the input.
            result.add (url);
            families.add ({});
        }
        return result;
    }

    // Parameter ?1 is the url, so titles start at ?2: three titles give ?2,?3,?4, matching the t +
    // 2 used when binding.
    juce::StringArray titleParameters;
    for (int i = 0; i < titles.size(); ++i)
        titleParameters.add ("?" + juce::String (i + 2));

    auto statementText = [&] (const juce::String& instrumentJoin)
    {
        // In the query os is the given sample and oi its instrument; ri and rs are the candidate
        // instrument and sample. A candidate must share the sample type, differ in url and lie in
        // an available soundbank of the working pool. COLLATE BINARY makes titles match exactly,
        // as in poolContains.
        return " SELECT rs.url, ri.family FROM Sample os INNER JOIN Instrument oi ON oi.abbr=os.instrAbbr"
               + instrumentJoin
               + " INNER JOIN Sample rs ON rs.instrAbbr=ri.abbr AND os.sampleType=rs.sampleType"
                 " INNER JOIN Soundbank sb ON sb.id=rs.soundBankId"
                 " WHERE os.url=?1 AND rs.url<>?1 AND sb.title COLLATE BINARY IN ("
               + titleParameters.joinIntoString (",") + ") AND sb.id IN (" + ids.joinIntoString (",")
               + ") ORDER BY random() LIMIT 1;";
    };

    SQLiteTransaction transaction;
    {
        // The two statements differ only in how the candidate instrument is found: by equal name,
        // or by equal wideGroup. In SQL a NULL group equals nothing, so such an instrument yields
        // no candidate in the second. Both are prepared once and reused for each url.
        SQLiteStatement sameName (transaction, statementText (" INNER JOIN Instrument ri ON ri.name=oi.name"));
        SQLiteStatement sameGroup (transaction,
                                   statementText (" INNER JOIN Instrument ri ON ri.wideGroup=oi.wideGroup"));

        for (int i = 0; i < urls.size(); ++i)
        {
            const auto& url = urls[i];
            // The flags may be fewer than the urls; a missing one counts as false. With three urls
            // and one flag, the last two use the query by name.
            const bool wide = i < wideFlags.size() && wideFlags[i];
            for (auto* statement : { &sameName, &sameGroup })
            {
                // A statement that returned its row is still in progress, so it is reset before
                // the next url is bound.
                statement->reset();
                statement->bindText (1, url);
                for (int t = 0; t < titles.size(); ++t)
                    statement->bindText (t + 2, titles[t]);
            }

            auto& statement = wide ? sameGroup : sameName;
            statement.next();
            auto& row = statement.getResult();
            if (row.moveNext())
            {
                result.add (row.getText (0));
                families.add (row.getText (1));
            }
            else
            {
                // With no match the url is kept and its family left empty, as in the early return
                // above.
                result.add (url);
                families.add ({});
            }
        }
    }
    transaction.end();
    return result;
}
