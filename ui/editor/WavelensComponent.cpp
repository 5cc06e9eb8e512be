/*
 * Shows the edited loop's waveform as a ring and turns mouse gestures on it into changes of the
 * loop's begin and length. Once bind has found the engine and its parameters, notifications redraw
 * a cached image, which paint merely copies. Edits go through writeWithSelection, which writes the
 * edited loop first and then the same parameter of every other selected loop. The snap mode
 * travels both ways between the loop and the selector's own parameter, with a flag that keeps a
 * copy from echoing back.
 */
#include "ui/editor/WavelensComponent.h"

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "engine/core/SnapModeValueConverter.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/LookingGlassLayer.h"
#include "ui/editor/LoopRange.h"
#include "ui/editor/LoopRangeMarker.h"
#include "ui/editor/ParameterChoices.h"
#include "ui/editor/RingAngles.h"
#include "ui/editor/SnapMarks.h"
#include "ui/editor/TriggerSwitchButton.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SonivoPalette.h"
#include "ui/player/WavelensCursor.h"

#include <cmath>

namespace
{
// Drops the fraction, so 4.9 pixels count as 4. Comparisons with the result work in whole pixels,
// and two handles at slightly different distances can tie.
int truncatedDistance (juce::Point<float> a, juce::Point<float> b)
{
    return (int)a.getDistanceFrom (b);
}
} // namespace

WavelensComponent::WavelensComponent ()
{
    // -1 means that no press is in progress: mouseDown replaces it with a fraction, mouseUp
    // restores it, and drags are ignored while it stands.
    lastDragFraction = -1.0;

    // The children are plain pointers that the destructor deletes. Later ones lie above earlier
    // ones, so the begin marker covers the end marker and the switch lies over both.
    loopRange = new LoopRange ();
    addAndMakeVisible (loopRange);
    endMarker = new LoopRangeMarker (false, this);
    addAndMakeVisible (endMarker);
    beginMarker = new LoopRangeMarker (true, this);
    addAndMakeVisible (beginMarker);
    snapMarks = new SnapMarks ();
    addAndMakeVisible (snapMarks);
    cursor = new WavelensCursor (-1);
    addAndMakeVisible (cursor);
    triggerSwitchButton = new TriggerSwitchButton ();
    addAndMakeVisible (triggerSwitchButton);
    triggerSwitchButton->setTooltip (SonivoTooltips::tooltipTriggerSwitch);
    lookingGlassLayer = new LookingGlassLayer ();
    addChildComponent (lookingGlassLayer);
    buildEditorsAndTabs ();

    setOpaque (false);
    // Direct: the snap selector writes it on the message thread and expects the loop to follow.
    activeSnapMode.def->addListener (this, true);
    // Must come after all children exist, because the layout uses them without null checks.
    resized ();
}

WavelensComponent::~WavelensComponent ()
{
    // Every list this component joined, its own "activeSnapMode" included.
    activeSnapMode.def->removeListener (this, true);
    // Each parameter was entered here once, when it was listened to, so one removal apiece is
    // enough.
    for (auto* p : listenedTo)
        p->removeListener (this, false);

    // Runs backwards because a deleted component takes itself out of its parent, which would shift
    // the indices of those still to come.
    for (int i = getNumChildComponents (); --i >= 0;)
        delete getChildComponent (i);
}

void WavelensComponent::installInto (WavelensScreen& screen)
{
    auto editor = std::make_unique<WavelensComponent> ();
    auto* raw = editor.get ();
    // The screen takes ownership while both callbacks keep the raw pointer, so they may be called
    // only as long as the screen holds this editor.
    screen.setEditor (std::move (editor),
                      [raw] (tvnControllableToolbox::ControllableComponentConnector& connector,
                             SonivoPlayerInstance& instance) { raw->bind (connector, instance); },
                      [raw] { raw->resetAllParameters (); });
}

