/*
 * Connects one loop's on-screen component to the engine's loop and to the view that holds it.
 * Parameter changes lead to a repaint, plain presses and releases become trigger requests, and
 * drags with Shift or Alt start a drag and drop. While something is dragged over the component, it
 * marks the loops that the drop would concern, a range that depends on the view's mapping mode and
 * the kind of source. The drop itself is handed to LoopDrops.
 */
#include "ui/player/BaseLoopComponent.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopDrops.h"
#include "ui/player/PadComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PendingViews.h"

using tvnControllableAPI::Controllable;

namespace
{
// JUCE treats Ctrl and Command as one flag except on macOS, where they differ, so both are tested.
bool hasLoopModifiers (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown () || mods.isCtrlDown () || mods.isAltDown () || mods.isCommandDown ()
           || mods.isRightButtonDown ();
}

juce::String descriptionOf (const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.toString ();
}
} // namespace

BaseLoopComponent::BaseLoopComponent (int index, SonivoPlayerInstance& playerInstance,
                                      LoopsViewComponent& view)
    : loopIndex (index), player (playerInstance), owner (view)
{
    auto* root = player.engine->getControllable ();
    // Bound without a listener: the value is read on mouse release, and a change to it causes no
    // repaint.
    if (auto* p = root->findParameter ("master.triggerPlayMode"))
        triggerPlayMode.attach (p->getValue ());

    loop = player.engine->getLoop (loopIndex);
    jassert (loop != nullptr);
    auto* own = loop->getControllable ();

    listenAndBind (own, "trigger", &trigger, nullptr);
    listenAndBind (own, "playing", &playing, nullptr);
    listenAndBind (own, "loading", &loading, nullptr);
    listenAndBind (own, "rendering", &rendering, nullptr);
    listenAndBind (root, "editLoopIndex", nullptr, &editLoopIndex);
    listenAndBind (own, "totalLength", nullptr, &totalLength);
    listenAndBind (own, "soloed", &soloed, nullptr);
    listenAndBind (own, "muted", &muted, nullptr);
    listenAndBind (own, "globalReverse", &globalReverse, nullptr);
    // Kept as a parameter pointer without a shortcut value, so it is registered by hand. It must
    // also enter the listened list, or the destructor would leave a listener behind.
    colourCode = own->findParameter ("colourCode");
    if (colourCode != nullptr)
    {
        colourCode->addListener (this, false);
        listened.add (colourCode);
    }
}

BaseLoopComponent::~BaseLoopComponent ()
{
    for (auto* p : listened)
        p->removeListener (this, false);
}

// Registers this component on the named parameter and attaches whichever shortcut value is given.
// A missing parameter is skipped, which leaves its shortcut unattached.
void BaseLoopComponent::listenAndBind (Controllable* in, const char* name,
                                       tvnControllableLib::BoolShortcutValue* boolValue,
                                       tvnControllableLib::IntShortcutValue* intValue)
{
    auto* p = in->findParameter (name);
    if (p == nullptr)
        return;
    p->addListener (this, false);
    listened.add (p);
    if (boolValue != nullptr)
        boolValue->attach (p->getValue ());
    if (intValue != nullptr)
        intValue->attach (p->getValue ());
}

void BaseLoopComponent::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>&)
{
    updateState ();
}

void BaseLoopComponent::updateState ()
{
    // The repaint goes through the owning view, using this component's bounds.
    repaintLoopArea (owner, getBounds ());
}

void BaseLoopComponent::mouseDown (const juce::MouseEvent& event)
{
    // Presses with a modifier or the right button never trigger the loop; they are left to mouseUp
    // and mouseDrag.
    if (hasLoopModifiers (event.mods))
        return;
    const bool triggered = trigger.get ();
    // An empty loop cannot be started, but one that is already triggered can still be stopped.
    if (totalLength.get () <= 0 && ! triggered)
        return;
    // A press toggles the trigger. With triggerPlayMode on, the next press is what stops the loop;
    // with it off, mouseUp does.
    loop->requestTrigger (! triggered, 1.0f);
    owner.loopPressed (loopIndex);
}

