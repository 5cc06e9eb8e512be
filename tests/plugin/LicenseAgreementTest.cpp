/*
 * Drives the licence agreement dialog and reads the product content that ships with it. The
 * layout, modal and text tests put the component into a test window and inspect its public parts,
 * while the PDF and scroll bar tests call it or its look and feel directly, with no window. Tests
 * that write files start from an emptied folder, so counts of its entries and exact byte
 * comparisons speak only for the run at hand. The last test needs no dialog: it compares the
 * introduction images with each other.
 */
#include "plugin/editor/LicenseAgreementComponent.h"
#include "plugin/editor/ProductContent.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScriptedPlatformServices.h"
#include "tests/ui/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    // The result of the load is not looked at: for a file that does not exist the block stays
    // empty, so a comparison with a document that has content fails.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A fresh folder under the test program's temporary home. */
juce::File freshFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    // The same name gives the same path on each call, so whatever an earlier case or run left
    // there has to go first. Without this a stale PDF could satisfy the next comparison.
    folder.deleteRecursively ();
    folder.createDirectory ();
    return folder;
}
} // namespace

TEST (LicenseAgreement, ViewingModeShowsSaveAndOkWithOneDividerAcceptanceModeAddsCancel)
{
    for (bool acceptance : {false, true})
    {
        SCOPED_TRACE (acceptance ? "acceptance" : "viewing");
        // A component counts as showing only when its parents are visible too, so the isShowing
        // checks below need the dialog inside a visible window.
        windowTest::Window window ({30, 30, 900, 600});
        auto* agreement = new LicenseAgreementComponent (acceptance);
        window.addAndMakeVisible (agreement);
        agreement->setBounds (window.getLocalBounds ());

        EXPECT_TRUE (agreement->saveButton.isShowing ());
        EXPECT_TRUE (agreement->okButton.isShowing ());
        EXPECT_EQ (agreement->cancelButton.isShowing (), acceptance);
        // Hiding the button is not enough: in viewing mode it must also take up no width, or the
        // row would keep a gap for it.
        EXPECT_EQ (agreement->cancelButton.getWidth () > 0, acceptance);

        auto& root = agreement->layoutRoot.rootSection;
        auto* first = root.findSection ("*/LOWERSPACE/SEPARATOR1");
        auto* second = root.findSection ("*/LOWERSPACE/SEPARATOR2");
        // Both dividers must be found in both modes. In viewing mode the second one is collapsed
        // and hidden, not absent from the layout.
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        EXPECT_FALSE (first->isCollapsed ());
        EXPECT_EQ (first->getComponent ()->getWidth (), 2);
        EXPECT_EQ (second->isCollapsed (), !acceptance);
        EXPECT_EQ (second->getComponent ()->isShowing (), acceptance);

        // Left to right: SAVE AS PDF, divider, OK (, divider, CANCEL).
        const auto save = agreement->saveButton.getScreenBounds ();
        // Screen coordinates put the buttons and the divider into one system, whichever parent
        // each of them has.
        const auto divider = first->getComponent ()->getScreenBounds ();
        const auto ok = agreement->okButton.getScreenBounds ();
        EXPECT_LT (save.getRight (), divider.getX ());
        // OK may touch the divider, hence the LE, whereas SAVE AS PDF and CANCEL must leave a gap
        // to their neighbour.
        EXPECT_LE (divider.getRight (), ok.getX ());
        if (acceptance)
        {
            EXPECT_LT (ok.getRight (), agreement->cancelButton.getScreenBounds ().getX ());
        }

        EXPECT_TRUE (agreement->textEditor.isShowing ());
        EXPECT_TRUE (agreement->textEditor.isReadOnly ());
        EXPECT_TRUE (agreement->textEditor.isMultiLine ());
        EXPECT_GT (agreement->textEditor.getHeight (), window.getHeight () / 2);
    }
}

