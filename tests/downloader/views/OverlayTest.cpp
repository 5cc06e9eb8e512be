/*
 * Tests the panels shown over the main window: the size they ask for, how they are fitted into a
 * smaller window, which controls they show, and how the licence agreement is saved as a PDF. A
 * panel states its wish in getPreferredBounds (), and placePanel () turns such a size into the
 * final place. The panels here are in no window, so the tests look at parents, bounds and
 * visibility flags, not at the screen.
 */
#include "downloader/views/AboutOverlay.h"
#include "downloader/views/ConfirmOverlay.h"
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/ProgressOverlay.h"
#include "tests/downloader/views/ViewsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::test
{
namespace
{
/** Width and height of a text as the message panels measure it, with its label's font. */
std::pair<int, int> measured (const juce::String& text, const juce::Font& font)
{
    // Each line is rounded by itself before the results are combined, and another order would give
    // other sums: a width of 100.2 becomes 101, then 111; a font height of 15 gives 16 a line, so
    // 48 for three lines, not 49.
    juce::StringArray lines;
    lines.addLines (text);
    int widest = 0;
    int heights = 0;
    for (const auto& line : lines)
    {
        widest = std::max (widest,
                           (int)((float)(int)std::ceil (font.getStringWidthFloat (line)) * 1.1f));
        heights += (int)(font.getHeight () * 1.1f);
    }
    return {widest, heights};
}
} // namespace

TEST (DownloaderOverlays, PanelsAreNarrowedToTheContainerAndGrowTallerWithinItsHeight)
{
    struct Case
    {
        juce::Rectangle<int> preferred;
        int W, H;
        juce::Rectangle<int> placed;
    };
    // A panel wider than W − 60 is narrowed to that, and its height grows by up to 30 % in step
    // with the width lost. For W 300 the width is 240 and the height 500 × (1 + 0.3 × (1 −
    // 240/450)) = 570, cut to 340. Places are rounded down: (1067 − 450) / 2 = 308.5 gives 308.
    // With no width left the panel goes to (0, 0) and is not centred.
    const Case cases[] = {
        {{450, 150}, 1067, 600, {308, 225, 450, 150}},
        {{450, 150}, 400, 600, {30, 219, 340, 161}},   // 150 × (1 + 0.3 × (1 − 340/450))
        {{450, 500}, 300, 400, {30, 30, 240, 340}},    // capped at H − 60
        {{450, 150}, 60, 600, {0, 0, 0, 195}},         // no width left: 30 % taller
        {{450, 700}, 1067, 600, {308, -50, 450, 700}}, // wide enough: preferred even if higher
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.W);
        EXPECT_EQ (OverlayContainer::placePanel (c.preferred, c.W, c.H), c.placed);
    }
}

