/*
 * Serves packages that are cut short, corrupt or refused while an older soundbank of the same
 * title is already installed, and checks that the old one survives. The fixture installs and
 * imports that soundbank and keeps its library row; after each failed attempt the file's hash, the
 * row and the decoded audio are compared with that starting state. The contents of "temp" are
 * checked as well, because they decide whether a package counts as paused or as not begun. A
 * failure is awaited through the recorder, and then the controller has to become idle, before
 * files and rows are read.
 */
#include "downloader/core/SoundbankDatabase.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "tests/downloader/core/DownloadRoad.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kestrova::test
{
namespace
{
using Fault = standin::StandInService::Fault;

/** The offset of the tar header block that names the entry, or 0. */
size_t findTarHeaderOf (const juce::MemoryBlock& tar, const juce::String& name)
{
    // Tar headers start on 512-byte boundaries and open with the entry's name, so comparing the
    // start of each block is enough. The search begins at the second block, which leaves 0 free to
    // mean "not found"; an entry at the very start of the archive is therefore not reported. Only
    // as many characters as the name has are compared, so a longer name with the same beginning
    // matches too.
    for (size_t at = 512; at + 512 <= tar.getSize(); at += 512)
        if (juce::String (static_cast<const char*> (tar.getData()) + at, (size_t) name.length()) == name)
            return at;
    return 0;
}

/** Package 61 over an installed and imported soundbank of the same file: "Bank/Drums61.sonivo",
    the bytes of `bank`, titled "Drums". */
class CutPackages : public DownloadRoad
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the folder and the application used below come from
        // it. The file must be on disk before the import, and the row can be looked up only after
        // it.
        DownloadRoad::SetUp();
        installed = soundbankFolder.getChildFile ("Bank/Drums61.sonivo");
        ASSERT_TRUE (installed.getParentDirectory().createDirectory());
        ASSERT_TRUE (installed.replaceWithData (bank.getData(), bank.getSize()));
        ASSERT_TRUE (app->database->importSoundbank (installed).result.wasOk());
        installedRow = findRow();
        ASSERT_TRUE (installedRow.has_value());
        // It has the same title as the installed bank but other bytes, so a replacement shows in
        // the hash. The fixed seed gives the same content in every run.
        newBank = makeNoiseSoundbank ("Drums", 300000, 12);
    }

    std::optional<SoundbankDatabase::Entry> findRow() const
    {
        return app->database->findInstalledSoundbank ("Drums");
    }

    /** The installed soundbank is the same file under the same library row, and its loop
        still decodes to sound through the library, as the player reads it. */
    void expectInstalledSoundbankStillPlays()
    {
        EXPECT_EQ (sha256 (readBytes (installed)), sha256 (bank));
        const auto row = findRow();
        ASSERT_TRUE (row.has_value());
        // An unchanged id rules out that the row was removed and the same file imported again.
        EXPECT_EQ (row->id, installedRow->id);
        EXPECT_EQ (row->fullPathName, installed.getFullPathName());

        std::unique_ptr<juce::InputStream> stream;
        // The library is lent only for the length of the callback, so the stream is carried out by
        // reference and read afterwards.
        app->database->withLibrary (
            [&] (SonivoLibraryDatabase& library)
            { stream.reset (library.createInputStreamForUrl ("sonivo:Drums/Loops/Bass/01bse120_C_1.wav")); });
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; with true, the stream is deleted even when no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_GT (reader->lengthInSamples, 1000);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        // Silence would give a level of 0, so the threshold tells real audio from an empty buffer
        // of the right length.
        EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.05f);
    }

    /** Nothing is left in "temp" but what the resume of the package needs. */
    juce::StringArray listTemp() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (soundbankFolder.getChildFile ("temp"), false, "*",
                                                                juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::File installed;
    std::optional<SoundbankDatabase::Entry> installedRow;
    juce::MemoryBlock newBank;
};

