#include "library/database/SonivoLibraryDatabase.h"

#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "controllable/toolbox/CategoryLogger.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/LibraryOpeningWait.h"
#include "library/schema/UnfinishedSoundbanks.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <map>

const char* const SonivoLibraryDatabase::workingPoolName = "WorkingPool";

SonivoLibraryDatabase::SonivoLibraryDatabase()
    : SonivoLibraryDatabase (LibrarySchema::runInProgressWindow, LibraryOpeningWait::runWhileDispatching)
{
}

SonivoLibraryDatabase::SonivoLibraryDatabase (const LibrarySchema::UpdateRunner& runner,
                                              const LibraryFileCheck::WaitRunner& waitRunner, DamageCheck damageCheck)
    : file (LibraryDatabaseFile::locate()), alive (std::make_shared<std::atomic<SonivoLibraryDatabase*>> (this))
{
    rootItem = new SonivoLibraryRootItem (&rootChildren);
    userbankFolder = new UserbankFolder();
    vivaroPoolRoot = new VivaroPoolRootItem();
    emptyItem = new EmptyItem();
    edits.onFailure = [this] (const LibraryEditQueue::Failure& failure) { editFailed (failure); };

    LibraryFileCheck::Result opening;
    waitRunner ([this, &opening] { opening = LibraryFileCheck::inspect (file); });
    const auto path = file.getFullPathName();
    if (opening.state == LibraryFileCheck::State::usable)
    {
        SQLiteDatabase::acceptPath (path);
        // A file about to be written (its schema updated) is checked first, whatever the
        // caller asked: nothing may write into a damaged file.
        if (damageCheck == DamageCheck::checkFirst || ! schema.isCurrent())
        {
            const std::atomic<bool> neverStopped { false };
            waitRunner ([this, &opening, &neverStopped] { opening = LibraryIntegrityCheck::check (file, neverStopped); });
        }
        else
        {
            checkDone = false;
            edits.hold();
        }
    }

    fileState = opening;
    if (opening.state != LibraryFileCheck::State::usable)
    {
        static const CategoryLogger logger ("SonivoLibraryDatabase");
        logger.log (CategoryLogger::error, opening.describe (file));
        SQLiteDatabase::refusePath (path, opening.reason,
                                    opening.state == LibraryFileCheck::State::locked
                                        ? SQLiteDatabase::Refusal::whileLocked
                                        : SQLiteDatabase::Refusal::forGood);
        return;
    }

    if (! checkDone)
        integrityCheck.start (file, [this] (const LibraryFileCheck::Result& verdict) { fileChecked (verdict); });

    // Every failure is logged by the SQLite layer; the library is then simply empty.
    schema.updateSchema (runner);
    schema.removeStaleInstrumentRow();
    ensureWorkingPool();
    schema.issuePageCachePragma();
}

SonivoLibraryDatabase::~SonivoLibraryDatabase()
{
    // Posted calls find no library any more. The members then go in reverse order: the
    // warm-up and the check stop first (a check cut short holds nothing back), then the edit
    // queue writes what is still queued.
    alive->store (nullptr);
    rootChildren.clear();
    unfilteredTopItems.clear();
    const juce::ScopedLock lock (listLock);
    dropSoundbanks (soundbanks);
}

bool SonivoLibraryDatabase::isFileUsable() const
{
    const std::lock_guard guard (stateLock);
    return fileState.state == LibraryFileCheck::State::usable;
}

LibraryFileCheck::Result SonivoLibraryDatabase::getOpenProblem() const
{
    const std::lock_guard guard (stateLock);
    return fileState;
}

LibraryFileCheck::Result SonivoLibraryDatabase::waitForFileCheck()
{
    std::unique_lock guard (stateLock);
    checkDoneChanged.wait (guard, [this] { return checkDone; });
    return fileState;
}

void SonivoLibraryDatabase::setProblemHandler (ProblemHandler handler)
{
    std::vector<std::pair<juce::String, juce::String>> earlier;
    {
        const std::lock_guard guard (stateLock);
        problemHandler = handler;
        earlier.swap (untold);
    }
    // What was found before anybody listened (the check may end before the handler is set).
    if (handler != nullptr)
        for (const auto& [title, text] : earlier)
            handler (title, text);
}

bool SonivoLibraryDatabase::waitForEdits (int timeoutMs)
{
    return edits.waitUntilWritten (timeoutMs);
}

void SonivoLibraryDatabase::fileChecked (const LibraryFileCheck::Result& verdict)
{
    if (verdict.state == LibraryFileCheck::State::damaged)
        tellDamage (verdict.reason);
    {
        const std::lock_guard guard (stateLock);
        checkDone = true;
    }
    checkDoneChanged.notify_all();
    edits.release();
}

void SonivoLibraryDatabase::tellDamage (const juce::String& reason)
{
    LibraryFileCheck::Result damage;
    damage.state = LibraryFileCheck::State::damaged;
    damage.reason = reason;
    {
        const std::lock_guard guard (stateLock);
        if (damageTold)
            return;
        damageTold = true;
        fileState = damage;
    }
    // From now on nothing of this process writes over it. Another library of the process (a
    // second plug-in instance) that found the damage first has told the user already.
    const auto path = file.getFullPathName();
    const bool toldBefore = SQLiteDatabase::getRefusal (path).isNotEmpty();
    SQLiteDatabase::refusePath (path, reason, SQLiteDatabase::Refusal::forGood);
    if (! toldBefore)
        tellProblem (damage.getTitle(), damage.describe (file));
}