TEST (LicenseAgreement, OkAndCancelEndTheDialogWithTheirCodes)
{
    struct Case
    {
        const char* button;
        int result;
    };
    for (const auto& c : {Case{"OK", 1}, Case{"CANCEL", 0}})
    {
        SCOPED_TRACE (c.button);
        windowTest::Window window ({30, 30, 900, 600});
        // Built in acceptance mode because CANCEL is shown only there.
        auto* agreement = new LicenseAgreementComponent (true);
        window.addAndMakeVisible (agreement);
        agreement->setBounds (window.getLocalBounds ());
        auto& button = juce::String (c.button) == "OK" ? agreement->okButton : agreement->cancelButton;
        // The click is handed over as a callback, since it has to happen while the dialog's modal
        // loop runs. The value that ends the loop comes back as the result.
        const int result = windowTest::runModalLoopAnswering (*agreement, [&] { windowTest::click (button); });
        EXPECT_EQ (result, c.result);
    }
}

TEST (LicenseAgreement, SettingTheSameContentAgainKeepsScrollAndSelection)
{
    windowTest::Window window ({30, 30, 600, 400});
    auto* agreement = new LicenseAgreementComponent (false);
    window.addAndMakeVisible (agreement);
    agreement->setBounds (window.getLocalBounds ());

    juce::String longText;
    for (int i = 0; i < 200; ++i)
        longText << "Line " << i << " of the agreement\n";
    agreement->setContent ("First", longText);
    auto& editor = agreement->textEditor;
    editor.setHighlightedRegion ({2000, 2010});
    editor.scrollEditorToPositionCaret (0, -1500);
    // Read after selecting and scrolling, so these are the values that the second setContent has
    // to leave alone.
    const auto scrolled = editor.getCaretPosition ();
    const auto viewPosition = editor.getChildComponent (0)->getChildComponent (0)->getPosition ();

    // Only the headline differs here. It must change although the text is the same and the editor
    // is left untouched.
    agreement->setContent ("Second", longText);
    EXPECT_EQ (agreement->headline.getText (), "Second");
    EXPECT_EQ (editor.getHighlightedRegion (), juce::Range<int> (2000, 2010));
    EXPECT_EQ (editor.getCaretPosition (), scrolled);
    EXPECT_EQ (editor.getChildComponent (0)->getChildComponent (0)->getPosition (), viewPosition);

    // A different text does replace the old one. The former selection cannot survive, as the new
    // text has only 17 characters.
    agreement->setContent ("Third", "Another agreement");
    EXPECT_EQ (editor.getText (), "Another agreement");
    EXPECT_TRUE (editor.getHighlightedRegion ().isEmpty ());
}

