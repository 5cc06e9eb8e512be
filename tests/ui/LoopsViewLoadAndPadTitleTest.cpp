/*
 * Runs the load command, pad titles, cursor trail and hint text of the loops view against a live
 * engine and checks what the user would see or undo. The load tests replace the view's chooseFile
 * callback, so a command runs from question to undo step without a dialog. The pad tests import a
 * small soundbank first, because a title is looked up through the library. Sample loading goes on
 * after a command returns, so tests wait until a loop has settled before they ask the engine about
 * its sample. The sample folder is a setting outside the fixture and is put back after each load
 * test.
 */
#include "engine/core/SonivoLoop.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/player/WavelensCursor.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
/** What the file chooser of the loops view was asked. */
struct ChooserCall
{
    juce::String title;
    juce::File initialFolder;
    juce::String pattern;
    bool folderWanted = true;
};

class LoadSampleCommand : public LoopsViewFixture
{
protected:
    LoadSampleCommand ()
    {
        // Read before the folder is overwritten below; the destructor writes it back, so the next
        // test meets the setting as it was.
        savedSampleFolder = SonivoSettings::getSampleFolder ();
        startFolder = folder.getChildFile ("Start");
        startFolder.createDirectory ();
        SonivoSettings::setSampleFolder (startFolder);
        // Starts with an empty history, so canUndo () in a test can only report a step which that
        // test made.
        undoManager ().clearUndoHistory ();
    }
    ~LoadSampleCommand () override { SonivoSettings::setSampleFolder (savedSampleFolder); }

    /** Answers the chooser with the file (a non-existent file: cancelled) and records the call. */
    void answerWith (const juce::File& answer)
    {
        // The callback runs after this method has returned, so it holds its own copy of the
        // answer. The call is recorded before the answer is given, which makes a cancelled chooser
        // count as asked too.
        view->chooseFile = [this, answer] (const juce::String& title, const juce::File& initial,
                                           const juce::String& pattern, bool folderWanted)
        {
            calls.push_back ({title, initial, pattern, folderWanted});
            return answer;
        };
    }

    bool loadSample ()
    {
        // Calls the view itself and not the command manager, so the result is exactly what perform
        // returned.
        return view->perform (juce::ApplicationCommandTarget::InvocationInfo (LoopsViewComponent::loadSampleCommand));
    }

    juce::File savedSampleFolder, startFolder;
    std::vector<ChooserCall> calls;
};

TEST_F (LoadSampleCommand, LoadsTheChosenWavIntoTheFirstSelectedLoopAsOneNamedStep)
{
    // The file lies outside the start folder, otherwise the later check of the sample folder could
    // not tell a change from the old value.
    const auto wav = writeLoudFirstHalfWav (folder.getChildFile ("Picked/Snare Roll.wav"), 4410);
    view->selectLoop (12);
    // Loop 3 has the lower index but is added second. The file must still go to loop 12, since the
    // order of selection decides and not the position on the keyboard.
    view->addLoopToSelection (3, true, false, true);
    answerWith (wav);

    ASSERT_TRUE (loadSample ());
    ASSERT_EQ (calls.size (), 1u);
    EXPECT_EQ (calls[0].title, "Please select the wav file you want to load...");
    EXPECT_EQ (calls[0].initialFolder, startFolder);
    EXPECT_EQ (calls[0].pattern, "*.wav");
    EXPECT_FALSE (calls[0].folderWanted);

    EXPECT_EQ (undoManager ().getUndoDescription (), "Load Sample 'Snare Roll'");
    EXPECT_EQ (text (12, "fileName"), wav.getFullPathName ());
    EXPECT_TRUE (text (3, "fileName").isEmpty ());
    // The folder of the chosen file becomes the one where the next chooser opens.
    EXPECT_EQ (SonivoSettings::getSampleFolder (), wav.getParentDirectory ());
    ASSERT_TRUE (waitUntilSettled (12));
    EXPECT_TRUE (engine->loopHasSample (12));

    // One step: undo empties the loop again.
    ASSERT_TRUE (undoManager ().undo ());
    EXPECT_TRUE (text (12, "fileName").isEmpty ());
    ASSERT_TRUE (waitUntilSettled (12));
}

TEST_F (LoadSampleCommand, ACancelOrAMissingSelectionChangesNothing)
{
    // Without a selection the chooser is not even shown.
    view->selectLoop (-1);
    // The chooser would offer a real file, so the false result below can only come from the
    // missing selection.
    answerWith (writeLoudFirstHalfWav (folder.getChildFile ("Picked/never.wav"), 2205));
    EXPECT_FALSE (loadSample ());
    EXPECT_TRUE (calls.empty ());

    // Neither answer exists on disk: the first is an empty File, the second a path that is never
    // written. Both count as handled, so the command returns true, while a missing selection
    // returns false.
    const struct
    {
        const char* name;
        juce::File answer;
    } cases[] = {
        {"cancelled", juce::File ()},
        {"vanished file", folder.getChildFile ("Picked/gone.wav")},
    };
    view->selectLoop (20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answerWith (c.answer);
        EXPECT_TRUE (loadSample ());
        EXPECT_FALSE (undoManager ().canUndo ());
        EXPECT_TRUE (text (20, "fileName").isEmpty ());
        // The parent of the vanished file must not be remembered either.
        EXPECT_EQ (SonivoSettings::getSampleFolder (), startFolder);
    }
}

