// The writing operations of the library apart from the pools: tags, ratings, removal,
// optimisation, import and userbank resolution.

#include "library/database/SonivoLibraryDatabase.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/schema/UnfinishedSoundbanks.h"

#include <sqlite3.h>

namespace
{
juce::StringArray parseTags (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ,;", "\"'");
    for (int i = tokens.size(); --i >= 0;)
    {
        const auto cleaned = tokens[i].unquoted().trim();
        if (cleaned.isEmpty())
            tokens.remove (i);
        else
            tokens.set (i, cleaned);
    }
    return tokens;
}
} // namespace

namespace
{
/** "the rating of 1 sample", "the tags of 3 samples". */
juce::String describeSamples (const juce::String& what, int count)
{
    return what + " of " + juce::String (count) + (count == 1 ? " sample" : " samples");
}

/** Finds samples again in the edit's transaction: a row that is still there and still the
    sample the caller named, else the row of the same URL in a soundbank that is listed (one
    downloaded again). */
class SampleFinder
{
public:
    explicit SampleFinder (SQLiteTransaction& transaction)
        : listed (UnfinishedSoundbanks::excluding (transaction, "soundbankId")),
          byId (transaction, "SELECT url FROM Sample WHERE id=?1" + listed + ";"),
          byUrl (transaction, "SELECT id, url FROM Sample WHERE url=?1" + listed + " ORDER BY id DESC;")
    {
    }

    /** Calls write with the row of each sample found (the URLs are beside the ids, or none);
        returns what to tell the user about the samples that are no longer there, or empty. */
    juce::String forEach (const juce::Array<juce::int64>& ids, const juce::StringArray& urls,
                          const std::function<void (juce::int64)>& write)
    {
        int missing = 0;
        for (int i = 0; i < ids.size(); ++i)
        {
            if (const auto id = find (ids[i], urls[i]); id >= 0)
                write (id);
            else
                ++missing;
        }
        if (missing == 0)
            return {};
        return juce::String (missing) + (missing == 1 ? " sample is" : " samples are") + " no longer in the library";
    }

private:
    juce::int64 find (juce::int64 id, const juce::String& url)
    {
        byId.reset();
        byId.bindInt64 (1, id);
        byId.next();
        if (byId.hasRow() && (url.isEmpty() || byId.getResult().getText (0) == url))
            return id;
        if (url.isEmpty())
            return -1;

        // The URL index compares without case: the sample is the one spelled exactly so.
        byUrl.reset();
        byUrl.bindText (1, url);
        byUrl.next();
        for (auto& row = byUrl.getResult(); row.moveNext();)
            if (row.getText (1) == url)
                return row.getInt64 (0);
        return -1;
    }

    juce::String listed;
    SQLiteStatement byId, byUrl;
};

juce::StringArray readTags (juce::int64 sampleId)
{
    juce::StringArray tags;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT tag FROM SampleTag WHERE sampleId=?;");
        statement.bindInt64 (1, sampleId);
        statement.next();
        for (auto& row = statement.getResult(); row.moveNext();)
            tags.add (row.getText (0));
    }
    transaction.end();
    return tags;
}
} // namespace

void SonivoLibraryDatabase::setSampleTags (juce::Array<juce::int64> sampleIds, juce::String tagText,
                                           juce::StringArray sampleUrls)
{
    const auto tags = parseTags (tagText);
    // With one sample its tags become exactly these; with several they are added to each.
    const bool replaces = sampleIds.size() == 1;
    const auto number = pending.noteTags (sampleIds, tags, replaces);

    postEdit (EditKind::tags, describeSamples ("the tags", sampleIds.size()), number,
              [sampleIds, sampleUrls, tags, replaces] (SQLiteTransaction& transaction)
              {
                  SQLiteStatement select (transaction, "SELECT tag FROM SampleTag WHERE sampleId=?;");
                  SQLiteStatement remove (transaction, "DELETE FROM SampleTag WHERE sampleId=? AND tag=?;");
                  SQLiteStatement insert (transaction, "INSERT INTO SampleTag VALUES (null, ?, ?);");
                  return SampleFinder (transaction).forEach (sampleIds, sampleUrls, [&] (juce::int64 id)
                  {
                      auto toAdd = tags;
                      juce::StringArray toRemove;

                      select.reset();
                      select.bindInt64 (1, id);
                      select.next();
                      for (auto& row = select.getResult(); row.moveNext();)
                      {
                          const auto existing = row.getText (0);
                          if (tags.contains (existing))
                              toAdd.removeString (existing);
                          else if (replaces)
                              toRemove.add (existing);
                      }

                      for (const auto& tag : toRemove)
                      {
                          remove.reset();
                          remove.bindInt64 (1, id);
                          remove.bindText (2, tag);
                          remove.execute();
                      }
                      for (const auto& tag : toAdd)
                      {
                          insert.reset();
                          insert.bindInt64 (1, id);
                          insert.bindText (2, tag);
                          insert.insert();
                      }
                  });
              });
}

