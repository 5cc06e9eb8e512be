/*
 * Shows a note mapping as a board of child components on a 13 by 13 grid and lets the mouse edit
 * it. Cells and labels keep no copy of the mapping: a click writes an entry, mappingChanged marks
 * the affected components for repaint, and their paint methods read the entry again. A second path
 * brings in playback: parameterChanged starts or stops a timer, whose callback copies chroma
 * levels into the cells. The constructor creates the components and empty grid items that resized
 * then pairs up, and resized also prepares the crosses that paint draws.
 */
#include "ui/editor/IntonixPitchMatrix.h"

namespace
{
const juce::Colour matrixGrey (0xFFBFBBB0);
const juce::Colour matrixOrange (0xFFFF5C00);
constexpr int matrixTracks = 13;
constexpr int matrixEntries = 12;
// The crosses' arms reach 5 px each way; cells this wide keep neighbouring crosses' pixels apart.
constexpr float crossSide = 10.0f;
// At the minimum spacing of 12 px, two neighbouring crosses each reach 5 px towards the other,
// which leaves 2 px between their tips.
constexpr float crossesApartFrom = crossSide + 2.0f;

// Butt ends stop the line exactly at its end points, so a cross stays as long as its box; square
// ends would add half a pixel to each tip.
const juce::PathStrokeType crossStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

/** The square a cross at p spans, cut to the cells' area. */
juce::Rectangle<float> crossBox (juce::Point<float> p, juce::Rectangle<float> area)
{
    // Cutting the square shortens the arms at the border: at the top left corner of the area just
    // the right and lower arms remain. With an area of zero size the result is empty, which
    // callers test for.
    return juce::Rectangle<float> (crossSide, crossSide).withCentre (p).getIntersection (area);
}

// The arms run through p and not through the centre of the box, so a cross whose box was cut keeps
// its crossing point on the cell corner.
void addCross (juce::Path& path, juce::Point<float> p, juce::Rectangle<float> box)
{
    path.startNewSubPath (p.x, box.getY ());
    path.lineTo (p.x, box.getBottom ());
    path.startNewSubPath (box.getX (), p.y);
    path.lineTo (box.getRight (), p.y);
}
} // namespace

// These definitions must stay below matrixGrey and matrixOrange, because statics of one source
// file are initialised in the order they are written. The casts pick the 0 to 255 overload of
// withAlpha: 0x4C is 76 of 255, about 30 % opaque.
const juce::Colour IntonixPitchMatrix::lineColour = matrixGrey.withAlpha ((juce::uint8)0x4C);
const juce::Colour IntonixPitchMatrix::dotColour = matrixOrange.darker (0.4f).withAlpha ((juce::uint8)0xCC);
const juce::Colour IntonixPitchMatrix::litDotColour = matrixOrange;
const juce::Colour IntonixPitchMatrix::labelColour = matrixGrey.brighter (0.8f).withAlpha ((juce::uint8)0xCC);
const juce::Colour IntonixPitchMatrix::targetedLabelColour = matrixOrange;

//==============================================================================
IntonixPitchMatrix::CellComponent::CellComponent (IntonixPitchMatrix& owner, int n, int t)
    : note (n), target (t), self (this), matrix (owner)
{
}

void IntonixPitchMatrix::CellComponent::mouseEnter (const juce::MouseEvent&)
{
    matrix.setHoverCell ({ note, target });
}

void IntonixPitchMatrix::CellComponent::mouseExit (const juce::MouseEvent&)
{
    // { -1, -1 } stands for no cell. The lookups behind the repaints find nothing for it, so it
    // needs no special case.
    matrix.setHoverCell ({ -1, -1 });
}

// Opens an edit that mouseUp closes. JUCE sends the mouse-up to the component that got the
// mouse-down, even if the button is released elsewhere, so both notices carry the same note.
void IntonixPitchMatrix::CellComponent::mouseDown (const juce::MouseEvent&)
{
    // The old target has to be read before setEntry replaces it, or the cell losing its dot could
    // not be found. Repainting ahead of the change is fine, since repaint marks an area as dirty
    // and the painting happens after this handler returns.
    const auto oldTarget = matrix.readEntry (note).target;
    matrix.repaintCell ({ note, target });
    matrix.repaintCell ({ note, oldTarget });
    matrix.mapping.callListeners (&Mapping::Listener::mappingEditStarted, note);
    matrix.mapping.setEntry (note, target, true, Mapping::edit, false);
}

