/*
 * Draws one pad as a square with a ring inside it, and handles the mouse on it. A state change
 * goes through updateState, which decides whether the pad needs new shapes, and updateLayout,
 * which builds the waveform image and letter outlines that paint merely fills. Selection, solo and
 * mute colours are read while painting, so they need a repaint but no new layout. Clicks in the
 * ring belong to the base class; outside it, the letter outlines double as solo and mute buttons.
 * SoloMuteComponent uses the same hot area test and toggle functions.
 */
#include "ui/player/PadComponent.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "library/database/SonivoSampleLibrary.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoPalette.h"

PadComponent::PadComponent (int index, SonivoPlayerInstance& playerInstance, LoopsViewComponent& view)
    : BaseLoopComponent (index, playerInstance, view),
      engine (*playerInstance.engine),
      padLoop (*loop)
{
    setTooltip ({});
    setOpaque (false);
    auto* own = padLoop.getControllable ();
    reverseSnapTimes = own->findParameter ("reverse.snapTimes");
    if (reverseSnapTimes != nullptr)
        reverseSnapTimes->addListener (this, false);
    // Only held for updateLayout, which hands it on with the snap times; no listener is added for
    // it here. Either pointer may be null.
    reverseSlices = own->findParameter ("reverse.slices");

    cursor = new WavelensCursor (index);
    cursor->attachToLoop (nullptr, &playerInstance);
    addAndMakeVisible (cursor);
}

PadComponent::~PadComponent ()
{
    // The cursor is a plain pointer made with new, and this call is what frees it, so nothing
    // below may use it. Leaving the listener list afterwards keeps the parameter from calling a
    // destroyed pad.
    deleteAllChildren ();
    if (reverseSnapTimes != nullptr)
        reverseSnapTimes->removeListener (this, false);
}

void PadComponent::updateState ()
{
    // The last shown state: only a change of it lays the pad out again. While the loop has a
    // prepared sample the stored sample text never equals the sample's key, so such a pad
    // is laid out on every call.
    sampleTitle = {};
    auto sample = padLoop.getSampleSource ().getCurrentSample ();
    bool changed = false;
    // Stores and reports the first difference only; after that it returns early and later values
    // stay unstored. If an empty pad becomes edited and selected at once, this call stores
    // "isEdited", and the next one still finds "isSelected" different and lays out again.
    auto differs = [&] (const char* name, const juce::var& value)
    {
        if (changed)
            return;
        if (valueCache.getProperty (name) != value)
        {
            valueCache.setProperty (name, value, nullptr);
            changed = true;
        }
    };
    differs ("validSample", sample != nullptr);
    // A prepared sample sets changed without comparing anything, so the checks below have an
    // effect only for a pad that has none.
    if (sample != nullptr && ! changed)
    {
        valueCache.setProperty ("sampleID",
                                padLoop.getControllable ()->findParameter ("fileName")->getValue ()->toString (),
                                nullptr);
        changed = true;
    }
    differs ("isEdited", isEditedLoop ());
    differs ("isPlayable", hasSample ());
    differs ("isSelected", owner.isLoopSelected (loopIndex));
    differs ("isReversed", isReversed ());
    if (changed)
    {
        // Only soundbank samples have a title; they are the "sonivo:" URLs.
        const auto url = padLoop.getControllable ()->findParameter ("fileName")->getValue ()->toString ();
        // No library, another kind of URL, an unknown item or another item type all leave the
        // title empty, and updateLayout then draws none.
        if (auto* library = engine.getLibrary (); library != nullptr && url.startsWith ("sonivo:"))
            if (auto item = library->getItemForUrl (url))
                if (item->getItemType () == SonivoLibraryItem::soundbankSampleType)
                    sampleTitle = item->getName ();
        updateLayout ();
    }
    // The base update and the overlay refresh run on every call, whether or not the pad was laid
    // out again.
    BaseLoopComponent::updateState ();
    owner.updateInfoOverlay ();
}

