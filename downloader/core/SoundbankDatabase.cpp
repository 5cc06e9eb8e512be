#include "downloader/core/SoundbankDatabase.h"

#include "downloader/core/SoundbankFileHelpers.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"

namespace
{
void log (const juce::String& text)
{
    juce::Logger::writeToLog ("[SoundbankDatabase] " + text);
}

ImportResult makeFailure (int status, const juce::String& text)
{
    ImportResult result;
    result.status = status;
    result.result = juce::Result::fail (text); // an empty text reads "Unknown Error"
    return result;
}
} // namespace

SoundbankDatabase::SoundbankDatabase (std::unique_ptr<SonivoLibraryDatabase> libraryToUse, ArchiveLoader loaderToUse)
    : library (std::move (libraryToUse)),
      loader (std::move (loaderToUse)),
      snapshot (std::make_shared<const EntryList>())
{
    if (! loader)
        loader = [] (const juce::File& archive, std::atomic<double>& progress, const SoundbankImportOptions& options)
        { return SonivoSoundbankProvider::loadFromArchive (archive, progress, options); };
}

SoundbankDatabase::~SoundbankDatabase()
{
    const std::lock_guard guard (libraryLock);
    library.reset();
}

void SoundbankDatabase::withLibrary (const std::function<void (SonivoLibraryDatabase&)>& operation)
{
    const std::lock_guard guard (libraryLock);
    operation (*library);
    publishSnapshot();
}

void SoundbankDatabase::publishSnapshot()
{
    auto entries = std::make_shared<EntryList>();
    for (auto* soundbank : library->getSoundbanks())
        if (soundbank != nullptr)
            entries->push_back ({ soundbank->getId(), soundbank->getTitle(), soundbank->getFullPathName() });

    const std::lock_guard guard (snapshotLock);
    snapshot = std::move (entries);
}

std::shared_ptr<const SoundbankDatabase::EntryList> SoundbankDatabase::getSoundbanks() const
{
    const std::lock_guard guard (snapshotLock);
    return snapshot;
}

std::optional<SoundbankDatabase::Entry> SoundbankDatabase::findInstalledSoundbank (const juce::String& title) const
{
    // The snapshot is held for the whole loop: a range over "*getSoundbanks()" would let the
    // temporary pointer go at once, and a worker's next publication could free the list.
    const auto list = getSoundbanks();
    for (const auto& entry : *list)
        if (entry.title.trim() == title && isAvailableArchive (entry.fullPathName))
            return entry;
    return std::nullopt;
}

void SoundbankDatabase::loadAndLogSoundbanks()
{
    withLibrary ([] (SonivoLibraryDatabase& db) { db.reloadSoundbankList(); });

    log ("Soundbanks in database:");
    const auto list = getSoundbanks();
    for (const auto& entry : *list)
        log (entry.title.quoted() + " (" + entry.fullPathName + ")"
             + (isAvailableArchive (entry.fullPathName) ? "" : " [not available]"));
}

SoundbankDatabase::ImportResult SoundbankDatabase::importSoundbank (const juce::File& soundbankFile)
{
    try
    {
        return runImport (soundbankFile);
    }
    catch (const std::exception& e)
    {
        return makeFailure (ImportResult::otherFailure, juce::String::fromUTF8 (e.what()));
    }
    catch (...)
    {
        return makeFailure (ImportResult::otherFailure, {});
    }
}

SoundbankDatabase::ImportResult SoundbankDatabase::runImport (const juce::File& soundbankFile)
{
    const auto path = soundbankFile.getFullPathName();
    log ("Importing soundbank " + path.quoted());

    const std::lock_guard guard (libraryLock);

    // Nothing is written before the library's search for damage in its file is done.
    if (const auto problem = library->waitForFileCheck(); problem.state != LibraryFileCheck::State::usable)
    {
        const auto text = problem.describe (LibraryDatabaseFile::getLocation());
        log ("Error importing soundbank " + path.quoted() + ": " + text);
        return makeFailure (ImportResult::databaseRefused, text);
    }

    // The soundbanks this archive replaces are those of the same title, compared exactly, or of
    // the same archive file; they are found and replaced in the import's last transaction, so
    // a broken archive loses nothing and another downloader's import of the same archive is
    // replaced rather than kept beside it.
    SoundbankImportOptions options;
    options.replaceSameTitleOrArchive = true;
    std::atomic<double> progress { 0.0 };
    const auto loaded = loader (soundbankFile, progress, options);

    if (! loaded.wasSuccessful())
    {
        log ("Error importing soundbank " + path.quoted() + ": " + loaded.errorText);
        const int status = loaded.errorCode == SoundbankImportResult::archiveUnusable ? ImportResult::archiveUnusable
                           : loaded.errorCode == SoundbankImportResult::databaseFailed ? ImportResult::databaseRefused
                                                                                       : ImportResult::otherFailure;
        return makeFailure (status, loaded.errorText);
    }

    for (int i = 0; i < loaded.replacedIds.size(); ++i)
        log ("Removing existing soundbank: " + path.quoted());

    log ("Imported soundbank " + path.quoted());
    library->reloadSoundbankList();
    refreshItemTree (library->getRootItem().get());
    publishSnapshot();

    ImportResult result;
    result.status = ImportResult::imported;
    result.result = juce::Result::ok();
    result.soundbankTitle = loaded.soundbank->getTitle();
    // The loader's object is ours; the library holds its own objects after the reload.
    loaded.soundbank->releaseRootFolder();
    return result;
}