/** Pads over an instance whose library holds one imported soundbank. */
class PadTitles : public LoopsViewFixture
{
protected:
    PadTitles ()
    {
        juce::StringPairArray info;
        // The title is also the first part of the sample's path: "sonivo:Title Bank/" followed by
        // the entry's path in the archive.
        info.set ("title", "Title Bank");
        info.set ("serial", "90120001");
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        tree.add ("Loops/Keys/warm_keys.wav", makeSineWav (330.0, 0.3));
        const auto archive = folder.getChildFile ("Archives/title.sonivo");
        archive.getParentDirectory ().createDirectory ();
        tree.writeTo (archive);
        // A cast to a reference throws if the library has another type, so the set-up stops here
        // and does not go on with a null pointer.
        auto& database = dynamic_cast<SonivoLibraryDatabase&> (*engine->getLibrary ());
        std::atomic<double> progress{0.0};
        // The variant holds an int64 on success. EXPECT is used because ASSERT returns from the
        // function, which a constructor does not allow.
        EXPECT_TRUE (std::holds_alternative<juce::int64> (database.addSoundbank (archive, progress)));
        database.reloadSoundbankList ();

        view->setViewMode (1);
        view->setNumRows (1, 1);
        view->setNumLoopsPerRow (1, 6);
        view->setOffset (1, 0);
    }

