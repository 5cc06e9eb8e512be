/*
 * Checks the 12 by 12 pitch matrix without an engine: how it shows a mapping, edits it on clicks,
 * paints its grid and lights its dots from loop parameters. A click on a cell or column label
 * becomes an edit of the mapping, bracketed by a start and an end call, and the mapping's
 * listeners then hear the change, the matrix among them. The levels take another path: the matrix
 * polls the chroma list on a timer that runs only while the playing and enabled parameters are
 * both on. Most tests call its callbacks directly and need no waiting.
 */
#include "ui/editor/IntonixPitchMatrix.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "tests/controllable/ParameterTestSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/editor/EditorMouse.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{
using Mapping = tvnControllableAudio::IntonixMapping;

/** Records the mapping's edit calls in order: "start n", "change n a>b mode m", "end n". */
class MatrixEditLog : public Mapping::Listener
{
public:
    void mappingEditStarted (int note) override { events.add ("start " + juce::String (note)); }
    void mappingChanged (Mapping::Entry n, Mapping::Entry o, int mode) override
    {
        // The first entry is the new state and the second the old one, so the text reads old
        // target > new target.
        events.add ("change " + juce::String (n.note) + " " + juce::String (o.target) + ">"
                    + juce::String (n.target) + " mode " + juce::String (mode));
    }
    void mappingEditEnded (int note) override { events.add ("end " + juce::String (note)); }
    juce::StringArray events;
};

/** A matrix over its own mapping, laid out at a given size. */
struct MatrixBoard
{
    // The matrix is divided into 13 columns and 13 rows, 12 for cells and one for labels, so 260
    // pixels make cells of exactly 20.
    explicit MatrixBoard (int width = 260, int height = 260)
    {
        matrix = std::make_unique<IntonixPitchMatrix> (mapping, getMonoFontSecondary (12.0f));
        matrix->setSize (width, height);
    }

    // Press and release share one point, so this is a click without a drag. The point (1, 1) is
    // local to the component and lies inside even the small ones.
    void click (juce::Component& c)
    {
        const juce::Point<float> at (1.0f, 1.0f);
        c.mouseDown (sonivo::test::editorMouseAt (c, at, at));
        c.mouseUp (sonivo::test::editorMouseAt (c, at, at));
    }

    // Declared before the matrix, so that it is destroyed after it: the matrix refers to this
    // mapping and leaves its listener list when it goes.
    Mapping mapping;
    std::unique_ptr<IntonixPitchMatrix> matrix;
};

bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed () - b.getRed ()) <= tolerance && std::abs (a.getGreen () - b.getGreen ()) <= tolerance
           && std::abs (a.getBlue () - b.getBlue ()) <= tolerance
           && std::abs (a.getAlpha () - b.getAlpha ()) <= tolerance;
}

/** The colour at the centre of a cell's dot as the cell paints it. */
juce::Colour paintedDotCentre (IntonixPitchMatrix::CellComponent& cell)
{
    juce::Image image (juce::Image::ARGB, cell.getWidth (), cell.getHeight (), true);
    {
        juce::Graphics g (image);
        cell.paint (g);
    }
    const auto centre = cell.getDotBounds ().getCentre ().toInt ();
    return image.getPixelAt (centre.x, centre.y);
}
} // namespace

// The alpha comes first in these values: 0x4C is 76 of 255, about 0.3, and 0xCC is 204 of 255, or
// 0.8.
TEST (IntonixPitchMatrix, ColoursAreDerivedFromThePalette)
{
    EXPECT_EQ (IntonixPitchMatrix::lineColour.getARGB (), 0x4CBFBBB0u);
    EXPECT_EQ (IntonixPitchMatrix::dotColour.getARGB (), 0xCCB64100u);
    EXPECT_EQ (IntonixPitchMatrix::litDotColour.getARGB (), 0xFFFF5C00u);
    EXPECT_EQ (IntonixPitchMatrix::labelColour.getARGB (), 0xCCDBD9D3u);
    EXPECT_EQ (IntonixPitchMatrix::targetedLabelColour.getARGB (), 0xFFFF5C00u);
}

