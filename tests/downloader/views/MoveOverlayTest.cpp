/*
 * Tests what the user sees while soundbanks are moved: a question, a progress panel, then a
 * message with the result. The first test moves a real file through the folder controller and
 * answers the question with a click. The second calls the view controller's moveStarted (),
 * moveProgress () and moveFinished () by hand, so that each step can be checked without files or
 * waiting.
 */
#include "downloader/views/ConfirmOverlay.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/ProgressOverlay.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
TEST_F (SignInWindow, AMoveIsAskedInTheWindowAndEndsWithItsMessage)
{
    app->initialise ({});
    const auto source = home.getChildFile ("Old Banks");
    ASSERT_TRUE (source.createDirectory ());
    ASSERT_TRUE (source.getChildFile ("Drums.sonivo").replaceWithText ("bytes"));
    app->soundbankFolderController->setSoundbankFolder (source);
    const auto target = home.getChildFile ("New Banks");

    app->soundbankFolderController->moveSoundbanks (target);
    auto* overlay = main ().getOverlay ();
    ASSERT_NE (overlay, nullptr);
    auto* question = dynamic_cast<ConfirmOverlay*> (&overlay->getContent ());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->titleLabel.getText (), "Move soundbanks");
    EXPECT_TRUE (question->messageLabel.getText ().startsWith (
        "All downloaded soundbanks will be moved to\n" + target.getFullPathName ().quoted ()));

    clickOn (*app->mainWindow, question->okButton);
    // The move goes on after the click returns, so messages are pumped until the result is shown,
    // for 20 seconds at most; the moved file is looked for only after that.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return message () != nullptr; }, 20000));
    EXPECT_EQ (message ()->titleLabel.getText (), "Move soundbanks");
    EXPECT_EQ (message ()->messageLabel.getText (), "Soundbanks were successfully moved.");
    EXPECT_TRUE (target.getChildFile ("Drums.sonivo").existsAsFile ());
}

TEST_F (SignInWindow, TheMoveProgressOverlayFollowsTheMoveUntilReplaced)
{
    app->initialise ({});
    auto& controller = viewController ();
    controller.moveStarted ();
    auto* progress = dynamic_cast<ProgressOverlay*> (&main ().getOverlay ()->getContent ());
    ASSERT_NE (progress, nullptr);
    EXPECT_EQ (progress->titleLabel.getText (), "Move soundbanks");
    EXPECT_EQ (progress->statusLabel.getText (), "");
    EXPECT_EQ (progress->progress, 0.0);

    controller.moveProgress (0.25f, "Drums.sonivo");
    // 0.25 has an exact binary form, so the float reaches the double unchanged and EXPECT_EQ
    // holds; 0.1f would not equal 0.1.
    EXPECT_EQ (progress->progress, 0.25);
    EXPECT_EQ (progress->statusLabel.getText (), "Moving \"Drums.sonivo\"...");

    const struct
    {
        const char* name;
        juce::Result result;
        juce::String text;
    } cases[] = {
        {"failed", juce::Result::fail ("Error moving soundbanks to \"/x\""),
         "Error moving soundbanks to \"/x\""},
        {"ok", juce::Result::ok (), "Soundbanks were successfully moved."},
    };
    // The second result arrives while the first one's message is in front, so moveFinished () must
    // also work with no progress panel left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.moveFinished (c.result);
        ASSERT_NE (message (), nullptr);
        EXPECT_EQ (message ()->titleLabel.getText (), "Move soundbanks");
        EXPECT_EQ (message ()->messageLabel.getText (), c.text);
    }

    // The progress overlay is gone: a late report changes nothing and does not crash.
    auto* shown = message ();
    controller.moveProgress (0.5f, "Keys.sonivo");
    EXPECT_EQ (message (), shown);
}
} // namespace kestrova::test