void IntonixPitchMatrix::CellComponent::mouseUp (const juce::MouseEvent&)
{
    matrix.mapping.callListeners (&Mapping::Listener::mappingEditEnded, note);
}

bool IntonixPitchMatrix::CellComponent::showsDot () const
{
    const auto entry = matrix.readEntry (note);
    return entry.enabled && entry.target == target;
}

juce::Rectangle<float> IntonixPitchMatrix::CellComponent::getDotBounds () const
{
    // The dot is a circle fitted to the shorter side with 2 px to spare at each end: a 40 x 30
    // cell gives a diameter of 26, placed at the left and not centred. Cells under 4 px give 0 and
    // not a negative size.
    const float d = (float)juce::jmax (juce::jmin (getWidth (), getHeight ()) - 4, 0);
    return juce::Rectangle<float> (2.0f, 2.0f, d, d) + subPixelOffset;
}

juce::Colour IntonixPitchMatrix::CellComponent::getDotColour () const
{
    // Level 0 gives dotColour and level 1 gives litDotColour; timerCallback keeps the level within
    // that range.
    return dotColour.interpolatedWith (litDotColour, level);
}

void IntonixPitchMatrix::CellComponent::paint (juce::Graphics& g)
{
    if (! showsDot ())
        return;
    g.setColour (getDotColour ());
    g.fillEllipse (getDotBounds ());
}

//==============================================================================
IntonixPitchMatrix::KeyboardCellComponent::KeyboardCellComponent (IntonixPitchMatrix& owner, int s, int i)
    : index (i), side (s), self (this), matrix (owner), font (owner.font)
{
}

void IntonixPitchMatrix::KeyboardCellComponent::mouseEnter (const juce::MouseEvent&)
{
    repaintComponent (self);
    // A column label hovers its whole column without a target row. Row labels just repaint
    // themselves and leave the hover cell alone.
    if (side == 0)
        matrix.setHoverCell ({ index, -1 });
}

void IntonixPitchMatrix::KeyboardCellComponent::mouseExit (const juce::MouseEvent&)
{
    repaintComponent (self);
    if (side == 0)
        matrix.setHoverCell ({ -1, -1 });
}

void IntonixPitchMatrix::KeyboardCellComponent::mouseUp (const juce::MouseEvent&)
{
    if (side != 0)
        return;
    // Re-enables a disabled entry where it already points, without moving it.
    const auto entry = matrix.readEntry (index);
    matrix.repaintCell ({ index, entry.target });
    // The whole edit happens within one mouse-up, so the started and ended notices must enclose
    // setEntry here, whereas a cell spreads them over press and release.
    matrix.mapping.callListeners (&Mapping::Listener::mappingEditStarted, index);
    matrix.mapping.setEntry (index, entry.target, true, Mapping::edit, false);
    matrix.mapping.callListeners (&Mapping::Listener::mappingEditEnded, index);
}

juce::String IntonixPitchMatrix::KeyboardCellComponent::getText () const
{
    const int offset = side == 0 ? matrix.rootPitch : matrix.transposedRoot;
    const int count = juce::jmax (1, matrix.readCount ());
    // The remainder is taken twice because % keeps the sign in C++: index 3 with offset -5 gives
    // -2, then 10. Index 11 with offset 3 gives 14, then 2. The count is at least 1, so the
    // division is defined.
    const int pitchClass = ((index + offset) % count + count) % count;
    return tvnControllableAudio::getIntonixNoteNames ()[pitchClass];
}

juce::Colour IntonixPitchMatrix::KeyboardCellComponent::getTextColour () const
{
    // A row label lights up while at least one enabled entry points at its row, which is why
    // mappingChanged repaints row labels as well as cells.
    return side == 1 && matrix.isTargeted (index) ? targetedLabelColour : labelColour;
}

void IntonixPitchMatrix::KeyboardCellComponent::paint (juce::Graphics& g)
{
    auto labelFont = font;
    // The text height follows the side that limits it, the height for column labels and the width
    // for row labels, less the 3 px inset at both ends.
    labelFont.setHeight ((float)juce::jmax (0, (side == 0 ? getHeight () : getWidth ()) - 6));
    g.setFont (labelFont);
    g.setColour (getTextColour ());
    g.drawText (getText (), juce::Rectangle<int> (3, 3, getWidth () - 6, getHeight () - 6),
                side == 0 ? juce::Justification::centred : juce::Justification::centredLeft, true);
}