juce::String SonivoLibraryDatabase::getSampleTags (juce::int64 sampleId)
{
    juce::StringArray quoted;
    const auto waiting = pending.waitingTags (sampleId); // before the file is read
    for (const auto& tag : PendingEdits::applyTags (waiting, readTags (sampleId)))
        quoted.add (tag.containsAnyOf ("; ,") ? tag.quoted ('"') : tag);
    return quoted.joinIntoString (", ");
}

void SonivoLibraryDatabase::setSampleRating (juce::Array<juce::int64> sampleIds, int rating, juce::StringArray sampleUrls)
{
    const auto number = pending.noteRating (sampleIds, rating);
    postEdit (EditKind::rating, describeSamples ("the rating", sampleIds.size()), number,
              [sampleIds, sampleUrls, rating] (SQLiteTransaction& transaction)
              {
                  SQLiteStatement statement (transaction, "UPDATE Sample SET rating=" + juce::String (rating) + " WHERE id=?");
                  return SampleFinder (transaction).forEach (sampleIds, sampleUrls, [&] (juce::int64 id)
                  {
                      statement.reset();
                      statement.bindInt64 (1, id);
                      statement.execute();
                  });
              });
}

int SonivoLibraryDatabase::getSampleRating (juce::int64 sampleId)
{
    if (int waiting = 0; pending.findRating (sampleId, waiting))
        return waiting;

    int rating = 0;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT rating FROM Sample WHERE id=" + juce::String (sampleId));
        statement.next();
        auto& row = statement.getResult();
        if (row.moveNext())
            rating = row.getInt (0);
    }
    transaction.end();
    return rating;
}

void SonivoLibraryDatabase::postEdit (EditKind kind, const juce::String& description, juce::uint64 pendingNumber,
                                      std::function<juce::String (SQLiteTransaction&)> write)
{
    if (kind == EditKind::pool)
        ++poolEditsWaiting;
    edits.post ({ description, std::move (write),
                  [this, kind, pendingNumber, token = alive] (bool)
                  {
                      // The queue is a member: the library lives while this runs.
                      pending.forget (pendingNumber);
                      juce::MessageManager::callAsync (
                          [kind, token]
                          {
                              if (auto* self = token->load())
                                  self->editLanded (kind);
                          });
                  } });
}

void SonivoLibraryDatabase::editLanded (EditKind kind)
{
    const auto active = filterOptions->getActiveFilters();
    switch (kind)
    {
        case EditKind::rating:
            // The favourites level shows the file's ratings.
            if (active.contains ("Favorites"))
                getLibraryContent();
            break;
        case EditKind::tags:
            if (active.contains ("Tags") || active.contains ("Search"))
                getLibraryContent();
            break;
        case EditKind::pool:
            // Once the file holds every pool edit, the pools are read from it again: what the
            // other program changed shows too, and ids of new pools become real.
            if (--poolEditsWaiting == 0)
            {
                const auto shown = describePools();
                vivaroPoolRoot->clearCache();
                if (describePools() != shown)
                    sendChangeMessage();
            }
            break;
    }
}

juce::StringArray SonivoLibraryDatabase::describePools()
{
    juce::StringArray lines;
    for (auto* child : vivaroPoolRoot->getChildren())
        if (auto* pool = dynamic_cast<VivaroPool*> (child))
            lines.add (pool->getName() + (pool->isActive() ? " (active): " : ": ")
                       + pool->getMemberTitles().joinIntoString ("|"));
    return lines;
}

void SonivoLibraryDatabase::editFailed (const LibraryEditQueue::Failure& failure)
{
    if (failure.code == SQLITE_CORRUPT || failure.code == SQLITE_NOTADB)
    {
        tellDamage (failure.reason);
        return;
    }
    {
        // Writes that fail on a file found damaged or locked need no word of their own: the
        // damage (or the file's state when the library opened) is told already.
        const std::lock_guard guard (stateLock);
        if (damageTold || fileState.state != LibraryFileCheck::State::usable)
            return;
    }
    tellProblem ("Library edit not saved", "Your change of " + failure.description + " could not be saved: "
                                               + failure.reason + ".");
}