TEST (DownloaderOverlays, MessagePanelsFollowTheirTextAndType)
{
    KestrovaDownloaderLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    using Type = MessageOverlay::MessageType;

    MessageOverlay empty ("Title", "", Type::info, "", nullptr);
    EXPECT_EQ (empty.getPreferredBounds (), juce::Rectangle<int> (450, 150));
    // Blank text counts as no lines, so the height stays at 120; other text adds its lines to
    // that. A message panel has a floor of 150 instead and grows only when its lines take more
    // than 62, as 88 is added to them.
    ConfirmOverlay emptyQuestion ("Title", "  \n", [] (bool) {});
    EXPECT_EQ (emptyQuestion.getPreferredBounds (), juce::Rectangle<int> (450, 120));

    const juce::String threeLines =
        "First line\nA much longer second line that is wider than the minimum of the panel\nThird";
    MessageOverlay message ("Title", threeLines, Type::info, "", nullptr);
    const auto [width, heights] = measured (threeLines, message.messageLabel.getFont ());
    // With a text no wider than the minimum of 450, the sizes below would not show that the panel
    // follows its text.
    ASSERT_GT (width, 450);
    EXPECT_EQ (message.getPreferredBounds (),
               juce::Rectangle<int> (width, std::max (150, 88 + heights)));
    ConfirmOverlay question ("Title", threeLines, [] (bool) {});
    EXPECT_EQ (question.getPreferredBounds (), juce::Rectangle<int> (width, 120 + heights));

    struct Case
    {
        Type type;
        juce::Colour text;
        bool buttons;
    };
    const Case cases[] = {{Type::info, juce::Colour (0xffb9b9a4), true},
                          {Type::pleaseWait, juce::Colour (0xffb9b9a4), false},
                          {Type::success, juce::Colour (0xff2bd336), true},
                          {Type::error, juce::Colour (0xffdf1379), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.type);
        MessageOverlay overlay ("Title", "Text", c.type, "", nullptr);
        EXPECT_EQ (overlay.messageLabel.findColour (juce::Label::textColourId), c.text);
        EXPECT_EQ (overlay.okButton.isShowing () ||
                       overlay.okButton.getParentComponent () != nullptr,
                   c.buttons);
        EXPECT_EQ (overlay.closeButton.getParentComponent () != nullptr, c.buttons);
        EXPECT_EQ (overlay.detailsLabel.getParentComponent (), nullptr);
    }
    // The look-and-feel is a local, so it must stop being the default before it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

using DownloaderPanels = WithApp;

TEST_F (DownloaderPanels, HaveFixedOrParentRelativeSizes)
{
    ProgressOverlay progress;
    EXPECT_EQ (progress.getPreferredBounds (), juce::Rectangle<int> (450, 150));

    LicenseAgreementOverlay agreement (*app, nullptr);
    EXPECT_EQ (agreement.getPreferredBounds (), juce::Rectangle<int> (600, 500));
    AboutOverlay about;
    juce::Component parent;
    parent.setSize (1067, 600);
    parent.addChildComponent (about);
    parent.addChildComponent (agreement);
    // Under a parent the height is the parent's less 20: 600 − 20 = 580. The agreement keeps its
    // width of 600, while About takes half the parent's, 1067 / 2 rounded down to 533.
    EXPECT_EQ (about.getPreferredBounds (), juce::Rectangle<int> (533, 580));
    EXPECT_EQ (agreement.getPreferredBounds (), juce::Rectangle<int> (600, 580));
}

TEST_F (DownloaderPanels, TheAgreementShowsTheStatementOnlyForReading)
{
    for (const bool asks : {true, false})
    {
        SCOPED_TRACE (asks);
        // Left empty, the callback opens the agreement for reading, with the statement and the
        // close button; once set, it brings the yes and no buttons instead.
        std::function<void (bool)> callback;
        if (asks)
            callback = [] (bool) {};
        LicenseAgreementOverlay agreement (*app, callback);
        agreement.setSize (600, 580);
        EXPECT_EQ (agreement.statementLabel.isVisible (), !asks);
        EXPECT_EQ (agreement.statementLabel.getText (),
                   "I have read the terms and conditions and I agree to it.");
        EXPECT_EQ (agreement.closeButton.isVisible (), !asks);
        EXPECT_EQ (!agreement.yesButton.getBounds ().isEmpty (), asks);
        EXPECT_EQ (!agreement.noButton.getBounds ().isEmpty (), asks);
        EXPECT_EQ (agreement.saveButton.getBounds (), juce::Rectangle<int> (0, 550, 120, 30));
        EXPECT_TRUE (agreement.agreementEditor.isReadOnly ());
        EXPECT_TRUE (agreement.agreementEditor.getText ().contains ("PLACEHOLDER"));
    }
}

TEST (DownloaderOverlays, SavingTheAgreementReplacesAFileOnlyWhenTheNewOneIsComplete)
{
    const auto folder = juce::File::createTempFile ("agreement");
    ASSERT_TRUE (folder.createDirectory ());
    const auto target = folder.getChildFile ("Kestrova License Agreement.pdf");
    const auto pdf = LicenseAgreementOverlay::getAgreementPdf ();
    ASSERT_TRUE (pdf.toString ().startsWith ("%PDF-"));

    ASSERT_TRUE (target.replaceWithText ("an older file"));
    EXPECT_TRUE (LicenseAgreementOverlay::savePdfInto (folder).wasOk ());
    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    EXPECT_EQ (written, pdf);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A target that cannot be replaced (here a folder of that name) stays, with no temporary file
    // left.
    ASSERT_TRUE (target.deleteFile ());
    ASSERT_TRUE (target.createDirectory ());
    ASSERT_TRUE (target.getChildFile ("keep").replaceWithText ("kept"));
    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } log;
    // JUCE does not own the logger, which is a local of this test, so it is taken off again right
    // after the call.
    juce::Logger::setCurrentLogger (&log);
    const auto result = LicenseAgreementOverlay::savePdfInto (folder);
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (result.failed ());
    EXPECT_TRUE (target.getChildFile ("keep").existsAsFile ());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (log.lines.size (), 1);
    EXPECT_TRUE (log.lines[0].startsWith ("[LicenseAgreementOverlay] Could not save " +
                                          target.getFullPathName ().quoted ()));

    // A folder that does not exist and cannot be made: nothing written, the failure logged.
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("deeper");
    // savePdfInto () makes no folders: it fails when the one it is given is missing.
    EXPECT_TRUE (LicenseAgreementOverlay::savePdfInto (nowhere).failed ());
    EXPECT_FALSE (nowhere.exists ());
    folder.deleteRecursively ();
}
} // namespace kestrova::test