// In a fresh mapping every note targets itself, which gives twelve dots on the diagonal and leaves
// no row without an entry. An index outside 0 to 11 yields a null cell.
TEST (IntonixPitchMatrix, FreshMappingShowsTheDiagonalWithLitRowLabels)
{
    MatrixBoard board;
    auto& m = *board.matrix;
    int dots = 0;
    for (int note = 0; note < 12; ++note)
        for (int target = 0; target < 12; ++target)
        {
            auto* cell = m.getCell (note, target);
            ASSERT_NE (cell, nullptr);
            EXPECT_EQ (cell->showsDot (), note == target) << note << "," << target;
            dots += cell->showsDot () ? 1 : 0;
        }
    EXPECT_EQ (dots, 12);
    EXPECT_EQ (m.getCell (12, 0), nullptr);
    EXPECT_EQ (m.getCell (0, -1), nullptr);

    // Target 0 is the bottom row, target 11 the top; notes run left to right.
    EXPECT_GT (m.getCell (0, 0)->getY (), m.getCell (0, 11)->getY ());
    EXPECT_LT (m.getCell (0, 5)->getX (), m.getCell (1, 5)->getX ());
    EXPECT_GT (m.getLabel (1, 0)->getY (), m.getLabel (1, 11)->getY ());
    EXPECT_LT (m.getLabel (0, 11)->getY (), m.getCell (0, 11)->getY ());

    for (int i = 0; i < 12; ++i)
    {
        // Side 1 holds the row labels, lit when an entry targets their row. Side 0 holds the
        // column labels, which keep the plain colour here.
        EXPECT_EQ (m.getLabel (1, i)->getTextColour (), IntonixPitchMatrix::targetedLabelColour) << i;
        EXPECT_EQ (m.getLabel (0, i)->getTextColour (), IntonixPitchMatrix::labelColour) << i;
        EXPECT_TRUE (coloursClose (paintedDotCentre (*m.getCell (i, i)), IntonixPitchMatrix::dotColour)) << i;
    }
}

// Each column has exactly one dot, so choosing a target moves it. For note 3 and target 7 the dot
// leaves row 3, whose label fades as no other entry points there, and row 7 stays lit, now by
// entries 3 and 7.
TEST (IntonixPitchMatrix, ClickingACellRetargetsItsColumnInsideOneEdit)
{
    struct Case
    {
        int note, target;
        const char* expected;
    };
    const Case cases[] = {
        { 3, 7, "start 3|change 3 3>7 mode 0|end 3" },
        { 3, 3, "start 3|end 3" }, // the marked cell: nothing changes, the edit still brackets
        { 11, 0, "start 11|change 11 11>0 mode 0|end 11" },
    };
    for (const auto& c : cases)
    {
        MatrixBoard board;
        MatrixEditLog log;
        board.mapping.addListener (&log);
        board.click (*board.matrix->getCell (c.note, c.target));
        EXPECT_EQ (log.events.joinIntoString ("|"), c.expected) << c.note << ">" << c.target;
        EXPECT_EQ (board.mapping.getEntry (c.note).target, c.target);
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ (board.matrix->getCell (c.note, t)->showsDot (), t == c.target);
        // The row the dot left keeps its colour only if another entry still targets it.
        EXPECT_EQ (board.matrix->getLabel (1, c.note)->getTextColour (),
                   c.note == c.target ? IntonixPitchMatrix::targetedLabelColour : IntonixPitchMatrix::labelColour);
        EXPECT_EQ (board.matrix->getLabel (1, c.target)->getTextColour (), IntonixPitchMatrix::targetedLabelColour);
        // The log is destroyed before the board, so it must leave the mapping's list at the end of
        // each round.
        board.mapping.removeListener (&log);
    }
}