void PadComponent::updateLayout ()
{
    // The pad is the square at the top left; any extra height goes to the title. Below one pixel
    // the earlier shapes are kept.
    const float side = (float)juce::jmin (getWidth (), getHeight ());
    if ((int)side < 1)
        return;
    // r0 is the ring's offset from the square's edge and rs its diameter, so 2 * r0 + rs gives the
    // side again: a side of 116 yields about 15 and 86. paint repeats this arithmetic, and the two
    // must stay in step or the waveform leaves its ring.
    const float r0 = marginFraction * side;
    const float rs = (1.0f - 2.0f * marginFraction) * side;

    // Without a sample the old image stays in place; paint tests hasSample before drawing it.
    if (auto sample = padLoop.getSampleSource ().getCurrentSample ())
    {
        // An image needs at least one pixel: at side 1, rs is about 0.74 and would truncate to 0.
        const int size = juce::jmax (1, (int)rs);
        waveformImage = juce::Image (juce::Image::ARGB, size, size, true);
        // One flat array holds min, max pairs, first all of the forward overview, then all of the
        // reversed one.
        juce::Array<float> overview;
        for (auto* half : {&sample->forwardOverview, &sample->reversedOverview})
            for (const auto& pair : *half)
            {
                overview.add (pair.min);
                overview.add (pair.max);
            }
        juce::Path waveform;
        // rs / 2 + r0 is half the side, so the radius is 0.375 of the side, or 43.5 for a side of
        // 116. The centre passed below is rs / 2 because the path lives in the image's own
        // coordinates, which start at the ring's corner.
        const float radius = 0.75f * (rs / 2.0f + r0);
        for (const bool outer : {false, true})
            createCircularWaveformPath (outer, waveform, overview, reverseSnapTimes.get (),
                                        reverseSlices.get (), isReversed (), rs / 2.0f, rs / 2.0f,
                                        radius);
        juce::Graphics g (waveformImage);
        g.setColour (isEditedLoop () ? SonivoPalette::accentColour : SonivoPalette::iconColour);
        g.fillPath (waveform);
    }

    const juce::Rectangle<float> square (0.0f, 0.0f, side, side);
    const float margin = 0.06896552f;
    const float height = 0.08547009f;
    createTextOutlinePath (keyNamePath, SonivoEngine::getKeyName (loopIndex),
                           juce::Justification::topLeft, square, margin, height);
    createTextOutlinePath (soloPath, "S", juce::Justification::bottomLeft, square, margin, height);
    createTextOutlinePath (mutePath, "M", juce::Justification::bottomRight, square, margin, height);

    cursor->setBounds (juce::Rectangle<float> (r0, r0, rs, rs).toNearestInt ());

    titlePath.clear ();
    // The title needs a strip of at least a pixel below the square: the font would not go
    // below its least height and put a speck of text on a square pad's edge.
    const float strip = juce::jmax (0.0f, (float)getHeight () - side);
    if (sampleTitle.isNotEmpty () && strip >= 1.0f)
    {
        createTextPath (titlePath, getMonoFont (strip), sampleTitle,
                        {1.0f, side, (float)getWidth () - 2.0f, strip}, juce::Justification::centred);
    }
}

bool isInsidePathHotArea (const juce::Path& path, juce::Point<int> point, float margin)
{
    // The left and top edges count as inside, the right and bottom ones do not: bounds from 10 to
    // 18 with a margin of 10 accept 0 up to just under 28. A negative margin shrinks the area to
    // nothing at most, never to a negative size.
    const auto b = path.getBounds ();
    const float left = b.getX () - margin, top = b.getY () - margin;
    return (float)point.x >= left && (float)point.y >= top &&
           (float)point.x < left + juce::jmax (0.0f, b.getWidth () + 2.0f * margin) &&
           (float)point.y < top + juce::jmax (0.0f, b.getHeight () + 2.0f * margin);
}

void toggleLoopSoloed (SonivoEngine& engine, int loopIndex)
{
    // The mixer's current bit is read and inverted, so two calls in a row restore the first state.
    auto* mixer = engine.getLoopMixer ();
    mixer->setLoopSoloed (loopIndex, ! mixer->isLoopSoloed (loopIndex));
}

void toggleLoopMuted (SonivoEngine& engine, int loopIndex)
{
    auto* mixer = engine.getLoopMixer ();
    mixer->setLoopMuted (loopIndex, ! mixer->isLoopMuted (loopIndex));
}