void WavelensComponent::bind (tvnControllableToolbox::ControllableComponentConnector& connector,
                              SonivoPlayerInstance& instance)
{
    // Binding happens once. A call without an engine leaves everything untouched, so a later call
    // can still succeed.
    if (engine != nullptr || instance.engine == nullptr)
        return;
    engine = instance.engine.get ();
    auto* root = engine->getControllable ();
    // Skips parameters that were not found and those already joined, and records the rest for the
    // destructor.
    auto listen = [this] (Parameter* p) {
        if (p != nullptr && !listenedTo.contains (p))
        {
            p->addListener (this, false);
            listenedTo.add (p);
        }
    };

    editLoopIndexParameter = root->findParameter ("editLoopIndex");
    listen (editLoopIndexParameter.get ());

    loopSnapTimes = root->findParameter ("editLoop.loopSnapTimes");
    loopSnapMode = root->findParameter ("editLoop.loopSnapMode");
    nextBeginLoop = root->findParameter ("editLoop.nextBeginLoop");
    nextEndLoop = root->findParameter ("editLoop.nextEndLoop");
    nextLoopLength = root->findParameter ("editLoop.nextLoopLength");
    beginLoopFraction = root->findParameter ("editLoop.beginLoopFraction");
    endLoopFraction = root->findParameter ("editLoop.endLoopFraction");
    reverseSlices = root->findParameter ("editLoop.reverse.slices");
    globalReverse = root->findParameter ("editLoop.globalReverse");
    reverseSnapTimes = root->findParameter ("editLoop.reverse.snapTimes");
    adjusting = root->findParameter ("editLoop.adjusting");
    rendering = root->findParameter ("editLoop.rendering");
    // Only these and the loop index notify this component. The begin, end and length parameters
    // are kept for reading and writing, so a change to them alone does not rebuild the image here.
    for (auto* p : {loopSnapTimes.get (), loopSnapMode.get (), globalReverse.get (),
                    reverseSnapTimes.get (), adjusting.get (), rendering.get ()})
        listen (p);

    cursor->attachToLoop (&connector, &instance);
    loopRange->attachToLoop (&connector, &instance);
    beginMarker->attachToLoop (&connector, &instance);
    endMarker->attachToLoop (&connector, &instance);
    // The marks leave this list in their own destructor, which is why the registration is not
    // recorded in listenedTo.
    snapMarks->snapTimes = loopSnapTimes;
    if (loopSnapTimes != nullptr)
        loopSnapTimes->addListener (snapMarks, false);
    triggerSwitchButton->attachToLoop (&connector, &instance);
    attachEditors (connector, instance);

    copySnapModeFromLoop ();

    // Found only if this component already sits inside the main component. Otherwise the selection
    // is not set here, and because binding is not repeated, edits would reach the edited loop
    // alone.
    if (auto* main = findParentComponentOfClass<SonivoMainComponent> ())
        if (main->keyAssignmentArea != nullptr)
        {
            loopSelection = main->keyAssignmentArea->loopsView;
            bindSnapSelector (connector, *main->keyAssignmentArea);
        }

    // This index tells forEachMultiSelectionParameter which selected loop to skip, as that one has
    // already been written.
    if (editLoopIndexParameter != nullptr)
        editLoopIndexValue.attach (editLoopIndexParameter->getValue ());

    // The call made through the constructor's layout returned early for lack of an engine, so this
    // is the first real drawing.
    renderWaveformImage ();
}

void WavelensComponent::copySnapModeFromLoop ()
{
    takeSnapModeFrom (loopSnapMode.get ());
    // The texts are "1/n" and "Off"; the converter reads them back as the grid's integer.
    activeSnapMode.def->setConverter (new SnapModeValueConverter ());
}

void WavelensComponent::takeSnapModeFrom (Parameter* source)
{
    // Without a source, or without entries to offer, the selector keeps the mode and choices it
    // had.
    if (source == nullptr)
        return;
    // The selector offers the source's entries as its choices first, so that the value finds
    // its entry among them.
    auto* entries = offeredEntries (*source);
    if (entries == nullptr)
        return;
    // The copy notifies this component too; while it runs, "activeSnapMode" still holds the
    // previous loop's mode, which must not be written back into the source.
    const juce::ScopedValueSetter<bool> copying (copyingSnapMode, true);
    activeSnapMode.def->getChoices ()->assignFrom (*entries);
    activeSnapMode.def->getValue ()->assign (*source->getValue ());
}

void WavelensComponent::bindSnapSelector (
    tvnControllableToolbox::ControllableComponentConnector& connector, KeyAssignmentArea& area)
{
    // The area's stored parameter doubles as the mark that its box is connected, which prevents a
    // second connection.
    if (area.snapCombo == nullptr || area.activeSnapModeParameter != nullptr)
        return;
    // Choosing an entry writes its text into "activeSnapMode"; its choices and value fill the
    // box whenever they change. The area leaves the list when it is destroyed.
    connector.connectComponent (activeSnapMode.def, area.snapCombo, -1);
    area.activeSnapModeParameter = activeSnapMode.def;
    activeSnapMode.def->addListener (&area, false);
}