TEST (IntonixPitchMatrix, ColumnLabelReEnablesAnEntryInPlaceAndRowLabelsIgnoreClicks)
{
    MatrixBoard board;
    // Entry 4 keeps its target 9 but is disabled, so its dot is hidden and row 4 has no entry left
    // to light its label.
    board.mapping.setEntry (4, 9, false, Mapping::silent, false);
    EXPECT_FALSE (board.matrix->getCell (4, 9)->showsDot ());
    EXPECT_EQ (board.matrix->getLabel (1, 4)->getTextColour (), IntonixPitchMatrix::labelColour);

    MatrixEditLog log;
    board.mapping.addListener (&log);
    board.click (*board.matrix->getLabel (1, 9));
    EXPECT_TRUE (log.events.isEmpty ());
    board.click (*board.matrix->getLabel (0, 4));
    // The target stays at 9, yet a change is reported because the entry becomes enabled. Clicking
    // a cell that is already marked changes nothing and reports only the start and the end.
    EXPECT_EQ (log.events.joinIntoString ("|"), "start 4|change 4 9>9 mode 0|end 4");
    EXPECT_TRUE (board.matrix->getCell (4, 9)->showsDot ());
    board.mapping.removeListener (&log);
}

// Column labels name pitch class root + index and row labels transposed root + index, both wrapped
// into 0 to 11. Root 2 with index 11 gives 13, so 1 or C#; root -1 wraps up to 11 or B; 23 + 1
// gives 24, so 0 or C.
TEST (IntonixPitchMatrix, LabelsFollowTheRootAndTheTransposedRoot)
{
    struct Case
    {
        int root, transposed, side, index;
        const char* text;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, "C" },  { 2, 0, 0, 0, "D" },   { 2, 0, 0, 1, "D#" }, { 2, 0, 0, 11, "C#" },
        { 2, 0, 1, 0, "C" },  { 0, 9, 1, 0, "A" },   { 0, 9, 1, 11, "G#" }, { 0, 9, 0, 0, "C" },
        { -1, 0, 0, 0, "B" }, { 0, 23, 1, 1, "C" },
    };
    for (const auto& c : cases)
    {
        MatrixBoard board;
        board.matrix->setRootPitch (c.root);
        board.matrix->setTransposedRoot (c.transposed);
        EXPECT_EQ (board.matrix->getLabel (c.side, c.index)->getText (), c.text)
            << c.root << " " << c.transposed << " " << c.side << " " << c.index;
    }
}

// Cells have whole-pixel bounds, but their dots must follow the exact grid or the spacing would
// look uneven. At width 250 a column is 19.23 wide, so the dot of note 1 starts at 19.23 + 2 =
// 21.23.
TEST (IntonixPitchMatrix, DotsSitOnTheFractionalGridAtAnySize)
{
    const juce::Point<int> sizes[] = { { 260, 260 }, { 250, 171 }, { 131, 97 }, { 400, 303 } };
    for (auto size : sizes)
    {
        MatrixBoard board (size.x, size.y);
        const float w = (float)size.x / 13.0f;
        const float h = (float)size.y / 13.0f;
        for (int note = 0; note < 12; ++note)
            for (int target = 0; target < 12; ++target)
            {
                auto* cell = board.matrix->getCell (note, target);
                // Dot bounds are local to the cell, so the cell's position is added to compare
                // them in the matrix's coordinates.
                const auto dot = cell->getDotBounds () + cell->getPosition ().toFloat ();
                // Row 0 belongs to the column labels, so target 11 sits in row 1 and target 0 in
                // row 12.
                const float row = (float)(12 - target);
                EXPECT_NEAR (dot.getX (), w * (float)note + 2.0f, 1.0e-3f) << size.x << " " << note;
                EXPECT_NEAR (dot.getY (), h * row + 2.0f, 1.0e-3f) << size.y << " " << target;
                // The size comes from the cell's rounded bounds, less 2 pixels on each side, and
                // may not fall below 0.
                EXPECT_FLOAT_EQ (dot.getWidth (), (float)juce::jmax (0, juce::jmin (cell->getWidth (), cell->getHeight ()) - 4));
            }
    }
}