bool PadComponent::isInsideRing (juce::Point<int> point) const
{
    const auto b = cursor->getBounds ().toFloat ();
    // The radius is cut to whole pixels and the comparison is strict: a cursor 87 wide gives 43,
    // and a point exactly 43 from the centre is outside.
    const float radius = (float)(int)(b.getWidth () / 2.0f);
    return b.getCentre ().getDistanceFrom (point.toFloat ()) < radius;
}

void PadComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto at = event.getPosition ();
    if (isInsidePathHotArea (mutePath, at, 10.0f))
        setTooltip ("Mute pad / key");
    else if (isInsidePathHotArea (soloPath, at, 10.0f))
        setTooltip ("Solo pad / key");
    else
        setTooltip ({});
}

void PadComponent::mouseDown (const juce::MouseEvent& event)
{
    // With shift or command held, a press anywhere on the pad reaches the base class. A plain
    // press outside the ring does nothing, since the letters act on release.
    if (isInsideRing (event.getPosition ()) || event.mods.isShiftDown () || event.mods.isCommandDown ())
        BaseLoopComponent::mouseDown (event);
}

void PadComponent::mouseUp (const juce::MouseEvent& event)
{
    const auto at = event.getPosition ();
    if (isInsideRing (at) || event.mods.isShiftDown () || event.mods.isCommandDown ())
    {
        BaseLoopComponent::mouseUp (event);
        return;
    }
    if (isInsidePathHotArea (mutePath, at, 10.0f))
        toggleLoopMuted (engine, loopIndex);
    if (isInsidePathHotArea (soloPath, at, 10.0f))
        toggleLoopSoloed (engine, loopIndex);
    repaint ();
}

void PadComponent::visibilityChanged ()
{
    updateLayout ();
    repaintLoopArea (owner, getBounds ());
}

void PadComponent::resized ()
{
    // The image and outlines are in pixels of the current size, so a resize has to rebuild them.
    updateLayout ();
    repaintLoopArea (owner, getBounds ());
}

void PadComponent::paint (juce::Graphics& g)
{
    using namespace SonivoPalette;
    const float side = (float)juce::jmin (getWidth (), getHeight ());
    const int sideInt = (int)side;
    const float r0 = marginFraction * side;
    const float rs = (1.0f - 2.0f * marginFraction) * side;
    g.setColour (padColours[0]);
    g.fillRect (juce::Rectangle<int> (0, 0, sideInt, sideInt).getIntersection (g.getClipBounds ()));
    if (sideInt >= 1)
    {
        g.setColour (darkColour);
        // The cross spans the whole square; the ring is filled after it and covers its middle.
        g.fillRect (sideInt / 2, 0, 1, sideInt);
        g.fillRect (0, sideInt / 2, sideInt, 1);
    }
    const juce::Rectangle<float> ring (r0, r0, rs, rs);
    g.setColour (padColours[1]);
    g.fillEllipse (ring);
    g.setColour (owner.isLoopSelected (loopIndex) || dropHighlight ? padColours[2] : padColours[3]);
    g.drawEllipse (ring, 2.0f);

    // The image keeps its own colours; only the alpha of this colour affects how it is drawn.
    g.setColour (padColours[4]);
    if (hasSample () && waveformImage.isValid ())
        g.drawImageAt (waveformImage, (int)r0, (int)r0);

    const auto clip = g.getClipBounds ().toFloat ();
    // Skips empty outlines, such as that of a missing title, and those outside the area being
    // repainted.
    auto fillIfVisible = [&] (const juce::Path& path, juce::Colour colour)
    {
        const auto b = path.getBounds ();
        if (b.isEmpty () || ! b.intersects (clip))
            return;
        g.setColour (colour);
        g.fillPath (path);
    };
    fillIfVisible (keyNamePath, padColours[5]);
    fillIfVisible (soloPath, isSoloed () ? soloColour : padColours[5]);
    fillIfVisible (mutePath, isMuted () ? muteColour : padColours[5]);
    fillIfVisible (titlePath, padColours[6]);
}