//==============================================================================
juce::Rectangle<int> WavelensComponent::lensBounds () const
{
    // The markers, cursor, loop range, snap marks and looking glass all get the same square, so
    // one marker's bounds can stand for the lens.
    return beginMarker->getBounds ();
}

void WavelensComponent::resized ()
{
    const int w = getWidth (), h = getHeight ();
    const float m = (float)juce::jmin (w, h);
    const float cx = (float)(w / 2), cy = (float)(h / 2);
    // Takes half the side of a square around the centre. In a component of 600 by 500 the lens has
    // a half side of 210 and lies at (90, 40) with a side of 420, while the tabs get a side of
    // 480.
    auto square = [&] (float half) {
        return juce::Rectangle<float> (cx - half, cy - half, 2.0f * half, 2.0f * half).toNearestInt ();
    };

    const auto lens = square (0.42f * m);
    for (juce::Component* child : {(juce::Component*)cursor, (juce::Component*)loopRange,
                                   (juce::Component*)snapMarks, (juce::Component*)beginMarker,
                                   (juce::Component*)endMarker, (juce::Component*)lookingGlassLayer})
        child->setBounds (lens);
    layOutEditors (lens);
    const auto tabSquare = square (0.48f * m);
    for (auto* tab : tabs)
        tab->setBounds (tabSquare);
    triggerSwitchButton->setBounds (square (0.021f * m));

    // The image has the component's size, so a new size needs a new image.
    renderWaveformImage ();
}

bool WavelensComponent::hitTest (int x, int y)
{
    const float m = (float)juce::jmin (getWidth (), getHeight ());
    const juce::Point<float> centre ((float)(getWidth () / 2), (float)(getHeight () / 2));
    // With a shorter side of 500, points less than 245 pixels from the centre belong to the lens;
    // the corners beyond pass clicks on to what lies behind.
    return 0.49f * m > (float)truncatedDistance (centre, {(float)x, (float)y});
}

void WavelensComponent::paint (juce::Graphics& g)
{
    if (!waveformImage.isValid ())
        return;
    // Only the region to be redrawn is copied, grown by four pixels and kept inside the component.
    // Source and target rectangles are the same, so nothing is scaled.
    const auto area = g.getClipBounds ().expanded (4).getIntersection (getLocalBounds ());
    if (area == waveformImage.getBounds ())
        g.drawImageAt (waveformImage, 0, 0);
    else if (!area.isEmpty ())
        g.drawImage (waveformImage, area.getX (), area.getY (), area.getWidth (), area.getHeight (),
                     area.getX (), area.getY (), area.getWidth (), area.getHeight ());
}

void WavelensComponent::renderWaveformImage ()
{
    const int w = getWidth (), h = getHeight ();
    if (w <= 0 || h <= 0 || engine == nullptr)
        return;
    // Starts cleared each time, so a loop without a sample shows an empty ring and not the
    // previous waveform.
    waveformImage = juce::Image (juce::Image::ARGB, w, h, true);

    auto* loop = engine->getLoop (engine->getDispatcher ()->getEditLoopIndex ());
    // Held while the path is built: a new sample may replace it meanwhile.
    auto sample = loop != nullptr ? loop->getSampleSource ().getCurrentSample () : nullptr;
    if (sample != nullptr)
    {
        // One flat array of min and max in turn, the forward half first and the reversed half
        // after it: two halves of pairs with two floats each, hence the factor 4.
        juce::Array<float> overview;
        overview.ensureStorageAllocated (4 * waveformOverviewPairs);
        for (auto* half : {&sample->forwardOverview, &sample->reversedOverview})
            for (const auto& pair : *half)
            {
                overview.add (pair.min);
                overview.add (pair.max);
            }
        const bool reversed = globalReverse != nullptr && globalReverse->getValue ()->getAsBool ();
        const float m = (float)juce::jmin (w, h);
        juce::Path ring;
        // Both outlines go into the same path, which the winding rule below relies on to leave the
        // middle open.
        for (const bool outer : {false, true})
            createCircularWaveformPath (outer, ring, overview, reverseSnapTimes.get (),
                                        reverseSlices.get (), reversed, (float)w / 2.0f,
                                        (float)h / 2.0f, 0.4f * m);
        // Even-odd: only the band between the inner and the outer outline is filled.
        ring.setUsingNonZeroWinding (false);
        juce::Graphics g (waveformImage);
        g.setColour (SonivoPalette::accentColour);
        g.fillPath (ring);
    }
    repaint ();
}