namespace
{
/** The matrix's own lines drawn the plain way: the outline, then each corner cross as a
    stroke of its own, cut to the cells' area. */
juce::Image separatelyStrokedGrid (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (IntonixPitchMatrix::lineColour);
    juce::Path outline;
    outline.addRectangle (juce::Rectangle<float> ((float)width, (float)height));
    g.strokePath (outline, thin);
    // The cells leave the top row and the last column to the labels, so the area starts one row
    // down and is 12 columns wide.
    const juce::Rectangle<float> area (0.0f, (float)height / 13.0f, (float)width / 13.0f * 12.0f,
                                       (float)height / 13.0f * 12.0f);
    // Twelve cells have 13 edges each way. At 260 by 260 the first corner is (0, 20), and its 10
    // by 10 box is cut to the 5 by 5 pixels inside the area.
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 13; ++c)
        {
            const juce::Point<float> p (area.getX () + area.getWidth () / 12.0f * (float)c,
                                        area.getY () + area.getHeight () / 12.0f * (float)r);
            const auto box = juce::Rectangle<float> (10.0f, 10.0f).withCentre (p).getIntersection (area);
            if (box.isEmpty ())
                continue;
            juce::Path cross;
            cross.startNewSubPath (p.x, box.getY ());
            cross.lineTo (p.x, box.getBottom ());
            cross.startNewSubPath (box.getX (), p.y);
            cross.lineTo (box.getRight (), p.y);
            // The line colour is translucent, so crosses stroked one by one add up where they
            // overlap. That is the look the matrix has to match.
            g.strokePath (cross, thin);
        }
    return image;
}

// Walks the size of the first image, so both must be equally large.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight (); ++y)
        for (int x = 0; x < a.getWidth (); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

// Sizes in the order one matrix takes them: the crosses drawn as one path must follow each
// resize, and narrow cells, whose crosses touch, must still blend where they meet.
TEST (IntonixPitchMatrix, CornerCrossesDrawAsSeparateStrokesWouldAtEverySize)
{
    const juce::Point<int> sizes[] = { { 260, 260 }, { 400, 303 }, { 131, 97 }, { 150, 150 }, { 250, 171 } };
    // One matrix takes all the sizes in turn, so a grid left over from the size before would show
    // as differing pixels. At 131 by 97 a row is only 7.46 high, less than the 10 pixels of a
    // cross, so neighbours overlap.
    MatrixBoard board;
    for (auto size : sizes)
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        board.matrix->setSize (size.x, size.y);
        juce::Image painted (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (painted);
            board.matrix->paint (g);
        }
        const auto expected = separatelyStrokedGrid (size.x, size.y);
        // Makes sure the reference is not blank, since two empty images would also be equal.
        EXPECT_GT (differingPixels (expected, juce::Image (juce::Image::ARGB, size.x, size.y, true)), 0);
        EXPECT_EQ (differingPixels (painted, expected), 0);
    }
}

namespace
{
/** The three loop parameters the matrix reads, as stand-alone parameters. */
struct MatrixLoopParameters
{
    // Both switches start off, so a test decides for itself when the matrix may begin to poll.
    MatrixLoopParameters ()
    {
        chroma = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeFloat::volatileInstance, "chroma");
        playing = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeBool::instance, "playing");
        enabled = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeBool::instance, "enabled");
        playing->getValue ()->setAsBool (false);
        enabled->getValue ()->setAsBool (false);
    }

    // Replaces the whole list, which may be shorter than 12. A matrix picks the new levels up at
    // its next timer callback.
    void setLevels (std::initializer_list<double> levels)
    {
        chroma->getValueList ()->clear ();
        for (auto l : levels)
            chroma->getValueList ()->addDouble (l);
    }

    tvnControllableAPI::Parameter::Ptr chroma, playing, enabled;
};
} // namespace

