#pragma once

#include "audiokit/intonix/IntonixMapping.h"
#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The note-to-note board of a loop's pitch correction: one column per step above the root
    (the entry), one row per target step, a dot in the cell of each enabled entry's target.
    Clicking a cell retargets its column's entry; clicking a column label re-enables its entry
    in place. While the loop plays with correction on, each dot is lit by the level that the
    chroma parameter holds for its pitch class, polled every 100 ms.

    It only reads and writes the mapping it is given; storing the mapping in the loop's
    parameters is the owner's work.

    Lifecycle: built with a mapping that outlives it (the owning view's member) and a font;
    setLoopParameters binds the three loop parameters once. The destructor leaves the
    mapping's listeners and both parameters' listener lists.
    Threads: the mapping may change on any thread; the resulting repaints are posted to the
    message thread and dropped when their component is gone. Everything else runs on the
    message thread. */
class IntonixPitchMatrix : public juce::Component,
                           public tvnControllableAudio::IntonixMapping::Listener,
                           public juce::Timer,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Mapping = tvnControllableAudio::IntonixMapping;

    static const juce::Colour lineColour;
    static const juce::Colour dotColour;
    static const juce::Colour litDotColour;
    static const juce::Colour labelColour;
    static const juce::Colour targetedLabelColour;

    /** One (note, target) cell; draws the dot when its note's entry is enabled and targets
        it. */
    class CellComponent : public juce::Component
    {
    public:
        CellComponent (IntonixPitchMatrix& owner, int note, int target);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        /** The dot's circle in local coordinates, fractional grid corner + (2, 2). */
        juce::Rectangle<float> getDotBounds () const;
        juce::Colour getDotColour () const;
        bool showsDot () const;
        float getLevel () const noexcept { return level; }

        const int note;
        const int target;
        juce::Point<float> subPixelOffset;
        float level = 0.0f;
        const juce::Component::SafePointer<juce::Component> self;

    private:
        IntonixPitchMatrix& matrix;
    };

    /** A note name: side 0 labels a column (entry), side 1 a row (target). */
    class KeyboardCellComponent : public juce::Component
    {
    public:
        KeyboardCellComponent (IntonixPitchMatrix& owner, int side, int index);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        juce::String getText () const;
        juce::Colour getTextColour () const;

        const int index;
        const int side;
        const juce::Component::SafePointer<juce::Component> self;

    private:
        IntonixPitchMatrix& matrix;
        juce::Font font;
    };

    IntonixPitchMatrix (Mapping& mapping, const juce::Font& font);
    ~IntonixPitchMatrix () override;

    void mappingChanged (Mapping::Entry newEntry, Mapping::Entry oldEntry, int mode) override;
    void timerCallback () override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Binds the loop's chroma, playing and correction-on parameters, listens to the latter
        two on the message thread, and applies their current state once. Null parameters
        count as stopped and off. */
    void setLoopParameters (tvnControllableAPI::Parameter::Ptr chroma,
                            tvnControllableAPI::Parameter::Ptr playing,
                            tvnControllableAPI::Parameter::Ptr enabled);

    /** The note-name offsets of the column labels (and of the level lookup) and of the row
        labels; the owner repaints afterwards. */
    void setRootPitch (int root) noexcept { rootPitch = root; }
    void setTransposedRoot (int root) noexcept { transposedRoot = root; }
    int getRootPitch () const noexcept { return rootPitch; }
    int getTransposedRoot () const noexcept { return transposedRoot; }

    void repaintCell (juce::Point<int> noteAndTarget);
    void repaintKeyboardCell (int side, int index);
    void setHoverCell (juce::Point<int> p);
    juce::Point<int> getHoverCell () const noexcept { return hoverCell; }

    CellComponent* getCell (int note, int target) const;
    KeyboardCellComponent* getLabel (int side, int index) const;
    Mapping& getMapping () const noexcept { return mapping; }
    const juce::Font& getFont () const noexcept { return font; }

    /** Repaints the component now on the message thread, else posts the repaint, which is
        dropped if the component was deleted meanwhile. */
    static void repaintComponent (juce::Component::SafePointer<juce::Component> component);

private:
    Mapping::Entry readEntry (int index) const;
    int readCount () const;
    bool isTargeted (int target) const;
    juce::Rectangle<float> cellArea () const;
    void drawCross (juce::Graphics& g, juce::Point<float> p, juce::Rectangle<float> area) const;
    void buildCrosses ();
    void repaintColumn (int note);
    void updateHighlighting ();

    Mapping& mapping;
    int size = 0;
    juce::Font font;
    int rootPitch = 0;
    int transposedRoot = 0;
    juce::Point<int> hoverCell { -1, -1 };
    juce::Grid grid;
    // The crosses at the cells' corners as one path, built on resize, and stroked once per
    // pixel scale: one edge table per paint instead of one per cross. Used only while no two
    // crosses reach into the same pixel, where one fill draws what separate strokes draw.
    juce::Path crosses;
    juce::Path crossOutlines;
    float crossOutlineScale = 0.0f;
    bool crossesApart = false;
    std::map<std::pair<int, int>, std::unique_ptr<CellComponent>> cells;
    std::map<std::pair<int, int>, std::unique_ptr<KeyboardCellComponent>> labels;
    tvnControllableAPI::Parameter::Ptr chromaParameter;
    tvnControllableAPI::Parameter::Ptr playingParameter;
    tvnControllableAPI::Parameter::Ptr enabledParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntonixPitchMatrix)
};