void BaseLoopComponent::mouseUp (const juce::MouseEvent& event)
{
    // If the view does not handle the modified click, the release goes on below like a plain one.
    if (hasLoopModifiers (event.mods) && owner.handleLoopMouseEvent (loopIndex, event))
        return;
    if (! triggerPlayMode.get ())
        loop->requestTrigger (false, 1.0f);
}

void BaseLoopComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (totalLength.get () <= 0 || ! event.mouseWasDraggedSinceMouseDown ()
        || ! (event.mods.isShiftDown () || event.mods.isAltDown ()))
        return;
    // A loop outside the selection is selected first, since the drop range in mode 0 is as long as
    // the selection.
    if (! owner.isLoopSelected (loopIndex))
        owner.selectLoop (loopIndex);
    owner.setMappingMode (0);
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive ())
            container->startDragging ("Loop " + juce::String (loopIndex), this, juce::ScaledImage (),
                                      false);
}

bool BaseLoopComponent::isInterestedInDragSource (const SourceDetails& details)
{
    if (dynamic_cast<BaseLoopComponent*> (details.sourceComponent.get ()) != nullptr)
        return true;
    const auto text = descriptionOf (details);
    return text.startsWith ("sonivo:") || text.startsWith ("userbank:")
           || text.startsWith ("usersample:");
}

void BaseLoopComponent::itemDragEnter (const SourceDetails& details)
{
    // Enter and exit both compute the range afresh. They clear the same loops they marked only if
    // the mapping mode and the other inputs are unchanged in between.
    flagForDescription (details, true);
}

void BaseLoopComponent::itemDragExit (const SourceDetails& details)
{
    flagForDescription (details, false);
}

void BaseLoopComponent::itemDropped (const SourceDetails& details)
{
    LoopDrops::dropOnLoop (*this, details);
}

int BaseLoopComponent::getMappingMode () const
{
    return owner.getMappingMode ();
}

int BaseLoopComponent::getNumLoops () const
{
    return player.engine->getNumLoops ();
}

int BaseLoopComponent::getSliceCount (int index) const
{
    return LoopDrops::getSliceCount (*player.engine, index);
}

// Callers pass indices beyond both ends, such as -10 for loop 2 in mode 1, so the lookup has to
// yield null for these, and the check below drops them.
void BaseLoopComponent::flagLoop (int index, bool on)
{
    BaseLoopComponent* target = nullptr;
    if (owner.viewMode == 0)
        target = owner.keyComponents[index];
    else
        target = owner.padComponents[index];
    if (target == nullptr)
        return;
    target->dropHighlight = on;
    repaintLoopArea (owner, target->getBounds ());
}

void BaseLoopComponent::flagForDescription (const SourceDetails& details, bool on)
{
    if (auto* source = dynamic_cast<BaseLoopComponent*> (details.sourceComponent.get ()))
    {
        setDropHighlight (source, on);
        return;
    }
    const auto text = descriptionOf (details);
    if (text.startsWith ("sonivo:") || text.startsWith ("usersample:"))
    {
        int count = 0, offset = 0;
        // Each case sets a length and a start relative to this loop. On loop 20, mode 1 covers 8
        // to 32, while mode 3 starts at 0 whichever loop is under the mouse.
        switch (getMappingMode ())
        {
            case 1: count = 25; offset = -12; break;
            case 2: count = getSliceCount (editLoopIndex.get ()); break;
            case 3: count = getNumLoops (); offset = -loopIndex; break;
            default:
                // One loop per item between "|" signs, and at least one: "sonivo:a|b|c" over loop
                // 5 marks 5, 6 and 7.
                count = juce::jmax (1, juce::StringArray::fromTokens (text, "|", "").size ());
                break;
        }
        for (int j = 0; j < count; ++j)
            flagLoop (loopIndex + offset + j, on);
    }
    else if (text.startsWith ("userbank:"))
    {
        // A user bank concerns the whole set of loops, whatever the mapping mode.
        for (int i = 0; i < getNumLoops (); ++i)
            flagLoop (i, on);
    }
}