TEST (IntonixPitchMatrix, DotsLightByTheirPitchClassOnlyWhilePlayingWithCorrectionOn)
{
    MatrixBoard board;
    auto& m = *board.matrix;
    MatrixLoopParameters p;
    //            C    C#   D    D#   E    F    F#   G    G#   A    A#   B
    p.setLevels ({ 0.0, 0.0, 0.1, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, -1.0 });
    m.setLoopParameters (p.chroma, p.playing, p.enabled);
    // Handing over the parameters does not start the timer by itself, as both switches are still
    // off.
    EXPECT_FALSE (m.isTimerRunning ());

    struct Case
    {
        bool playing, enabled;
        bool running;
    };
    const Case states[] = { { true, false, false }, { false, true, false }, { true, true, true } };
    for (const auto& s : states)
    {
        p.playing->getValue ()->setAsBool (s.playing);
        p.enabled->getValue ()->setAsBool (s.enabled);
        // Called directly, so the timer's state can be checked at once without pumping messages.
        m.parameterChanged (p.enabled);
        EXPECT_EQ (m.isTimerRunning (), s.running) << s.playing << s.enabled;
    }

    // Stands in for a tick of the timer. With root 0, entry k takes the level at index k, held to
    // the range 0 to 1.
    m.timerCallback ();
    EXPECT_FLOAT_EQ (m.getCell (9, 9)->getLevel (), 1.0f);
    EXPECT_FLOAT_EQ (m.getCell (4, 4)->getLevel (), 0.5f);
    EXPECT_FLOAT_EQ (m.getCell (10, 10)->getLevel (), 1.0f); // clamped from 2
    EXPECT_FLOAT_EQ (m.getCell (11, 11)->getLevel (), 0.0f); // clamped from -1
    EXPECT_TRUE (coloursClose (paintedDotCentre (*m.getCell (9, 9)), IntonixPitchMatrix::litDotColour));
    EXPECT_TRUE (coloursClose (paintedDotCentre (*m.getCell (4, 4)),
                               IntonixPitchMatrix::dotColour.interpolatedWith (IntonixPitchMatrix::litDotColour, 0.5f)));

    // The root shifts the lookup: entry k reads pitch class k + root.
    m.setRootPitch (2);
    m.timerCallback ();
    // With root 2, entry 7 reads index 9 and gets 1, entry 0 reads index 2 and gets 0.1, and entry
    // 9 reads index 11, where -1 is held to 0.
    EXPECT_FLOAT_EQ (m.getCell (7, 7)->getLevel (), 1.0f);
    EXPECT_FLOAT_EQ (m.getCell (0, 0)->getLevel (), 0.1f);
    EXPECT_FLOAT_EQ (m.getCell (9, 9)->getLevel (), 0.0f);

    // A short list leaves the missing pitch classes dark.
    m.setRootPitch (0);
    p.setLevels ({ 0.3, 0.3, 0.3 });
    // The three levels reach indices 0 to 2, so entry 9 finds none and drops to 0 instead of
    // keeping its old level.
    m.timerCallback ();
    EXPECT_FLOAT_EQ (m.getCell (2, 2)->getLevel (), 0.3f);
    EXPECT_FLOAT_EQ (m.getCell (9, 9)->getLevel (), 0.0f);

    // A stray parameter changes nothing; stopping darkens every dot.
    auto stray = sonivo::test::makeParameter (*tvnControllableLib::ParameterTypeBool::instance, "stray");
    m.parameterChanged (stray);
    EXPECT_TRUE (m.isTimerRunning ());
    p.playing->getValue ()->setAsBool (false);
    m.parameterChanged (p.playing);
    EXPECT_FALSE (m.isTimerRunning ());
    // Stopping the timer alone would freeze the last levels, so the levels must be cleared as
    // well.
    for (int k = 0; k < 12; ++k)
    {
        EXPECT_EQ (m.getCell (k, k)->getLevel (), 0.0f) << k;
        EXPECT_TRUE (coloursClose (paintedDotCentre (*m.getCell (k, k)), IntonixPitchMatrix::dotColour)) << k;
    }
}