// Serves the loop's parameters and the selector's own one alike. A change of loop moves the mode
// from the loop to the selector; a choice in the selector moves it the other way and on through
// spreadSnapMode.
void WavelensComponent::parameterChanged (const ParameterPtr& parameter)
{
    if (engine == nullptr)
        return;

    Parameter* source = snapModeSource ();

    if (parameter == editLoopIndexParameter)
        takeSnapModeFrom (source);
    if (parameter.get () == activeSnapMode.def && source != nullptr && !copyingSnapMode)
    {
        const auto text = activeSnapMode.def->getValue ()->toString ();
        // Writing only a differing text ends the round trip once both sides agree, and an empty
        // text never reaches the loop.
        if (text.isNotEmpty () && text != source->getValue ()->toString ())
        {
            source->getValue ()->setFromString (text);
            spreadSnapMode (source);
        }
    }
    renderWaveformImage ();
}

//==============================================================================
double WavelensComponent::snapFraction (float raw, const juce::Array<double>& snapTimes)
{
    // Lies so far below the ring that a position before the first snap time goes to that first
    // time. The times must be in ascending order, since the search stops at the first one above
    // the position.
    double previous = -100.0;
    double result = raw;
    for (const double t : snapTimes)
    {
        if (t > (double)raw)
        {
            // With times 0, 0.25 and 0.5, a raw 0.3 is nearer to 0.25 and takes it. At 0.375 the
            // distances are equal and the earlier time wins. Past the last time, or with an empty
            // list, the raw value stays.
            result = std::abs (t - raw) < std::abs (previous - raw) ? t : previous;
            break;
        }
        previous = t;
    }
    // The end of the ring is the same point as its start, so 1.0 is reported as 0.
    return result == 1.0 ? 0.0 : result;
}

double WavelensComponent::positionToFraction (juce::Point<float> p) const
{
    const float sw = (float)beginMarker->getWidth (), sh = (float)beginMarker->getHeight ();
    // The swapped arguments measure clockwise from twelve o'clock. In a square of side 420 the
    // point (420, 210) gives 0.25, and (0, 210) gives -0.25, which the next step turns into 0.75.
    float a = std::atan2 (p.x - sw / 2.0f, sh / 2.0f - p.y) / RingAngles::fullTurn;
    if (a < 0.0f)
        a += 1.0f;

    juce::Array<double> times;
    if (loopSnapTimes != nullptr)
        if (auto* list = loopSnapTimes->getValueList ())
            for (int i = 0; i < list->size (); ++i)
                if (auto value = list->getItem (i))
                    times.add (value->getAsDouble ());
    return snapFraction (a, times);
}

float WavelensComponent::distanceFromLensCentre (const juce::MouseEvent& e) const
{
    // The event may come from a child component, so its position is first converted into this
    // component's coordinates.
    return (float)truncatedDistance (getLocalPoint (e.eventComponent, e.position),
                                     lensBounds ().toFloat ().getCentre ());
}

void WavelensComponent::mouseDown (const juce::MouseEvent& e)
{
    // Before binding there is nothing to edit.
    if (engine == nullptr || nextBeginLoop == nullptr)
        return;
    // A further press during a running gesture keeps the first starting point.
    if (lastDragFraction == -1.0)
        lastDragFraction = positionToFraction (e.getEventRelativeTo (beginMarker).position);
}

void WavelensComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (engine == nullptr || nextBeginLoop == nullptr || lastDragFraction == -1.0)
        return;
    const float r = (float)lensBounds ().getWidth () / 2.0f;
    // Outside the lens a drag writes nothing but stays open, and it goes on when the pointer
    // returns.
    if (distanceFromLensCentre (e) < r)
        handleRangeDrag (e, false);
}