void SonivoLibraryDatabase::tellProblem (const juce::String& title, const juce::String& text)
{
    static const CategoryLogger logger ("SonivoLibraryDatabase");
    logger.log (CategoryLogger::error, text);
    ProblemHandler handler;
    {
        const std::lock_guard guard (stateLock);
        handler = problemHandler;
        if (handler == nullptr)
            untold.emplace_back (title, text);
    }
    if (handler != nullptr)
        handler (title, text);
}

void SonivoLibraryDatabase::ensureWorkingPool()
{
    for (auto* child : vivaroPoolRoot->getChildren())
    {
        if (child->getItemType() == SonivoLibraryItem::vivaroPoolType || child->getName() == workingPoolName)
            return;
    }
    createPool (workingPoolName);
}

void SonivoLibraryDatabase::dropSoundbanks (juce::ReferenceCountedArray<SonivoSoundbank>& list)
{
    for (int i = list.size(); --i >= 0;)
        list.getUnchecked (i)->releaseRootFolder();
    list.clear();
}

//==============================================================================
void SonivoLibraryDatabase::reloadSoundbankList()
{
    if (! isFileUsable())
        return; // the file was not opened: the list stays empty, and nothing waits for it

    juce::ReferenceCountedArray<SonivoSoundbank> loaded;
    {
        SQLiteTransaction transaction;
        {
            // Every soundbank's top folder row in one query, rather than one query per
            // soundbank: the first row of each (a library of a thousand soundbanks opens in
            // a few milliseconds).
            std::map<juce::int64, SonivoSoundbank::TopFolderRow> topFolders;
            SQLiteStatement folders (transaction, "SELECT soundbankId, id, name FROM SoundbankFolder"
                                                  " WHERE hierarchyLevel=0 ORDER BY soundbankId, id;");
            folders.next();
            for (auto& row = folders.getResult(); row.moveNext();)
                topFolders.emplace (row.getInt64 (0), SonivoSoundbank::TopFolderRow { row.getInt64 (1), row.getText (2) });

            // A soundbank whose rows are being written or removed is not listed.
            const auto unfinished = UnfinishedSoundbanks::excluding (transaction, "id");
            SQLiteStatement statement (transaction, unfinished.isEmpty() ? juce::String ("SELECT * from Soundbank ORDER BY title;")
                                                                         : "SELECT * from Soundbank WHERE 1" + unfinished
                                                                               + " ORDER BY title;");
            statement.next();
            auto& row = statement.getResult();
            while (row.moveNext())
            {
                const auto found = topFolders.find (row.getInt64 (0));
                loaded.add (new SonivoSoundbank (row.getInt64 (0), row.getText (1), row.getText (2), row.getText (3),
                                                 row.getText (4), found != topFolders.end() ? &found->second : nullptr));
            }
        }
        transaction.end();
    }

    juce::ReferenceCountedArray<SonivoSoundbank> old;
    {
        const juce::ScopedLock lock (listLock);
        old.swapWith (soundbanks);
        soundbanks.swapWith (loaded);
    }
    dropSoundbanks (old);
    updateLibraryContent();
    // After the list (the library is open, or an import or removal changed the file): the file's
    // pages are read into the handles the next clicks borrow, off this thread.
    warmUp.start();
}

int SonivoLibraryDatabase::getNumSoundbanks()
{
    const juce::ScopedLock lock (listLock);
    return soundbanks.size();
}

SonivoSoundbank* SonivoLibraryDatabase::getSoundbank (int index)
{
    const juce::ScopedLock lock (listLock);
    return juce::isPositiveAndBelow (index, soundbanks.size()) ? soundbanks.getUnchecked (index).get() : nullptr;
}

juce::ReferenceCountedArray<SonivoSoundbank> SonivoLibraryDatabase::getSoundbanks()
{
    const juce::ScopedLock lock (listLock);
    return soundbanks;
}

SonivoSoundbank* SonivoLibraryDatabase::findSoundbankById (juce::int64 id)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
        if (soundbank->getId() == id)
            return soundbank;
    return nullptr;
}

SonivoSoundbank* SonivoLibraryDatabase::findSoundbankByTitle (juce::String title)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
        if (soundbank->getTitle() == title)
            return soundbank;
    return nullptr;
}

juce::String SonivoLibraryDatabase::getArchivePathForTitle (const juce::String& title)
{
    const juce::ScopedLock lock (listLock);
    for (auto* soundbank : soundbanks)
    {
        if (soundbank->getTitle() == title)
            return soundbank->available ? soundbank->getFullPathName() : juce::String();
    }
    return {};
}

juce::ReferenceCountedArray<SonivoSoundbank> SonivoLibraryDatabase::copyAvailableSoundbanks (int& numInstalled)
{
    juce::ReferenceCountedArray<SonivoSoundbank> available;
    const juce::ScopedLock lock (listLock);
    numInstalled = soundbanks.size();
    for (auto* soundbank : soundbanks)
        if (soundbank->available)
            available.add (soundbank);
    return available;
}

UserbankFolder::Ptr SonivoLibraryDatabase::getUserbankFolder()
{
    return userbankFolder;
}

SonivoLibraryItem::Ptr SonivoLibraryDatabase::getRootItem()
{
    return rootItem.get();
}

void SonivoLibraryDatabase::libraryChanged()
{
    updateLibraryContent();
}

void SonivoLibraryDatabase::changeListenerCallback (juce::ChangeBroadcaster*)
{
    getLibraryContent();
}