juce::String SonivoLibraryDatabase::deleteSoundbank (juce::Array<juce::int64> ids, bool deleteFiles)
{
    if (const auto problem = waitForFileCheck(); problem.state != LibraryFileCheck::State::usable)
        return problem.describe (file);

    // The archives to delete are the paths the rows name, read in the deleting transaction and
    // deleted only once the rows are gone for good: a failed deletion keeps rows and files.
    juce::StringArray archivePaths;

    juce::String errors;
    bool committed = false;
    {
        // Immediate: it reads the paths before it deletes, and must wait for another writer
        // (the edit queue, the other program) rather than fail on the lock.
        SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
        {
            const char* const texts[] = {
                "DELETE FROM SampleTag WHERE sampleID IN (SELECT id FROM Sample WHERE soundbankId=?);",
                "DELETE FROM SampleAncestor WHERE sampleID IN (SELECT id FROM Sample WHERE soundbankId=?);",
                "DELETE FROM Sample WHERE soundbankId=?;",
                "DELETE FROM SoundbankFolder WHERE soundbankId=?;",
                "DELETE FROM Soundbank WHERE id=?;",
            };
            juce::OwnedArray<SQLiteStatement> statements;
            for (auto* text : texts)
                statements.add (new SQLiteStatement (transaction, text));

            if (deleteFiles)
            {
                SQLiteStatement paths (transaction, "SELECT fullPathName FROM Soundbank WHERE id=?;");
                for (auto id : ids)
                {
                    paths.reset();
                    paths.bindInt64 (1, id);
                    paths.next();
                    auto& row = paths.getResult();
                    if (row.moveNext())
                        archivePaths.add (row.getText (0));
                }
            }

            for (auto id : ids)
            {
                for (auto* statement : statements)
                {
                    statement->reset();
                    statement->bindInt64 (1, id);
                    statement->execute();
                }
            }
        }

        auto& connection = transaction.getConnection();
        if (! connection.hasErrors())
        {
            committed = transaction.end() == 0;
            if (committed)
            {
                SQLiteStatement (connection, "analyze;").execute();
                SQLiteStatement (connection, "vacuum;").execute();
            }
        }
        else
        {
            transaction.setFailed (true);
            transaction.end();
        }
        errors = connection.getErrorText();
    }

    if (committed)
    {
        for (const auto& path : archivePaths)
        {
            // A folder at the path is never deleted; a file that stays is named in the result.
            const juce::File archive (path);
            if (archive.existsAsFile() && ! archive.deleteFile())
                errors << (errors.isEmpty() ? "" : "\n") << "The soundbank file could not be deleted: " << path;
        }
        reloadSoundbankList();
    }
    return errors;
}

void SonivoLibraryDatabase::optimize()
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement (transaction, "analyze;").execute();
    }
    transaction.end();
}

SonivoLibraryDatabase::InstalledArchive SonivoLibraryDatabase::findInstalledArchive (SQLiteTransaction& transaction,
                                                                                   const juce::File& archive)
{
    // Asks the file rather than the list: the list is empty until the first reload and may
    // miss what the other program installed since.
    InstalledArchive found;
    SQLiteStatement statement (transaction, "SELECT id,fullPathName FROM Soundbank WHERE 1"
                                                + UnfinishedSoundbanks::excluding (transaction, "id") + " ORDER BY title;");
    statement.next();
    auto& row = statement.getResult();
    while (row.moveNext())
    {
        const auto path = row.getText (1);
        if (juce::File::createFileWithoutCheckingPath (path).getFileName() == archive.getFileName())
        {
            found.id = row.getInt64 (0);
            found.fullPathName = path;
            break;
        }
    }
    return found;
}

void SonivoLibraryDatabase::storeArchivePath (juce::int64 id, const juce::String& path)
{
    {
        const juce::ScopedLock lock (listLock);
        for (auto* soundbank : soundbanks)
        {
            if (soundbank->getId() == id)
            {
                soundbank->setFullPathName (path);
                return;
            }
        }
    }

    SQLiteTransaction transaction;
    {
        SQLiteStatement update (transaction, "UPDATE Soundbank SET fullPathName=? WHERE id=?;");
        update.bindText (1, path);
        update.bindInt64 (2, id);
        update.execute();
    }
    transaction.end();
}

