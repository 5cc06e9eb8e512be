/*
 * Cuts a soundbank move short by destroying the app, starts the app again over the same files and
 * lets the offered resume finish the work. The replaced file mover lets the first file through and
 * holds the job on the second until the stop arrives, so the cut falls at a known point. What
 * passes from the first start to the second is on disk: the mark with the target, the library rows
 * and the files. The question is expected after login has loaded the products, not at the start
 * itself.
 */
#include "tests/downloader/core/MoveFixture.h"
#include "tests/downloader/core/ProductFixture.h"
#include "tests/support/MessagePump.h"

#include <atomic>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace kestrova::test
{
namespace
{
const juce::String restartMarkKey ("partiallyMovedSoundbankFolderTarget");

TEST_F (ProductFixture, AMoveCutShortByQuittingIsOfferedAndFinishedAfterTheNextStart)
{
    const juce::String titles[] = {"Alpha", "Beta", "Gamma"};
    for (const auto& title : titles)
    {
        const auto file = soundbankFolder.getChildFile ("Banks/" + title + ".sonivo");
        file.getParentDirectory ().createDirectory ();
        writeSoundbank (file, title);
        ASSERT_EQ (app->database->importSoundbank (file).status, ImportResult::imported);
    }
    const auto target = home.getChildFile ("New Banks");

    // The first file moves; the second waits for the quit, whose stop then cuts its copy short.
    std::atomic<int> calls{0};
    app->soundbankFolderController->getImpl ().fileMover =
        [&] (const juce::File& from, const juce::File& to)
    {
        if (++calls == 1)
            return from.moveFileTo (to);
        // Returning false after the stop request sends the job to its own copy with the stop
        // already pending, so Beta stays in the old folder.
        while (!juce::ThreadPoolJob::getCurrentThreadPoolJob ()->shouldExit ())
            juce::Thread::sleep (1);
        return false;
    };
    app->soundbankFolderController->moveSoundbanks (target);
    ASSERT_EQ (window->questions.size (), 1);
    window->answers.back () (true);
    // The mover runs on the job's thread, hence the atomic; a count of 2 means Alpha has gone over
    // and Beta is being held.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return calls == 2; }, 20000));

    // Capture and listener come off while the app still exists; ending the app is then what stops
    // the waiting job.
    logger.reset ();
    app->productController->removeListener (&recorder);
    app.reset ();

    const auto movedFirst = target.getChildFile ("Banks/Alpha.sonivo");
    EXPECT_TRUE (movedFirst.existsAsFile ());
    EXPECT_TRUE (soundbankFolder.getChildFile ("Banks/Beta.sonivo").existsAsFile ());
    EXPECT_TRUE (soundbankFolder.getChildFile ("Banks/Gamma.sonivo").existsAsFile ());
    EXPECT_EQ (libraryPathOf ("Alpha"), movedFirst.getFullPathName ());
    EXPECT_EQ (libraryPathOf ("Beta"),
               soundbankFolder.getChildFile ("Banks/Beta.sonivo").getFullPathName ());

    startApp ();
    MoveRecorder moves;
    app->soundbankFolderController->addListener (&moves);
    EXPECT_EQ (readSettingOnDisk (*app, restartMarkKey), target.getFullPathName ());
    EXPECT_EQ (window->questions.size (), 0);

    loginAndLoad ();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->questions.size () == 1; }));
    EXPECT_TRUE (
        window->questions[0].startsWith ("The app was interrupted while moving soundbanks."));
    window->answers[0](true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return moves.count ("finished") == 1; }, 20000));
    app->soundbankFolderController->removeListener (&moves);

    EXPECT_EQ (moves.last (), "finished ok");
    for (const auto& title : titles)
    {
        SCOPED_TRACE (title);
        const auto moved = target.getChildFile ("Banks/" + title + ".sonivo");
        EXPECT_TRUE (moved.existsAsFile ());
        EXPECT_EQ (libraryPathOf (title), moved.getFullPathName ());
    }
    EXPECT_FALSE (soundbankFolder.exists ());
    EXPECT_EQ (app->soundbankFolder, target);
    EXPECT_EQ (readSettingOnDisk (*app, restartMarkKey), "");
}
} // namespace
} // namespace kestrova::test