//==============================================================================
IntonixPitchMatrix::IntonixPitchMatrix (Mapping& m, const juce::Font& f) : mapping (m), font (f)
{
    // The loops below and the later layout depend on size, so it is set first. The font is already
    // copied by then, and each label takes its own copy from the owner.
    size = readCount ();
    mapping.addListener (this);

    for (int i = 0; i < size; ++i)
    {
        labels[{ 0, i }] = std::make_unique<KeyboardCellComponent> (*this, 0, i);
        labels[{ 1, size - 1 - i }] = std::make_unique<KeyboardCellComponent> (*this, 1, size - 1 - i);
        for (int j = size - 1; j >= 0; --j)
            cells[{ i, j }] = std::make_unique<CellComponent> (*this, i, j);
    }
    // The maps own the components; the parent holds plain pointers. Cells are added after the
    // labels and so lie above them in the z-order.
    for (auto& label : labels)
        addAndMakeVisible (label.second.get ());
    for (auto& cell : cells)
        addAndMakeVisible (cell.second.get ());

    using Track = juce::Grid::TrackInfo;
    for (int i = 0; i < matrixTracks; ++i)
    {
        // All tracks carry the same fraction, so each takes one thirteenth of the side whatever
        // the number is.
        grid.templateColumns.add (Track (juce::Grid::Fr (matrixTracks)));
        grid.templateRows.add (Track (juce::Grid::Fr (matrixTracks)));
    }
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    // Creates 169 placeholder items. With row flow, item r * 13 + c lands in row r and column c,
    // and resized relies on that index.
    for (int i = 0; i < matrixTracks * matrixTracks; ++i)
        grid.items.add (juce::GridItem ());
}

// Leaves the listener lists before taking apart the cells and labels that the callbacks look up.
// The grid items go before the components because they refer to them by plain pointer.
IntonixPitchMatrix::~IntonixPitchMatrix ()
{
    mapping.removeListener (this);
    for (auto* p : { playingParameter.get (), enabledParameter.get () })
        if (p != nullptr)
            p->removeListener (this, false);
    chromaParameter = nullptr;
    playingParameter = nullptr;
    enabledParameter = nullptr;
    grid.items.clear ();
    labels.clear ();
    cells.clear ();
    stopTimer ();
}

IntonixPitchMatrix::Mapping::Entry IntonixPitchMatrix::readEntry (int index) const
{
    return mapping.getEntry (index);
}

int IntonixPitchMatrix::readCount () const
{
    // The mapping always holds one entry per pitch class.
    return matrixEntries;
}

// Scans all entries because several may share a target: if entries 4 and 5 both point at 5 and one
// moves away, row 5 stays lit.
bool IntonixPitchMatrix::isTargeted (int target) const
{
    for (int k = 0; k < readCount (); ++k)
    {
        const auto entry = readEntry (k);
        if (entry.enabled && entry.target == target)
            return true;
    }
    return false;
}

// Returns null for a pair outside the board, such as a hover position of -1, and callers count on
// that. The maps are filled in the constructor and emptied in the destructor; since mappingChanged
// may search them from another thread, changing them in between would need a lock.
IntonixPitchMatrix::CellComponent* IntonixPitchMatrix::getCell (int note, int target) const
{
    const auto it = cells.find ({ note, target });
    return it != cells.end () ? it->second.get () : nullptr;
}

IntonixPitchMatrix::KeyboardCellComponent* IntonixPitchMatrix::getLabel (int side, int index) const
{
    const auto it = labels.find ({ side, index });
    return it != labels.end () ? it->second.get () : nullptr;
}

void IntonixPitchMatrix::repaintComponent (juce::Component::SafePointer<juce::Component> component)
{
    // Asking without creating keeps a mere repaint request from bringing a message manager into
    // being.
    if (juce::MessageManager::getInstanceWithoutCreating () != nullptr
        && juce::MessageManager::getInstanceWithoutCreating ()->isThisTheMessageThread ())
    {
        if (component != nullptr)
            component->repaint ();
        return;
    }
    // The pointer is tested again when the posted call runs. Components are deleted on the message
    // thread too, so none can vanish between the test and the repaint.
    juce::MessageManager::callAsync ([component] {
        if (component != nullptr)
            component->repaint ();
    });
}

void IntonixPitchMatrix::repaintCell (juce::Point<int> noteAndTarget)
{
    if (auto* cell = getCell (noteAndTarget.x, noteAndTarget.y))
        repaintComponent (cell->self);
}

void IntonixPitchMatrix::repaintKeyboardCell (int side, int index)
{
    if (auto* label = getLabel (side, index))
        repaintComponent (label->self);
}

