/*
 * Plays a synthetic A through the real engine and checks that the pitch matrix lights the A dot
 * most, then darkens every dot when playback stops or correction is switched off. The level
 * travels from the playing loop into its chroma parameter, from there into the matrix cells, and
 * at last into the painted colour. These stages run in their own time, so the tests poll each one
 * with a time limit before checking the next.
 */
#include "tests/ui/editor/WavelensTestSupport.h"
#include "ui/editor/IntonixPitchMatrix.h"
#include "ui/editor/IntonixTabView.h"
#include "ui/editor/XyModeEditorIntonix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sonivo::test;

namespace
{
/** Two seconds of a harmonic tone on A (220 Hz, five partials falling as 1/h), stereo. */
juce::File writeHarmonicAWav (const juce::File& file)
{
    // The partials fall at 220, 440, 660, 880 and 1100 Hz, which are A, A, E, A and C#, so A
    // dominates. Their amplitudes add up to at most 2.28, and the factor 0.3 keeps the peak below
    // 0.69, so nothing clips.
    constexpr double rate = 44100.0, f0 = 220.0;
    juce::AudioBuffer<float> audio (2, 2 * (int)rate);
    for (int i = 0; i < audio.getNumSamples (); ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (juce::MathConstants<double>::twoPi * f0 * h * i / rate) / h;
        audio.setSample (0, i, (float)(0.3 * v));
        audio.setSample (1, i, (float)(0.3 * v));
    }
    return writeWavFile (file, audio, rate);
}

/** The colour at the centre of a cell's dot as the cell paints it. */
juce::Colour dotCentreColour (IntonixPitchMatrix::CellComponent& cell)
{
    juce::Image image (juce::Image::ARGB, cell.getWidth (), cell.getHeight (), true);
    {
        // The inner scope ends the Graphics, and with it the drawing, before the pixel is read.
        juce::Graphics g (image);
        cell.paint (g);
    }
    const auto centre = cell.getDotBounds ().getCentre ().toInt ();
    return image.getPixelAt (centre.x, centre.y);
}

bool nearColour (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed () - b.getRed ()) <= tolerance && std::abs (a.getGreen () - b.getGreen ()) <= tolerance
           && std::abs (a.getBlue () - b.getBlue ()) <= tolerance
           && std::abs (a.getAlpha () - b.getAlpha ()) <= tolerance;
}

/** Loop 0 holds the A tone with pitch correction on, edited and selected; the Wavelens
    editor's Intonix editor shows its matrix over the real engine. */
class IntonixAnalysis : public WavelensFixture
{
protected:
    // Google Test's ASSERT macros cannot be used in a constructor, so the outcome is kept in
    // settled and matrix, and the test asserts both before it uses them.
    IntonixAnalysis ()
    {
        setText (0, "fileName", writeHarmonicAWav (folder.getChildFile ("Tones/a220.wav")).getFullPathName ());
        settled = waitUntilSettled (0) && engine->loopHasSample (0);
        set (0, "intonix.isEnabled", 1.0);
        editLoopNumber (0);
        view->selectLoop (0);
        for (auto* e : editor->xyEditors)
            if (auto* found = dynamic_cast<XyModeEditorIntonix*> (e))
                matrix = &found->getTabView ().getPitchMatrix ();
    }

    void play (bool on)
    {
        engine->getControllable ()->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (on);
        pumpMessagesFor (30);
    }
    // A pitch class that has not been published yet reads as 0, so polling may start before the
    // list is filled.
    double chroma (int pitchClass)
    {
        auto item = param (0, "intonix.chroma")->getValueList ()->getItem (pitchClass);
        return item != nullptr ? item->getAsDouble () : 0.0;
    }
    /** The cells of the mapping's entries (the default mapping of a loop: major). */
    juce::Array<IntonixPitchMatrix::CellComponent*> entryCells ()
    {
        juce::Array<IntonixPitchMatrix::CellComponent*> cells;
        for (int k = 0; k < 12; ++k)
            cells.add (matrix->getCell (k, (int)number (0, "intonix.mapPoint" + juce::String (k))));
        return cells;
    }
    bool allDotsDark ()
    {
        // A missing cell counts as not dark, so a broken mapping fails the wait instead of passing
        // it.
        for (auto* cell : entryCells ())
            if (cell == nullptr || cell->getLevel () != 0.0f)
                return false;
        return true;
    }
    void expectAllDotsDark (const char* when)
    {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return allDotsDark (); }, 3000)) << when;
        for (auto* cell : entryCells ())
            EXPECT_TRUE (nearColour (dotCentreColour (*cell), IntonixPitchMatrix::dotColour))
                << when << ": " << dotCentreColour (*cell).toDisplayString (true);
    }
    /** Plays until the chain has published A as its strongest pitch class and the matrix has
        taken the levels over. */
    void playUntilALights ()
    {
        // The waits follow the signal: the loop plays, then pitch class 9 (A) leads all others and
        // exceeds 0.2, then the matrix shows it. A failed ASSERT leaves only this helper, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        play (true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return flag (0, "playing"); }, 3000));
        ASSERT_TRUE (pumpMessagesUntil (
            [&] {
                for (int pc = 0; pc < 12; ++pc)
                    if (pc != 9 && chroma (pc) >= chroma (9))
                        return false;
                return chroma (9) > 0.2;
            },
            15000))
            << "A " << chroma (9) << ", E " << chroma (4) << ", C# " << chroma (1);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return matrix->getCell (9, 9)->getLevel () > 0.2f; }, 3000));
    }

    bool settled = false;
    // Borrowed from the editor's tab view, and null when no Intonix editor was found.
    IntonixPitchMatrix* matrix = nullptr;
};

TEST_F (IntonixAnalysis, ThePlayingATonesDotIsTheBrightestAndStoppingOrSwitchingOffDarkensEveryDot)
{
    ASSERT_TRUE (settled);
    ASSERT_NE (matrix, nullptr);
    ASSERT_EQ (number (0, "intonix.mapPoint9"), 9.0);
    AudioCallbackThread audio (*engine->getAudioSource (), SonivoEngine::outputChannels);
    expectAllDotsDark ("before playing");

    ASSERT_NO_FATAL_FAILURE (playUntilALights ());
    auto* a = matrix->getCell (9, 9);
    // No messages are pumped between this reading and the painting below, so the level cannot move
    // on and the painted colour can be compared with it.
    const float level = a->getLevel ();
    for (auto* cell : entryCells ())
        if (cell != a)
        {
            EXPECT_LT (cell->getLevel (), level) << cell->getName ();
        }
    // Lit towards the accent by its level.
    const auto expected = IntonixPitchMatrix::dotColour.interpolatedWith (IntonixPitchMatrix::litDotColour, level);
    const auto painted = dotCentreColour (*a);
    EXPECT_TRUE (nearColour (painted, expected, 4)) << painted.toDisplayString (true) << " for level " << level;
    EXPECT_FALSE (nearColour (painted, IntonixPitchMatrix::dotColour));

    play (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !flag (0, "playing"); }, 3000));
    expectAllDotsDark ("stopped");

    // This time the loop keeps playing while correction is switched off, so the darkness comes
    // from that switch alone.
    ASSERT_NO_FATAL_FAILURE (playUntilALights ());
    set (0, "intonix.isEnabled", 0.0);
    expectAllDotsDark ("correction switched off");
    play (false);
}
} // namespace