void WavelensComponent::mouseUp (const juce::MouseEvent& e)
{
    if (engine == nullptr || nextBeginLoop == nullptr || lastDragFraction == -1.0)
        return;
    const float r = (float)lensBounds ().getWidth () / 2.0f;
    const float d = distanceFromLensCentre (e);
    // A release in the outer tenth of the radius counts as a click: with a radius of 210, from 189
    // to just under 210. After a handle drag the same call writes the final position once more.
    if (!draggingRange && d >= 0.9f * r && d < r)
        handleRangeDrag (e, true);

    auto endGesture = [] (Parameter* p) {
        if (p != nullptr)
            if (auto* handle = p->getAutomationHandle ())
                handle->endChangeGesture ();
    };
    // Closes just the gestures that handleRangeDrag opened: begin and length for the begin handle,
    // length alone for the end handle, and begin alone for a range drag, which is handled further
    // down.
    if (dragTarget == nextBeginLoop.get ())
        endGesture (nextBeginLoop.get ());
    if (dragTarget != nullptr)
        endGesture (nextLoopLength.get ());
    dragTarget = nullptr;
    lastDragFraction = -1.0;
    if (draggingRange)
    {
        endGesture (nextBeginLoop.get ());
        draggingRange = false;
        beginMarker->repaint ();
        endMarker->repaint ();
    }
}

// The first call of a gesture chooses between moving the whole range and moving one handle, and
// the choice holds until mouseUp clears it. Later calls only write new values.
void WavelensComponent::handleRangeDrag (const juce::MouseEvent& e, bool click)
{
    auto beginGesture = [] (Parameter* p) {
        if (p != nullptr)
            if (auto* handle = p->getAutomationHandle ())
                handle->beginChangeGesture ();
    };
    if (dragTarget == nullptr && !draggingRange)
    {
        const auto at = e.getEventRelativeTo (this).position;
        const auto lensOrigin = lensBounds ().getPosition ().toFloat ();
        // The handle centres are relative to the marker, so the lens origin is added before they
        // are compared with the pointer.
        const int db = truncatedDistance (at, beginMarker->getHandleCentre () + lensOrigin);
        const int de = truncatedDistance (at, endMarker->getHandleCentre () + lensOrigin);
        // The catch radius follows the width: 20 pixels for a width of 960.
        const float t = (float)getWidth () / 48.0f;
        // A click never starts a range drag; it moves the nearer handle, however far away that is.
        if (!click && !(t > (float)db) && !(t > (float)de))
        {
            draggingRange = true;
            beginGesture (nextBeginLoop.get ());
        }
        else
        {
            // Equal distances take the end handle.
            dragTarget = de > db ? nextBeginLoop.get () : nextEndLoop.get ();
            if (dragTarget == nextBeginLoop.get ())
                beginGesture (nextBeginLoop.get ());
            beginGesture (nextLoopLength.get ());
        }
    }

    const double f = positionToFraction (e.getEventRelativeTo (beginMarker).position);
    if (draggingRange)
    {
        // Shifts the begin by the step since the last event and leaves the length alone, so the
        // end moves along. Crossing twelve o'clock from 0.95 to 0.05 gives a step of -0.9; a begin
        // of 0.5 becomes -0.4 and wraps to 0.6, the same as a step of 0.1.
        float b = (float)(nextBeginLoop->getValue ()->getAsDouble () + (f - lastDragFraction));
        if (b >= 1.0f)
            b -= 1.0f;
        if (b < 0.0f)
            b += 1.0f;
        setLoopParameterValue (nextBeginLoop.get (), (double)b);
    }
    else if (dragTarget != nullptr
             && (click || dragTarget->getValue ()->getAsDouble () != f))
    {
        const bool begin = dragTarget == nextBeginLoop.get ();
        // The view sets begin and length; the engine derives the end from them.
        double length = begin ? nextEndLoop->getValue ()->getAsDouble () - f
                              : f - nextBeginLoop->getValue ()->getAsDouble ();
        // Brings the length above 0 and up to 1. A begin moved to 0.75 with the end at 0.25 gives
        // -0.5 and so 0.5; begin and end on the same point give 0, which becomes the full turn.
        if (length > 1.0)
            length -= 1.0;
        else if (length <= 0.0)
            length += 1.0;
        // The length was worked out from the old begin and end above, before either write could
        // change them.
        setLoopParameterValue (nextLoopLength.get (), length);
        if (begin)
            setLoopParameterValue (nextBeginLoop.get (), f);
    }
    // The next range step is measured from here, not from the press.
    lastDragFraction = f;
}