TEST (LicenseAgreement, TheSavedPdfIsExactlyTheStoredDocumentAlsoOverAnExistingFile)
{
    const auto pdf = productContent::getAgreementPdf ();
    // Guards the comparisons below: an empty document would equal the empty block that bytesOf
    // gives for a file that was not written.
    ASSERT_GT (pdf.getSize (), 100u);
    EXPECT_TRUE (pdf.toString ().startsWith ("%PDF-1.3"));
    EXPECT_TRUE (pdf.toString ().contains ("PLACEHOLDER"));

    struct Case
    {
        const char* name;
        juce::String existing; // empty: no file there before
    };
    // The long file holds 280,000 characters. If saving wrote over its start without cutting it
    // off, the old tail would remain and the byte comparison would fail.
    const Case cases[] = {
        {"empty folder", {}},
        {"longer file there", juce::String::repeatedString ("old agreement ", 20000)},
        {"shorter file there", "x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("pdf-target");
        const auto target = folder.getChildFile ("Kestrova License Agreement.pdf");
        if (c.existing.isNotEmpty ())
            target.replaceWithText (c.existing);
        EXPECT_TRUE (LicenseAgreementComponent::savePdfInto (folder));
        EXPECT_EQ (bytesOf (target), pdf);
        // Exactly one entry means that the PDF replaced the file of that name and that no
        // temporary or second file stayed beside it.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }

    // A folder that is not there (or cannot be written) writes nothing and reports it.
    const auto missing = freshFolder ("pdf-target").getChildFile ("gone");
    EXPECT_FALSE (LicenseAgreementComponent::savePdfInto (missing));
    // The save must not create the folder on its own either.
    EXPECT_FALSE (missing.exists ());
}

TEST (LicenseAgreement, SaveAsPdfAsksForAFolderAndACancelWritesNothing)
{
    // Declared before the override that refers to it, so it is destroyed after it.
    sonivoTest::ScriptedPlatformServices platform;
    tarvon::PlatformServices::ScopedOverride scoped (platform);
    LicenseAgreementComponent agreement (false);
    const auto folder = freshFolder ("pdf-chosen");

    agreement.buttonClicked (&agreement.saveButton); // cancelled: no answer queued
    // An assertion that stops the test, because the lines below index the first request.
    ASSERT_EQ (platform.requests.size (), 1u);
    EXPECT_EQ (platform.requests[0].title, "Please select where to save the file...");
    EXPECT_TRUE (platform.requests[0].chooseFolders);
    EXPECT_EQ (platform.requests[0].initialLocation, juce::File ());
    EXPECT_EQ (platform.requests[0].filePatterns, "");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // One queued answer, a list with the chosen folder as its only entry, for the second press of
    // the button.
    platform.answers.push_back ({folder});
    agreement.buttonClicked (&agreement.saveButton);
    EXPECT_EQ (bytesOf (folder.getChildFile ("Kestrova License Agreement.pdf")),
               productContent::getAgreementPdf ());
}

TEST (LicenseAgreement, TheScrollBarThumbIsInsetByATenthOfTheBarsThickness)
{
    struct Case
    {
        bool vertical;
        juce::Rectangle<int> bar;
        int thumbStart, thumbSize;
        juce::Rectangle<int> thumb;
    };
    // The inset is the bar's thickness divided by ten, rounded down, and applies to all four
    // sides. A 20 wide bar gives 2: the thumb at 50 with length 60 becomes x 2, y 52, width 16,
    // height 56. A 15 high bar gives 1, so 30 and 40 become 31 and 38.
    const Case cases[] = {
        {true, {0, 0, 20, 200}, 50, 60, {2, 52, 16, 56}},
        {false, {0, 0, 200, 15}, 30, 40, {31, 1, 38, 13}},
        {true, {0, 0, 9, 100}, 10, 0, {0, 10, 9, 0}}, // f rounds down to 0; empty thumb
    };
    LicenseAgreementComponent::LicenseAgreementLookAndFeel lookAndFeel;
    lookAndFeel.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff191919));
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffffffff));
    for (const auto& c : cases)
    {
        juce::ScrollBar bar (c.vertical);
        bar.setLookAndFeel (&lookAndFeel);
        juce::Image image (juce::Image::ARGB, c.bar.getWidth (), c.bar.getHeight (), true);
        {
            // The graphics context ends with this block, so the drawing is complete before the
            // pixels are read.
            juce::Graphics g (image);
            lookAndFeel.drawScrollbar (g, bar, 0, 0, c.bar.getWidth (), c.bar.getHeight (), c.vertical,
                                       c.thumbStart, c.thumbSize, false, false);
        }
        // Compares each pixel exactly, which works because both colours are opaque. The
        // rectangle's right and bottom edges are exclusive, and an empty thumb contains no pixel,
        // so the third case expects plain background throughout. ASSERT stops at the first
        // mismatch instead of reporting thousands.
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB (),
                           c.thumb.contains (x, y) ? 0xffffffffu : 0xff191919u)
                    << x << "," << y << " vertical " << c.vertical;
        bar.setLookAndFeel (nullptr);
    }
}

TEST (ProductContent, TheIntroductionHasThreeDistinctPagesOfTheirFullSize)
{
    std::vector<juce::Image> pages;
    for (int i = 0; i < productContent::introPageCount; ++i)
    {
        pages.push_back (productContent::createIntroPage (i));
        ASSERT_TRUE (pages.back ().isValid ()) << i;
        EXPECT_EQ (pages.back ().getWidth (), 3024);
        EXPECT_EQ (pages.back ().getHeight (), 1974);
    }
    EXPECT_EQ (productContent::introPageCount, 3);
    // Compares the pairs 0-1, 0-2 and 1-2 on every eighth pixel in both directions. That is 247
    // rows of 378 samples, 93,366 in all, of which more than 1000 must differ.
    for (size_t a = 0; a < pages.size (); ++a)
        for (size_t b = a + 1; b < pages.size (); ++b)
        {
            int differing = 0;
            for (int y = 0; y < 1974; y += 8)
                for (int x = 0; x < 3024; x += 8)
                    differing += pages[a].getPixelAt (x, y) != pages[b].getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 1000) << a << " " << b;
        }
    // Valid page numbers are 0 to 2. The first number past either end gives an invalid image.
    EXPECT_FALSE (productContent::createIntroPage (3).isValid ());
    EXPECT_FALSE (productContent::createIntroPage (-1).isValid ());
}