TEST_F (CutPackages, ATruncatedOrCorruptPackageLeavesTheInstalledSoundbankPlaying)
{
    // An uncompressed tar keeps its headers findable by offset. The second entry is there to give
    // the cut a place: everything before its header is one complete entry, so the first soundbank
    // arrives undamaged.
    const auto tar = makePackage ({ { "Bank/Drums61.sonivo", newBank }, { "Bank/Keys.sonivo", bank } },
                                  PackageFormat::tar);
    const auto cutAt = findTarHeaderOf (tar, "Bank/Keys.sonivo");
    ASSERT_GT (cutAt, 0u);
    const juce::MemoryBlock cut (tar.getData(), cutAt);

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
        Fault fault;
        juce::String logText;
    } cases[] = {
        // Without a length, a transfer closed between two entries ends like a whole one.
        { "cut between two entries", cut, { .omitContentLength = true },
          "the archive ends without its end-of-archive blocks" },
        { "a soundbank entry that is no soundbank",
          makePackage ({ { "Bank/Drums61.sonivo", textBytes ("not a soundbank") } }),
          {},
          "\"Bank/Drums61.sonivo\" is no readable soundbank archive" },
    };

    // Both cases use package 61, so each waits for one more end of it than the case before;
    // waiting for the first end again would let the second case read old results.
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPackage (61, c.content);
        service->addFault (7, 61, c.fault);
        controller().appendDownloads ({ 61 });
        ASSERT_TRUE (waitForFinished (61, ++round));
        ASSERT_TRUE (waitForIdle());

        const auto& finish = recorder.finished.back();
        // The user sees the same general error in both cases; the log line is what tells the two
        // causes apart.
        EXPECT_EQ (finish.result.error, "Couldn't extract downloaded soundbank package (E02)");
        EXPECT_EQ (finish.result.kind, DownloadResult::extractionFailed);
        EXPECT_TRUE (finish.files.empty());
        EXPECT_EQ (countLog ("[DownloadController] error downloading soundbank: Error reading archive: "
                             + juce::String (c.logText)),
                   1);
        // Resuming cannot mend a corrupt package, so its work files must go too.
        EXPECT_TRUE (listTemp().isEmpty()) << listTemp().joinIntoString (", ");
        EXPECT_FALSE (soundbankFolder.getChildFile ("Bank/Keys.sonivo").exists());
        // In the first case the new "Bank/Drums61.sonivo" is whole inside the cut archive, so
        // unpacking straight over the installed file would already have changed its hash here.
        expectInstalledSoundbankStillPlays();
    }
}

TEST_F (CutPackages, APackageShorterThanAnnouncedIsAFailedTransferThatResumes)
{
    const auto content = makePackage ({ { "Bank/Drums61.sonivo", newBank } });
    setPackage (61, content);
    // The first part arrives; the rest is asked for with a range, and the answer, whose
    // range announces the whole package, ends early without a length to tell.
    const auto firstPart = readBytes (partFile (61)).getSize();
    ASSERT_EQ (firstPart, 0u);
    ASSERT_TRUE (partFile (61).getParentDirectory().createDirectory());
    ASSERT_TRUE (partFile (61).replaceWithData (content.getData(), 1000));
    // The partial file holds 1000 bytes and the answer breaks off after 50000 more, hence the
    // 51000 in the log, in the file size and in the next range.
    service->addFault (7, 61, { .dropAfterBodyBytes = 50000, .omitContentLength = true });

    controller().appendDownloads ({ 61 });
    ASSERT_TRUE (waitForFinished (61, 1));
    ASSERT_TRUE (waitForIdle());
    const auto& failed = recorder.finished.back();
    EXPECT_EQ (failed.result.error, "The download ended before the whole package arrived (D03)");
    EXPECT_EQ (failed.result.kind, DownloadResult::transferFailed);
    EXPECT_EQ (countLog ("[DownloadController] error downloading soundbank: Downloaded package holds 51000 of the "
                         + juce::String ((int) content.getSize()) + " bytes announced"),
               1);
    EXPECT_EQ (partFile (61).getSize(), 51000);
    // The announced size is kept beside the partial file, so the package reads as paused and the
    // shortfall is known.
    EXPECT_EQ (readSizeFile (sizeFile (61)), (juce::int64) content.getSize());
    EXPECT_EQ (controller().getDownloadState (61), DownloadController::Paused);
    expectInstalledSoundbankStillPlays();

    // The next attempt resumes from the partial file and installs the new soundbank whole.
    controller().appendDownloads ({ 61 });
    ASSERT_TRUE (waitForFinished (61, 2));
    EXPECT_EQ (recorder.finished.back().result.error, "");
    EXPECT_EQ (server->getRequests().back().findHeader ("Range"), "bytes=51000-");
    // This time the hash must be that of the new bank, installed under the same path as the old
    // one.
    EXPECT_EQ (sha256 (readBytes (installed)), sha256 (newBank));
    EXPECT_TRUE (listTemp().isEmpty()) << listTemp().joinIntoString (", ");
}

TEST_F (CutPackages, AFailedDownloadLeavesNothingInTempThatNoResumeNeeds)
{
    // In both cases no byte of the package arrives, so there is nothing to resume from. That is
    // why the state falls back to None here, while the package cut after 51000 bytes stays Paused.
    const struct
    {
        const char* name;
        Fault fault;
        bool scriptedNotFound;
    } cases[] = {
        { "the service does not know the package", {}, true },
        { "the connection drops after the headers", { .dropAfterBodyBytes = 0 }, false },
    };

    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.scriptedNotFound)
            server->scriptOnce ("GET", "/rest/downloader/1.0/download/7/61",
                                standin::StandInService::makeErrorReply (404, "Not Found", "gone"));
        else
            service->addFault (7, 61, c.fault);
        controller().appendDownloads ({ 61 });
        ASSERT_TRUE (waitForFinished (61, ++round));
        ASSERT_TRUE (waitForIdle());
        EXPECT_EQ (recorder.finished.back().result.kind, DownloadResult::transferFailed);
        EXPECT_TRUE (listTemp().isEmpty()) << listTemp().joinIntoString (", ");
        EXPECT_EQ (controller().getDownloadState (61), DownloadController::None);
        expectInstalledSoundbankStillPlays();
    }
}
} // namespace
} // namespace kestrova::test
