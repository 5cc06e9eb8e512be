// The Vivaro pool operations of the library and the random replacement query.

#include "library/database/SonivoLibraryDatabase.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

//==============================================================================
// Pool item operations: each opens its own transaction; success means that its connection
// recorded no error.

bool SonivoLibraryDatabase::poolContains (VivaroPool& pool, const juce::String& title)
{
    for (auto* member : pool.getChildren())
        if (member->getName() == title)
            return true;
    return false;
}

bool SonivoLibraryDatabase::poolAdd (VivaroPool& pool, const juce::String& title)
{
    if (poolContains (pool, title))
        return false;

    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "INSERT INTO VivaroPoolSoundbank VALUES (NULL,?,?)");
        statement.bindInt64 (1, pool.getId());
        statement.bindText (2, title);
        statement.insert();
    }
    const bool ok = ! transaction.getConnection().hasErrors();
    transaction.end();
    pool.clearCache();
    return ok;
}

bool SonivoLibraryDatabase::poolRemove (VivaroPool& pool, const juce::String& title)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction,
                                   "DELETE FROM VivaroPoolSoundbank WHERE vivaroPoolId=? AND soundBankTitle=?");
        statement.bindInt64 (1, pool.getId());
        statement.bindText (2, title);
        statement.next();
    }
    const bool ok = ! transaction.getConnection().hasErrors();
    transaction.end();
    pool.clearCache();
    return ok;
}

void SonivoLibraryDatabase::poolRemoveAll (VivaroPool& pool)
{
    juce::StringArray titles;
    for (auto* member : pool.getChildren())
        titles.add (member->getName());
    for (const auto& title : titles)
        poolRemove (pool, title);
}

void SonivoLibraryDatabase::poolCopyTo (VivaroPool& pool, VivaroPool& target)
{
    juce::StringArray titles;
    for (auto* member : pool.getChildren())
        titles.add (member->getName());
    for (const auto& title : titles)
        poolAdd (target, title);
}

VivaroPool* SonivoLibraryDatabase::findPool (const juce::String& name)
{
    for (auto* child : vivaroPoolRoot->getChildren())
        if (child->getName().equalsIgnoreCase (name))
            return dynamic_cast<VivaroPool*> (child);
    return nullptr;
}

VivaroPool* SonivoLibraryDatabase::createPool (const juce::String& name)
{
    if (name.isEmpty() || findPool (name) != nullptr)
        return nullptr;

    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "INSERT INTO VivaroPool VALUES (NULL,?, 0, 0)");
        statement.bindText (1, name);
        statement.insert();
    }
    transaction.end();
    vivaroPoolRoot->clearCache();
    return findPool (name);
}