AddSoundbankResult SonivoLibraryDatabase::addSoundbank (juce::File archive, std::atomic<double>& progress)
{
    progress = 0.0;
    if (const auto problem = waitForFileCheck(); problem.state != LibraryFileCheck::State::usable)
        return problem.describe (file);

    // The working-pool membership is written in the import's own transaction, so that a
    // process killed at any moment leaves the soundbank installed and in the pool, or absent.
    const VivaroPool::Ptr workingPool (getActiveVivaroPoolName().isEmpty() ? findPool (workingPoolName) : nullptr);
    const auto joinWorkingPool = [&workingPool] (SQLiteTransaction& transaction, const SonivoSoundbank& soundbank)
    {
        if (workingPool == nullptr)
            return;
        SQLiteStatement insert (transaction, "INSERT INTO VivaroPoolSoundbank SELECT NULL,?1,?2 WHERE NOT EXISTS "
                                             "(SELECT 1 FROM VivaroPoolSoundbank WHERE vivaroPoolId=?1 AND "
                                             "soundBankTitle=?2);");
        insert.bindInt64 (1, workingPool->getId());
        insert.bindText (2, soundbank.getTitle());
        insert.execute();
    };

    // An archive of that file name installed already is not imported again: asked before the
    // archive is read, and again under the import lock, so that two programs importing it at
    // once write it once.
    InstalledArchive installed;
    {
        SQLiteTransaction reading;
        installed = findInstalledArchive (reading, archive);
        reading.end();
    }
    const auto useInstalled = [&]
    {
        if (! installed.fullPathName.equalsIgnoreCase (archive.getFullPathName()))
        {
            storeArchivePath (installed.id, archive.getFullPathName());
            updateLibraryContent();
        }
        return installed.id;
    };
    if (installed.id >= 0)
        return useInstalled();

    SonivoSoundbankProvider::Options options (joinWorkingPool);
    options.findInstalled = [this, &archive, &installed] (SQLiteTransaction& transaction)
    {
        installed = findInstalledArchive (transaction, archive);
        return installed.id;
    };

    auto imported = SonivoSoundbankProvider::loadFromArchive (archive, progress, options);
    if (imported.wasInstalledBefore())
    {
        progress = 1.0;
        return useInstalled();
    }
    progress = 0.95;

    if (! imported.wasSuccessful())
    {
        progress = 1.0;
        return juce::String ("The soundbank '" + archive.getFileName() + "' could not be opened.\n "
                             + imported.errorText);
    }

    SonivoSoundbank::Ptr soundbank = imported.soundbank;
    {
        const juce::ScopedLock lock (listLock);
        int low = 0, high = soundbanks.size();
        while (low < high)
        {
            const int middle = (low + high) / 2;
            if (soundbanks.getUnchecked (middle)->getTitle().compareNatural (soundbank->getTitle()) <= 0)
                low = middle + 1;
            else
                high = middle;
        }
        soundbanks.insert (low, soundbank.get());
    }
    progress = 1.0;

    if (workingPool != nullptr)
    {
        // The file holds the membership now; the item learns it without a read, which would
        // drop pool edits still on their way to the file.
        if (! poolContains (*workingPool, soundbank->getTitle()))
            workingPool->addMember (soundbank->getTitle());
        sendChangeMessage();
    }

    refreshItemTree (rootItem.get());
    updateLibraryContent();
    return soundbank->getId();
}

juce::String SonivoLibraryDatabase::resolveUserbankUrl (juce::StringArray urls, juce::Array<int>& loopIndices)
{
    for (int i = 0; i < urls.size(); ++i)
        loopIndices.insert (0, 0);

    auto userbankUrl = urls[0];
    if (userbankUrl.containsChar ('/'))
        userbankUrl = userbankUrl.upToLastOccurrenceOf ("/", false, false);
    userbankUrl = userbankUrl.replace ("usersample:", "userbank:");

    juce::String stateXml;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT id,stateXml FROM Userbank WHERE url=?;");
        statement.bindText (1, userbankUrl);
        statement.next();
        auto& row = statement.getResult();
        if (! row.moveNext())
            return {};

        const auto id = row.getInt64 (0);
        stateXml = row.getText (1);

        // Loop indices are numbers: anything else in the URL is left out of the statement.
        juce::StringArray indexTexts;
        for (const auto& url : urls)
        {
            const auto last = url.fromLastOccurrenceOf ("/", false, false);
            if (last.isNotEmpty() && last.containsOnly ("0123456789"))
                indexTexts.add (juce::String (last.getLargeIntValue()));
        }

        SQLiteStatement indices (transaction, "SELECT loopIndex FROM UserbankSample WHERE userbankId="
                                                  + juce::String (id) + " AND loopIndex IN ("
                                                  + indexTexts.joinIntoString (",") + ");");
        indices.next();
        auto& indexRow = indices.getResult();
        while (indexRow.moveNext())
        {
            const auto loopIndex = indexRow.getInt (0);
            for (int j = 0; j < urls.size(); ++j)
                if (urls[j].endsWith ("/" + juce::String (loopIndex)))
                    loopIndices.set (j, loopIndex);
        }
    }
    transaction.end();
    return stateXml;
}