void IntonixPitchMatrix::repaintColumn (int note)
{
    for (int t = 0; t < size; ++t)
        repaintCell ({ note, t });
    repaintKeyboardCell (0, note);
}

void IntonixPitchMatrix::setHoverCell (juce::Point<int> p)
{
    const auto previous = hoverCell;
    hoverCell = p;
    // Within one column just the two cells differ. Otherwise both columns are repainted with their
    // labels: going from { 4, 7 } to { -1, -1 } finds nothing for column -1 and repaints the 12
    // cells and the label of column 4.
    if (p.x == previous.x)
    {
        repaintCell (p);
        repaintCell (previous);
        return;
    }
    repaintColumn (p.x);
    repaintColumn (previous.x);
}

void IntonixPitchMatrix::mappingChanged (Mapping::Entry newEntry, Mapping::Entry oldEntry, int)
{
    // The entry stays in its column, so the new note serves for both cells. If entry 4 moves from
    // target 4 to 5, cell (4, 4) loses its dot, (4, 5) gains one, and row labels 4 and 5 may
    // change colour.
    repaintCell ({ newEntry.note, oldEntry.target });
    repaintCell ({ newEntry.note, newEntry.target });
    repaintKeyboardCell (0, newEntry.note);
    repaintKeyboardCell (1, oldEntry.target);
    repaintKeyboardCell (1, newEntry.target);
}

void IntonixPitchMatrix::setLoopParameters (tvnControllableAPI::Parameter::Ptr chroma,
                                            tvnControllableAPI::Parameter::Ptr playing,
                                            tvnControllableAPI::Parameter::Ptr enabled)
{
    // Leaves the previously bound parameters first, so that binding again does not keep this
    // object in their lists. Chroma gets no listener, because the timer polls it.
    for (auto* p : { playingParameter.get (), enabledParameter.get () })
        if (p != nullptr)
            p->removeListener (this, false);
    chromaParameter = chroma;
    playingParameter = playing;
    enabledParameter = enabled;
    for (auto* p : { playingParameter.get (), enabledParameter.get () })
        if (p != nullptr)
            p->addListener (this, false);
    updateHighlighting ();
}

void IntonixPitchMatrix::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    // The null test matters: an unbound member is null as well and would otherwise compare equal
    // to a null argument.
    if (parameter != nullptr && (parameter == playingParameter || parameter == enabledParameter))
        updateHighlighting ();
}

void IntonixPitchMatrix::updateHighlighting ()
{
    const bool playing = playingParameter != nullptr && playingParameter->getValue ()->getAsBool ();
    const bool enabled = enabledParameter != nullptr && enabledParameter->getValue ()->getAsBool ();
    if (playing && enabled && chromaParameter != nullptr)
    {
        startTimer (100);
        return;
    }
    // Resets every cell, including those without a dot, because timerCallback leaves the last
    // level on a cell whose dot has moved away.
    for (auto& cell : cells)
    {
        cell.second->level = 0.0f;
        repaintComponent (cell.second->self);
    }
    stopTimer ();
}

void IntonixPitchMatrix::timerCallback ()
{
    if (chromaParameter == nullptr)
        return;
    for (int k = 0; k < readCount (); ++k)
    {
        const auto entry = readEntry (k);
        if (! entry.enabled)
            continue;
        auto* cell = getCell (entry.note, entry.target);
        if (cell == nullptr)
            continue;
        // Entries count steps above the root while the chroma list is indexed by pitch class:
        // entry 5 with root 9 reads item 14 % 12 = 2. The level is that of the incoming note,
        // though it is shown at the target.
        const int pc = ((k + rootPitch) % 12 + 12) % 12;
        // Stays 0 if the parameter has no list, the list is too short or the item is null, so the
        // dot falls back to its unlit colour.
        double level = 0.0;
        if (auto* list = chromaParameter->getValueList ())
            if (pc < list->size ())
                if (auto item = list->getItem (pc))
                    level = item->getAsDouble ();
        cell->level = (float)juce::jlimit (0.0, 1.0, level);
        repaintComponent (cell->self);
    }
}

juce::Rectangle<float> IntonixPitchMatrix::cellArea () const
{
    // One track is set aside for the labels at the top and one at the right. A 260 x 260 board has
    // 20 px tracks, so the cells cover 240 x 240 starting at (0, 20).
    const float w = (float)getWidth () / (float)matrixTracks;
    const float h = (float)getHeight () / (float)matrixTracks;
    return { 0.0f, h, w * (float)(matrixTracks - 1), h * (float)(matrixTracks - 1) };
}