int SonivoLibraryDatabase::getSampleCount (const juce::String& name)
{
    auto* pool = findPool (name);
    if (pool == nullptr)
        return 0;
    if (pool->getSampleCount() != 0)
        return pool->getSampleCount();

    // Member titles are bound, never written into the statement text.
    juce::StringArray titles;
    for (auto* member : pool->getChildren())
        titles.add (member->getName());
    if (titles.isEmpty())
        return 0;

    juce::StringArray placeholders;
    for (int i = 0; i < titles.size(); ++i)
        placeholders.add ("?");

    int count = 0;
    SQLiteTransaction transaction;
    {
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
    pool->setSampleCount (count);
    return count;
}

//==============================================================================
void SonivoLibraryDatabase::addToCurrentVivaroPool (SonivoSoundbank* soundbank)
{
    auto* pool = findPool (workingPoolName);
    if (pool != nullptr && soundbank != nullptr && poolAdd (*pool, soundbank->getTitle()))
        sendChangeMessage();
}

void SonivoLibraryDatabase::removeFromCurrentVivaroPool (SonivoSoundbank* soundbank)
{
    auto* pool = findPool (workingPoolName);
    if (pool != nullptr && soundbank != nullptr && poolRemove (*pool, soundbank->getTitle()))
        sendChangeMessage();
}

bool SonivoLibraryDatabase::getCurrentVivaroPoolContains (SonivoSoundbank* soundbank)
{
    auto* pool = findPool (workingPoolName);
    return pool != nullptr && soundbank != nullptr && poolContains (*pool, soundbank->getTitle());
}

juce::ReferenceCountedArray<VivaroPool> SonivoLibraryDatabase::getVivaroPools()
{
    juce::ReferenceCountedArray<VivaroPool> pools;
    for (auto* child : vivaroPoolRoot->getChildren())
        if (! child->getName().equalsIgnoreCase (workingPoolName))
            if (auto* pool = dynamic_cast<VivaroPool*> (child))
                pools.add (pool);
    return pools;
}

bool SonivoLibraryDatabase::createVivaroPool (juce::String name, bool makeActive)
{
    const VivaroPool::Ptr pool (createPool (name));
    if (pool == nullptr)
        return false;

    if (const VivaroPool::Ptr working = findPool (workingPoolName))
        poolCopyTo (*working, *pool);

    return makeActive ? setVivaroPoolActive (name) : true;
}

bool SonivoLibraryDatabase::setVivaroPoolActive (juce::String name)
{
    if (name == workingPoolName)
        return false;

    const VivaroPool::Ptr pool (findPool (name));
    const VivaroPool::Ptr working (findPool (workingPoolName));
    if (pool == nullptr || working == nullptr)
        return false;

    poolRemoveAll (*working);
    poolCopyTo (*pool, *working);

    SQLiteTransaction transaction;
    {
        SQLiteStatement clearAll (transaction, "UPDATE VivaroPool SET active=?;");
        clearAll.bindInt (1, 0);
        clearAll.execute();
        SQLiteStatement setOne (transaction, "UPDATE VivaroPool SET active=? WHERE id=?;");
        setOne.bindInt (1, 1);
        setOne.bindInt64 (2, pool->getId());
        setOne.execute();
    }
    transaction.end();

    vivaroPoolRoot->clearCache();
    sendChangeMessage();
    return true;
}

juce::String SonivoLibraryDatabase::getActiveVivaroPoolName()
{
    for (auto* child : vivaroPoolRoot->getChildren())
    {
        int active = 0;
        SQLiteTransaction transaction;
        {
            SQLiteStatement statement (transaction, "SELECT active FROM VivaroPool WHERE id=?");
            statement.bindInt64 (1, child->getId());
            statement.next();
            auto& row = statement.getResult();
            if (row.moveNext())
                active = row.getInt (0);
        }
        transaction.end();
        if (active == 1)
            return child->getName();
    }
    return {};
}

bool SonivoLibraryDatabase::removeVivaroPool (juce::String name)
{
    const VivaroPool::Ptr pool (findPool (name));
    if (pool == nullptr)
        return false;

    poolRemoveAll (*pool);
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "DELETE FROM VivaroPool WHERE id=?");
        statement.bindInt64 (1, pool->getId());
        statement.insert();
    }
    transaction.end();

    vivaroPoolRoot->clearCache();
    sendChangeMessage();
    return true;
}

bool SonivoLibraryDatabase::renameVivaroPool (juce::String oldName, juce::String newName)
{
    const VivaroPool::Ptr pool (findPool (oldName));
    if (pool == nullptr)
        return false;

    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "UPDATE VivaroPool SET name=? WHERE id=?");
        statement.bindText (1, newName);
        statement.bindInt64 (2, pool->getId());
        statement.insert();
    }
    transaction.end();

    vivaroPoolRoot->clearCache();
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
    juce::StringArray result;
    if (urls.isEmpty())
        return result;

    juce::StringArray ids;
    int numInstalled = 0;
    for (auto* soundbank : copyAvailableSoundbanks (numInstalled))
        ids.add (juce::String (soundbank->getId()));

    const VivaroPool::Ptr working (findPool (workingPoolName));
    if (working == nullptr || ids.isEmpty())
    {
        // Without a working pool or an available soundbank there is no candidate.
        for (const auto& url : urls)
        {
            result.add (url);
            families.add ({});
        }
        return result;
    }

    auto statementText = [&] (const juce::String& instrumentJoin)
    {
        return " SELECT rs.url, ri.family FROM Sample os INNER JOIN Instrument oi ON oi.abbr=os.instrAbbr"
               + instrumentJoin
               + " INNER JOIN Sample rs ON rs.instrAbbr=ri.abbr AND os.sampleType=rs.sampleType"
                 " INNER JOIN Soundbank sb ON sb.id=rs.soundBankId"
                 " INNER JOIN VivaroPoolSoundbank vps ON vps.soundBankTitle=sb.title"
                 " INNER JOIN VivaroPool vp ON vp.id=vps.vivaroPoolId"
                 " WHERE os.url=? AND rs.url<>? AND vp.id="
               + juce::String (working->getId()) + " AND sb.id IN (" + ids.joinIntoString (",")
               + ") ORDER BY random() LIMIT 1;";
    };

    SQLiteTransaction transaction;
    {
        SQLiteStatement sameName (transaction, statementText (" INNER JOIN Instrument ri ON ri.name=oi.name"));
        SQLiteStatement sameGroup (transaction,
                                   statementText (" INNER JOIN Instrument ri ON ri.wideGroup=oi.wideGroup"));

        for (int i = 0; i < urls.size(); ++i)
        {
            const auto& url = urls[i];
            const bool wide = i < wideFlags.size() && wideFlags[i];
            for (auto* statement : { &sameName, &sameGroup })
            {
                statement->reset();
                statement->bindText (1, url);
                statement->bindText (2, url);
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
                result.add (url);
                families.add ({});
            }
        }
    }
    transaction.end();
    return result;
}