// The rows leave out the chroma, the playing and the enabled parameter in turn while both switches
// are on. The last row passes all three to the same matrix, so an earlier null must not keep the
// timer from starting.
TEST (IntonixPitchMatrix, MissingParametersCountAsStoppedAndOff)
{
    MatrixBoard board;
    MatrixLoopParameters p;
    p.playing->getValue ()->setAsBool (true);
    p.enabled->getValue ()->setAsBool (true);
    p.setLevels ({ 1.0 });
    const std::array<std::array<bool, 3>, 4> present = { { { false, true, true }, { true, false, true },
                                                           { true, true, false }, { true, true, true } } };
    for (const auto& which : present)
    {
        board.matrix->setLoopParameters (which[0] ? p.chroma : nullptr, which[1] ? p.playing : nullptr,
                                         which[2] ? p.enabled : nullptr);
        EXPECT_EQ (board.matrix->isTimerRunning (), which[0] && which[1] && which[2]);
    }
}

// The matrix listens to the two switches but only polls the chroma list, so chroma has no listener
// even while the matrix lives. It does hold a reference to chroma, and a count of 1 afterwards
// means that only p still has one.
TEST (IntonixPitchMatrix, LeavesTheMappingAndParameterListsWhenDestroyed)
{
    Mapping mapping;
    MatrixLoopParameters p;
    MatrixEditLog log;
    mapping.addListener (&log);
    {
        IntonixPitchMatrix matrix (mapping, getMonoFontSecondary (12.0f));
        matrix.setLoopParameters (p.chroma, p.playing, p.enabled);
        EXPECT_TRUE (p.playing->hasListeners ());
        EXPECT_TRUE (p.enabled->hasListeners ());
        EXPECT_FALSE (p.chroma->hasListeners ());
    }
    EXPECT_FALSE (p.playing->hasListeners ());
    EXPECT_FALSE (p.enabled->hasListeners ());
    EXPECT_EQ (p.chroma->getReferenceCount (), 1);

    // A change after the matrix is gone reaches the remaining listener only.
    mapping.setEntry (1, 5, true, Mapping::edit, false);
    // Entry 1 still had its fresh target 1, hence "1>5".
    EXPECT_EQ (log.events.joinIntoString ("|"), "change 1 1>5 mode 0");
    mapping.removeListener (&log);
}

TEST (IntonixPitchMatrix, WorkerThreadChangesRepaintOnlyThroughTheMessageLoop)
{
    // Changes made on a worker post their repaints; a matrix deleted before the loop runs
    // them is never touched (the posted calls hold safe pointers).
    for (bool deleteFirst : { false, true })
    {
        Mapping mapping;
        auto matrix = std::make_unique<IntonixPitchMatrix> (mapping, getMonoFontSecondary (12.0f));
        matrix->setSize (260, 260);
        // Note k goes to target k + 5 wrapped at 12, so 0 goes to 5 and 7 goes to 0, which moves
        // every dot off the diagonal.
        std::thread worker ([&mapping] {
            for (int k = 0; k < 12; ++k)
                mapping.setEntry (k, (k + 5) % 12, true, Mapping::edit, false);
        });
        // Joining first means the mapping is never used by two threads at once, and that the
        // changes are complete before the loop runs.
        worker.join ();
        // The matrix is deleted at the one moment that matters here: after the worker's changes
        // and before the loop has run.
        if (deleteFirst)
            matrix.reset ();
        sonivo::test::pumpMessagesFor (30);
        if (matrix != nullptr)
        {
            for (int k = 0; k < 12; ++k)
                EXPECT_TRUE (matrix->getCell (k, (k + 5) % 12)->showsDot ()) << k;
        }
        // A further change on this thread checks that a deleted matrix has left the mapping's
        // list, and the pump lets anything it posts run too.
        mapping.setEntry (0, 0, true, Mapping::edit, false);
        sonivo::test::pumpMessagesFor (10);
    }
}
