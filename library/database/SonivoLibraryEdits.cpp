// The writing operations of the library apart from the pools: tags, ratings, removal,
// optimisation, import and userbank resolution.

#include "library/database/SonivoLibraryDatabase.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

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

void SonivoLibraryDatabase::setSampleTags (juce::Array<juce::int64> sampleIds, juce::String tagText)
{
    const auto tags = parseTags (tagText);

    SQLiteTransaction transaction;
    {
        SQLiteStatement select (transaction, "SELECT tag FROM SampleTag WHERE sampleId=?;");
        SQLiteStatement remove (transaction, "DELETE FROM SampleTag WHERE sampleId=? AND tag=?;");
        SQLiteStatement insert (transaction, "INSERT INTO SampleTag VALUES (null, ?, ?);");

        for (auto id : sampleIds)
        {
            auto toAdd = tags;
            juce::StringArray toRemove;

            select.reset();
            select.bindInt64 (1, id);
            select.next();
            auto& row = select.getResult();
            while (row.moveNext())
            {
                const auto existing = row.getText (0);
                if (tags.contains (existing))
                    toAdd.removeString (existing);
                else if (sampleIds.size() == 1)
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
        }
    }
    transaction.end();
}

juce::String SonivoLibraryDatabase::getSampleTags (juce::int64 sampleId)
{
    juce::StringArray tags;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT tag FROM SampleTag WHERE sampleId=?;");
        statement.bindInt64 (1, sampleId);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
        {
            const auto tag = row.getText (0);
            tags.add (tag.containsAnyOf ("; ,") ? tag.quoted ('"') : tag);
        }
    }
    transaction.end();
    return tags.joinIntoString (", ");
}

void SonivoLibraryDatabase::setSampleRating (juce::Array<juce::int64> sampleIds, int rating)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "UPDATE Sample SET rating=" + juce::String (rating) + " WHERE id=?");
        for (auto id : sampleIds)
        {
            statement.reset();
            statement.bindInt64 (1, id);
            statement.execute();
        }
    }
    transaction.end();
}

int SonivoLibraryDatabase::getSampleRating (juce::int64 sampleId)
{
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

juce::String SonivoLibraryDatabase::deleteSoundbank (juce::Array<juce::int64> ids, bool deleteFiles)
{
    // The archives to delete are the paths the rows name, read in the deleting transaction and
    // deleted only once the rows are gone for good: a failed deletion keeps rows and files.
    juce::StringArray archivePaths;

    juce::String errors;
    bool committed = false;
    {
        SQLiteTransaction transaction;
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

SonivoLibraryDatabase::InstalledArchive SonivoLibraryDatabase::findInstalledArchive (const juce::File& archive)
{
    // Asks the file rather than the list: the list is empty until the first reload and may
    // miss what the other program installed since.
    InstalledArchive found;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT id,fullPathName FROM Soundbank ORDER BY title;");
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
    }
    transaction.end();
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
    if (fileState.state != LibraryFileCheck::State::usable)
        return fileState.describe (LibraryDatabaseFile::getLocation());

    if (const auto installed = findInstalledArchive (archive); installed.id >= 0)
    {
        if (! installed.fullPathName.equalsIgnoreCase (archive.getFullPathName()))
        {
            storeArchivePath (installed.id, archive.getFullPathName());
            updateLibraryContent();
        }
        return installed.id;
    }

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

    auto imported = SonivoSoundbankProvider::loadFromArchive (archive, progress, joinWorkingPool);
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
        workingPool->clearCache();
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