void IntonixPitchMatrix::resized ()
{
    for (int r = 0; r < matrixTracks; ++r)
        for (int c = 0; c < matrixTracks; ++c)
        {
            // Row 0 holds the column labels and column 12 the row labels, with the top right
            // corner left empty. Targets rise upwards: r = 1 shows target 11 and r = 12 shows
            // target 0.
            auto& item = grid.items.getReference (r * matrixTracks + c);
            if (r == 0 && c < size)
                item.associatedComponent = getLabel (0, c);
            else if (r > 0 && c < size)
                item.associatedComponent = getCell (c, size - r);
            else if (r > 0 && c == size)
                item.associatedComponent = getLabel (1, size - r);
            else
                item.associatedComponent = nullptr;
        }
    grid.performLayout (getLocalBounds ());
    buildCrosses ();

    for (int r = 1; r < matrixTracks; ++r)
        for (int c = 0; c < size; ++c)
        {
            const auto& item = grid.items.getReference (r * matrixTracks + c);
            if (auto* cell = getCell (c, size - r))
            {
                // Components sit on whole pixels, but the grid may compute fractions. A corner at
                // 19.23 with its component at 19 gives an offset of 0.23, which getDotBounds adds
                // back. This must follow performLayout, which sets both positions.
                cell->subPixelOffset = item.currentBounds.getTopLeft () - cell->getPosition ().toFloat ();
                cell->repaint ();
            }
        }
}

void IntonixPitchMatrix::drawCross (juce::Graphics& g, juce::Point<float> p, juce::Rectangle<float> area) const
{
    const auto box = crossBox (p, area);
    // Skips crosses outside the region being repainted, so a single changed dot does not stroke
    // all of them.
    if (box.isEmpty () || ! g.clipRegionIntersects (box.getSmallestIntegerContainer ()))
        return;
    juce::Path cross;
    // Both arms go into one path, so the translucent colour is applied once where they meet.
    addCross (cross, p, box);
    g.strokePath (cross, crossStroke);
}

void IntonixPitchMatrix::buildCrosses ()
{
    crosses.clear ();
    // Zero matches no real pixel scale, so the next paint strokes the new path again.
    crossOutlineScale = 0.0f;
    const auto area = cellArea ();
    const float w = area.getWidth () / (float)(matrixTracks - 1);
    const float h = area.getHeight () / (float)(matrixTracks - 1);
    // Both directions must be wide enough, which takes a board of at least 13 * 12 = 156 px each
    // way. At 150 px the tracks are about 11.5 px and paint draws the crosses singly.
    crossesApart = w >= crossesApartFrom && h >= crossesApartFrom;
    for (int r = 0; r < matrixTracks; ++r)
        for (int c = 0; c < matrixTracks; ++c)
        {
            const juce::Point<float> p (area.getX () + w * (float)c, area.getY () + h * (float)r);
            const auto box = crossBox (p, area);
            if (! box.isEmpty ())
                addCross (crosses, p, box);
        }
}

void IntonixPitchMatrix::paint (juce::Graphics& g)
{
    g.setColour (lineColour);
    juce::Path outline;
    outline.addRectangle (getLocalBounds ().toFloat ());
    // The stroke is centred on the bounds, so its outer half is clipped and half a pixel shows
    // inside.
    g.strokePath (outline, crossStroke);

    // The 13 x 13 corner points of the 12 x 12 cells.
    if (crossesApart)
    {
        const float scale = g.getInternalContext ().getPhysicalPixelScaleFactor ();
        // The outline is kept until the scale changes, for example when the window moves to a
        // display with another pixel density.
        if (scale != crossOutlineScale)
        {
            crossStroke.createStrokedPath (crossOutlines, crosses, {}, scale);
            crossOutlineScale = scale;
        }
        g.fillPath (crossOutlines);
        return;
    }
    // Crosses close enough to share pixels blend where they meet, so each is drawn on its own.
    const auto area = cellArea ();
    // Must place the corners exactly as buildCrosses does, or the crosses would jump when a resize
    // switches between the two ways of drawing.
    const float w = area.getWidth () / (float)(matrixTracks - 1);
    const float h = area.getHeight () / (float)(matrixTracks - 1);
    for (int r = 0; r < matrixTracks; ++r)
        for (int c = 0; c < matrixTracks; ++c)
            drawCross (g, { area.getX () + w * (float)c, area.getY () + h * (float)r }, area);
}
