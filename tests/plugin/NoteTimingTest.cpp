// Where in the host's block a note takes effect: each note-on starts its loop, and each note-off
// silences it, at the note's own frame, whatever the block size and however many notes a
// block carries.

#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TimedNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using sonivo::test::makePlayerProcessor;
using sonivo::test::TimedNote;

namespace
{
/** A processor whose loops 0 to 2 play a constant level each (1/8, 1/4 and 1/2, so that
    every note changes the output by its own step) without attack or release, at the host
    rate given, with the default stereo layout and no play head. */
class NoteTimingPlayer
{
public:
    explicit NoteTimingPlayer (double hostRate) : rate (hostRate)
    {
        processor = makePlayerProcessor ();
        auto* parameters = processor->getEngine ().getControllable ();
        for (int loop = 0; loop < 3; ++loop)
        {
            levels[loop].setSize (2, 1 << 15);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (levels[loop].getWritePointer (c),
                                                   0.125f * (float)(1 << loop), 1 << 15);
            auto& source = processor->getEngine ().getLoop (loop)->getSampleSource ();
            source.setBuffer (&levels[loop], false);
            source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);
            const auto prefix = "loop" + juce::String (loop) + ".";
            parameters->findParameter (prefix + "envelopeAttack")->getValue ()->setAsInt (0);
            parameters->findParameter (prefix + "envelopeRelease")->getValue ()->setAsInt (0);
        }
        gain = (float)parameters->findParameter ("loop0.gain.xyMode")->getValue ()->getAsDouble ();
    }

    ~NoteTimingPlayer () { processor->releaseResources (); }

    /** Renders frames in blocks of blockSize, each note in the block that holds its frame. */
    juce::AudioBuffer<float> render (int blockSize, int frames, const std::vector<TimedNote>& notes)
    {
        processor->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> out (2, frames);
        juce::AudioBuffer<float> block (2, blockSize);
        for (int at = 0; at < frames; at += blockSize)
        {
            const int n = juce::jmin (blockSize, frames - at);
            auto midi = sonivo::test::notesInBlock (notes, at, n);
            block.setSize (2, n, false, false, true);
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, at, block, c, 0, n);
        }
        return out;
    }

    /** The output step a loop's note-on makes. */
    float step (int loop) const { return gain * 0.125f * (float)(1 << loop); }

    const double rate;

private:
    std::unique_ptr<SonivoPluginProcessor> processor;
    juce::AudioBuffer<float> levels[3];
    float gain = 1.0f;
};

/** Where the output crosses half-way from before to after, in frames with a fraction,
    searched from frame from on; -1 when it does not. */
double halfWayCrossing (const juce::AudioBuffer<float>& out, int from, int to, float before,
                        float after)
{
    const float half = 0.5f * (before + after);
    const bool rising = after > before;
    for (int i = juce::jmax (1, from); i < to; ++i)
    {
        const float previous = out.getSample (0, i - 1), current = out.getSample (0, i);
        if (rising ? (previous < half && current >= half) : (previous > half && current <= half))
            return i - 1 + (half - previous) / (current - previous);
    }
    return -1.0;
}
} // namespace

TEST (NoteTiming, EachNoteTakesEffectAtItsOwnFrameInBlocksOf32To2048)
{
    // Three note-ons in one block, then two note-offs in a later block, the first note
    // sometimes on a block's first frame, the last one sometimes on its last frame.
    struct Case
    {
        int block;
        std::vector<int> framesInBlock; // the three note-ons, then the later two notes
    };
    const Case cases[] = {
        {32, {0, 13, 31, 5, 20}},
        {100, {3, 47, 99, 0, 61}},
        {512, {170, 171 + 20, 511, 0, 300}},
        {2048, {0, 1024, 2047, 777, 1500}},
    };
    for (double rate : {44100.0, 48000.0})
    {
        NoteTimingPlayer player (rate);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (c.block));
            // The note-offs come after the cross-fade that a loop's start brings (128 frames
            // at most), which still fades out what the loop played before its start.
            const int first = 4 * c.block, later = first + (1 + 256 / c.block) * c.block;
            const std::vector<TimedNote> notes = {
                {first + c.framesInBlock[0], 0, true},  {first + c.framesInBlock[1], 1, true},
                {first + c.framesInBlock[2], 2, true},  {later + c.framesInBlock[3], 1, false},
                {later + c.framesInBlock[4], 0, false},
            };
            const int frames = later + 2 * c.block;
            const auto out = player.render (c.block, frames, notes);

            float level = 0.0f;
            for (const auto& note : notes)
            {
                SCOPED_TRACE ("loop " + juce::String (note.loop) + (note.on ? " on" : " off") +
                              " at " + juce::String (note.frame));
                const float after = level + (note.on ? 1.0f : -1.0f) * player.step (note.loop);
                if (rate == 44100.0)
                {
                    // At the engine's own rate the step is exact.
                    EXPECT_NEAR (out.getSample (0, note.frame - 1), level, 1e-5f);
                    EXPECT_NEAR (out.getSample (0, note.frame), after, 1e-5f);
                }
                else
                {
                    // Converted to the host's rate a step is spread over a frame or two; its
                    // half-way point lies half a frame after the frame where it begins.
                    const double crossing =
                        halfWayCrossing (out, note.frame - 8, note.frame + 8, level, after);
                    EXPECT_NEAR (crossing, note.frame + 0.5, 1.0);
                }
                level = after;
            }
            // Nothing is left playing for the next case.
            player.render (c.block, 2 * c.block, {{0, 2, false}});
        }
    }
}