//==============================================================================
void WavelensComponent::forEachMultiSelectionParameter (
    Parameter* parameter, const std::function<void (Parameter*)>& callback)
{
    // Calls back for the other selected loops only, never for the edited one, and does nothing
    // without a selection.
    if (parameter == nullptr || engine == nullptr || loopSelection == nullptr)
        return;
    const auto& selection = loopSelection->getSelection ();
    if (selection.isEmpty ())
        return;
    // The prefix has nine characters: "editLoop.nextBeginLoop" becomes "nextBeginLoop", and for
    // loop 3 the look-up asks for "loop3.nextBeginLoop".
    auto name = parameter->getName ();
    if (name.startsWith ("editLoop."))
        name = name.substring (9);

    const int edited = editLoopIndexValue.get ();
    auto* root = engine->getControllable ();
    // All targets first, then the writes: a write may change what a later look-up meets.
    juce::ReferenceCountedArray<Parameter> targets;
    // A selected loop that lacks the parameter is passed over.
    for (const int loop : selection)
        if (loop != edited)
            if (auto* target = root->findParameter ("loop" + juce::String (loop) + "." + name))
                targets.add (target);
    for (auto* target : targets)
        callback (target);
}

void WavelensComponent::writeWithSelection (Parameter* parameter,
                                            const std::function<void (Parameter*)>& write)
{
    if (parameter == nullptr)
        return;
    // The edited loop is written even when nothing is selected, and before the others.
    write (parameter);
    forEachMultiSelectionParameter (parameter, write);
}

void WavelensComponent::setLoopParameterValue (Parameter* parameter, const double& value)
{
    // A parameter with an automation handle is written through it so that the host learns of the
    // change; the others are set directly.
    writeWithSelection (parameter, [value] (Parameter* p) {
        if (auto* handle = p->getAutomationHandle ())
            handle->setValueNotifyingHost (value);
        else
            p->getValue ()->setAsDouble (value);
    });
}

void WavelensComponent::setLoopParameterValue (Parameter* parameter, const bool& value)
{
    writeWithSelection (parameter, [value] (Parameter* p) {
        if (auto* handle = p->getAutomationHandle ())
            handle->setBoolValueNotifyingHost (value);
        else
            p->getValue ()->setAsBool (value);
    });
}

void WavelensComponent::setLoopParameterChoiceIndex (Parameter* parameter, int index)
{
    // The loops share the index, not the value: where their choices differ, the same index can set
    // different values.
    writeWithSelection (parameter, [index] (Parameter* p) {
        // Each loop's own entries: the one at index, when the loop offers one there.
        if (auto* entries = offeredEntries (*p))
            if (auto choice = entries->getItem (index))
                p->getValue ()->assign (*choice);
    });
}

void WavelensComponent::copyToMultiSelectionParameters (Parameter* parameter)
{
    if (parameter == nullptr)
        return;
    forEachMultiSelectionParameter (parameter, [parameter] (Parameter* target) {
        // A filled list is copied whole, as slices and snap times need. If the source list is
        // missing or empty, or the target has none, the single value is copied instead.
        auto* list = parameter->getValueList ();
        if (list != nullptr && list->size () > 0 && target->getValueList () != nullptr)
            target->getValueList ()->assignFrom (*list);
        else
            target->getValue ()->assign (*parameter->getValue ());
    });
}

void WavelensComponent::resetAllParameters ()
{
    // The editors are reset even before binding; the range needs its parameters and is skipped
    // without them.
    resetEditors ();
    if (nextBeginLoop == nullptr || nextLoopLength == nullptr)
        return;
    // Begin 0 and length 1 span the full turn. They are set directly, without the automation
    // handles that a drag uses, and then copied to the selection.
    nextBeginLoop->getValue ()->setAsDouble (0.0);
    nextLoopLength->getValue ()->setAsDouble (1.0);
    copyToMultiSelectionParameters (nextBeginLoop.get ());
    copyToMultiSelectionParameters (nextLoopLength.get ());
    markAdjusting ();
}

void WavelensComponent::markAdjusting ()
{
    if (engine == nullptr)
        return;
    // Looked up anew: the stored one is only listened to.
    if (auto* flag = engine->getControllable ()->findParameter ("editLoop.adjusting"))
        setLoopParameterValue (flag, true);
}