// The counterpart of flagForDescription for a dragged loop. Here mode 2 counts the slices of the
// source loop, not those of the loop being edited.
void BaseLoopComponent::setDropHighlight (BaseLoopComponent* source, bool on)
{
    switch (getMappingMode ())
    {
        case 1:
            for (int i = loopIndex - 12; i <= loopIndex + 12; ++i)
                flagLoop (i, on);
            break;
        case 2:
        {
            // n is one more than the slice count, so the range holds one loop per slice: 4 slices
            // over loop 3 give n = 5 and mark 3 to 6. Without slices n is 1 and nothing is marked.
            const int n = getSliceCount (source->loopIndex) + 1;
            for (int i = loopIndex; n >= 2 && i <= loopIndex + n - 2; ++i)
                flagLoop (i, on);
            break;
        }
        case 3:
            for (int i = loopIndex; i <= loopIndex + getNumLoops () - 1; ++i)
                flagLoop (i, on);
            break;
        default:
            // The range is as long as the selection and starts at the loop under the mouse: three
            // selected loops over loop 4 mark 4, 5 and 6.
            for (int i = loopIndex; i <= loopIndex + owner.selection.size () - 1; ++i)
                flagLoop (i, on);
            break;
    }
}

// Builds the text as an outline at the font's default size, scales it to the wanted height, moves
// it to the origin and then aligns it inside the margins. Only the height is fitted, so long text
// can extend beyond the area's width.
void createTextOutlinePath (juce::Path& path, const juce::String& text, int flags,
                            juce::Rectangle<float> area, float margin, float heightFraction)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (monoTypefaces::bold ()), text, 0.0f, 0.0f);
    path.clear ();
    path.setUsingNonZeroWinding (true);
    glyphs.createPath (path);

    // The margin is a fraction taken from each side: an area of 100 x 40 with margin 0.1 leaves 80
    // x 32.
    const auto inner = juce::Rectangle<float> (area.getX () + area.getWidth () * margin,
                                               area.getY () + area.getHeight () * margin,
                                               area.getWidth () * (1.0f - 2.0f * margin),
                                               area.getHeight () * (1.0f - 2.0f * margin));
    auto bounds = path.getBounds ();
    // Empty or blank text has no height; leaving here avoids a division by zero.
    if (bounds.getHeight () <= 0.0f)
        return;
    // The fraction refers to the full area, not to the part inside the margins: 0.5 of a height of
    // 40 makes the outline 20 high.
    const float scale = heightFraction * area.getHeight () / bounds.getHeight ();
    path.applyTransform (juce::AffineTransform::scale (scale));
    bounds = path.getBounds ();
    // Glyphs stand on a baseline at y = 0, so their outline starts above it. Moving its corner to
    // the origin lets the final translation be the plain target position.
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX (), -bounds.getY ()));
    bounds = path.getBounds ();

    // Without a matching flag the text stays at the left or top of the inner area.
    float x = inner.getX (), y = inner.getY ();
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        x += (inner.getWidth () - bounds.getWidth ()) * 0.5f;
    else if ((flags & juce::Justification::right) != 0)
        x += inner.getWidth () - bounds.getWidth ();
    if ((flags & juce::Justification::verticallyCentred) != 0)
        y += (inner.getHeight () - bounds.getHeight ()) * 0.5f;
    else if ((flags & juce::Justification::bottom) != 0)
        y += inner.getHeight () - bounds.getHeight ();
    path.applyTransform (juce::AffineTransform::translation (x, y));
}