    /** The pixels of the pad's strip below its square that show the title colour. */
    int titlePixels (PadComponent& pad)
    {
        // At scale 1 a pixel of the image is a pixel of the pad. A pad of 99 x 130 has its square
        // in rows 0 to 98, so rows 99 to 129 are counted; a pad no higher than wide gives 0.
        const auto image = pad.createComponentSnapshot (pad.getLocalBounds (), true, 1.0f);
        const int side = juce::jmin (pad.getWidth (), pad.getHeight ());
        int n = 0;
        for (int y = side; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                n += image.getPixelAt (x, y).getBrightness () > 0.5f ? 1 : 0;
        return n;
    }
};

TEST_F (PadTitles, ASoundbankSampleShowsItsTitleInTheStripBelowTheSquare)
{
    setText (2, "fileName", "sonivo:Title Bank/Loops/Keys/warm_keys.wav");
    loadLoops ({3}); // a plain file: no title
    ASSERT_TRUE (waitUntilSettled (2));
    ASSERT_TRUE (engine->loopHasSample (2));

    view->setNumLoopsPerRow (1, 6);
    // Six pads share 600 pixels: 100 for each, less a gap of one, gives a width of 99. The height
    // of 130 leaves 31 rows for the title.
    view->setSize (600, 130);
    auto& titled = *view->padComponents[2];
    auto& plain = *view->padComponents[3];
    ASSERT_EQ (titled.getWidth (), 99);
    ASSERT_EQ (titled.getHeight (), 130);
    // A change of the loop's state looks the title up again.
    view->selectLoop (2);
    titled.updateState ();
    plain.updateState ();
    EXPECT_TRUE (titled.sampleTitle.isNotEmpty ());
    EXPECT_TRUE (titled.sampleTitle.containsIgnoreCase ("warm_keys")) << titled.sampleTitle;
    ASSERT_FALSE (titled.titlePath.isEmpty ());
    // The strip runs from y = 99 to 130 with a margin of one pixel at the left and right. Half a
    // pixel is allowed for the rounding of glyph outlines.
    const auto bounds = titled.titlePath.getBounds ();
    EXPECT_GE (bounds.getY (), 99.0f - 0.5f);
    EXPECT_LE (bounds.getBottom (), 130.0f + 0.5f);
    EXPECT_GE (bounds.getX (), 1.0f - 0.5f);
    EXPECT_LE (bounds.getRight (), 98.0f + 0.5f);
    EXPECT_GT (titlePixels (titled), 0);

    EXPECT_TRUE (plain.sampleTitle.isEmpty ());
    EXPECT_TRUE (plain.titlePath.isEmpty ());
    EXPECT_EQ (titlePixels (plain), 0);

    // A square pad has no strip and so no title, although the sample has one.
    view->setSize (600, 99);
    EXPECT_EQ (titled.getHeight (), 99);
    EXPECT_TRUE (titled.titlePath.isEmpty ());
}

/** A graphics context that draws as the software renderer does and records the colour of
    every filled path. */
class FillRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FillRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    // fillPath is not told the colour, so the last one set is kept here and paired with the next
    // path.
    void setFill (const juce::FillType& fill) override
    {
        current = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        // These are the bounds before the transform is applied, so they are not positions in the
        // image.
        fills.push_back ({current, path.getBounds ()});
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    juce::Colour current;
    std::vector<std::pair<juce::Colour, juce::Rectangle<float>>> fills;
};

class CursorTrail : public LoopsViewFixture
{
};

TEST_F (CursorTrail, GhostHandsFadeByAFifthEachAndOnlyWhileTheLoopPlays)
{
    windowTest::Window window ({60, 60, 120, 120});
    auto* cursor = new WavelensCursor (5);
    cursor->setBounds (10, 10, 100, 100);
    window.addAndMakeVisible (cursor);
    // No loop is passed, yet both parameters must be found through the instance.
    cursor->attachToLoop (nullptr, instance.get ());
    ASSERT_NE (cursor->currentTimeParameter, nullptr);
    ASSERT_NE (cursor->playingParameter, nullptr);
    cursor->currentTimeParameter->getValue ()->setAsDouble (0.125);
    // The displayed angle follows the parameter through the message loop, so the test waits until
    // the hand has moved away from zero.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return cursor->displayedAngle > 0.7f; }, 2000));

    auto paintAndRecord = [&]
    {
        // Every call has its own image and recorder, so the fills of one case never reach the
        // next.
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        FillRecorder recorder (image);
        juce::Graphics g (recorder);
        cursor->paint (g);
        return recorder.fills;
    };

    const struct
    {
        bool playing;
        // With five ghost hands the alpha drops by 51, a fifth of 255, from hand to hand: 204,
        // 153, 102, 51, 0. The last is invisible but still filled, so a playing loop gives six
        // fills with the white hand.
        std::vector<int> trailAlphas;
    } cases[] = {
        {false, {}},
        {true, {204, 153, 102, 51, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.playing);
        cursor->playingParameter->getValue ()->setAsBool (c.playing);
        const auto fills = paintAndRecord ();
        ASSERT_EQ (fills.size (), c.trailAlphas.size () + 1);
        for (size_t i = 0; i < c.trailAlphas.size (); ++i)
        {
            EXPECT_EQ (fills[i].first.getAlpha (), c.trailAlphas[i]) << i;
            // Alpha is forced to full here so that only the colour of the hand is compared.
            EXPECT_EQ (fills[i].first.withAlpha ((juce::uint8) 0xff).getARGB (), 0xffb9b9a3u) << i;
        }
        // The white hand comes last, over the trail.
        EXPECT_EQ (fills.back ().first.getARGB (), 0xffffffffu);
    }
    cursor->playingParameter->getValue ()->setAsBool (false);
}
} // namespace

TEST (LoopsViewHint, TheWholeHintFitsItsLineAtEverySizeOfTheView)
{
    using Overlay = LoopsViewComponent::InfoOverlay;
    const juce::String hint (Overlay::hintText);
    // The line is 0.8 of the width. At 1000 x 201 a font of 0.6 x 201 = 120.6 would overrun its
    // 800 pixels and has to shrink; at 1000 x 100 a font of 60 fits.
    const struct
    {
        float width, height;
        bool fullHeight; // the hint fits at 0.6 of the height
    } cases[] = {
        {1000.0f, 201.0f, false}, // two rows of keys
        {1000.0f, 100.0f, true},
        {600.0f, 100.0f, true},   // the pad view
        {200.0f, 200.0f, false},
        {3000.0f, 100.0f, true},
        {1512.0f, 60.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto font = Overlay::getHintFont (c.width, c.height);
        if (c.fullHeight)
            EXPECT_FLOAT_EQ (font.getHeight (), 0.6f * c.height);
        else
            EXPECT_LT (font.getHeight (), 0.6f * c.height);

        juce::GlyphArrangement glyphs;
        // One line is allowed, squeezed to 0.7 of its width at most. Text that still does not fit
        // would be cut and end in dots, which the comparison of the characters below would catch.
        glyphs.addFittedText (font, hint, 0.1f * c.width, 0.1f * c.height, 0.8f * c.width,
                              0.8f * c.height, juce::Justification::centred, 1, 0.7f);
        juce::String shown;
        for (int i = 0; i < glyphs.getNumGlyphs (); ++i)
            shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter ());
        EXPECT_EQ (shown, hint);
        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        EXPECT_GE (bounds.getX (), 0.1f * c.width - 1.0f);
        EXPECT_LE (bounds.getRight (), 0.9f * c.width + 1.0f);
        // A smaller font is not made needlessly small: it fills at least half of the line.
        if (! c.fullHeight)
        {
            // The line is 0.8 of the width, so half of it is 0.4.
            EXPECT_GT (bounds.getWidth (), 0.4f * c.width);
        }
    }
}
