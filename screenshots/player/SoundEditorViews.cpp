/*
 * Prepares the sound editors for their pictures. A SoundEditorShot takes the laid-out host from
 * createWavelensTabs, finds the editor inside it, writes parameter values as text, presses a tab
 * and runs the message loop; the public functions then move the host out and hand it to the
 * caller. The editor pointer only borrows from the host's component tree, so it is of use no
 * longer than the host lives. The pitch picture goes one step further and leaves a drag
 * unfinished, so that the slider is still held.
 */
#include "screenshots/player/SoundEditorViews.h"

#include "screenshots/player/WavelensTabViews.h"
#include "engine/core/SonivoEngine.h"
#include "ui/editor/LoopSoundXyEditors.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"

namespace sonivo::screenshots
{
namespace
{
// Searches depth first, the root itself included, and returns the first match before looking at
// later siblings; null when nothing in the tree has the wanted type.
template <class Wanted>
Wanted* findSoundEditorPart (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;
    for (auto* child : root.getChildren ())
        if (auto* found = findSoundEditorPart<Wanted> (*child))
            return found;
    return nullptr;
}

// Positions are relative to c, which is both the event's component and its originator. Event time
// and press time are the same instant, and the click count is 1.
juce::MouseEvent soundEditorMouse (juce::Component& c, juce::Point<float> at, juce::Point<float> down, bool dragged)
{
    const auto now = juce::Time::getCurrentTime ();
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             down, now, 1, dragged);
}

/** The Wavelens picture's host (a real instance with a loaded loop, laid out at 672 x 672)
    with the loop's values set and the tab of the caption opened. */
struct SoundEditorShot
{
    explicit SoundEditorShot (const juce::String& caption,
                              std::initializer_list<std::pair<const char*, juce::String>> values)
        : host (createWavelensTabs ()), editor (findSoundEditorPart<WavelensComponent> (*host))
    {
        // Without an editor the shot keeps the host as it was made, and open () answers null, so
        // the caller still gets a component to return.
        if (editor == nullptr)
            return;
        auto* root = editor->engine->getControllable ();
        // Text lets one list carry numbers, choices and switches alike. Each path must name an
        // existing parameter, because the result of the lookup is used at once.
        for (const auto& [path, value] : values)
            root->findParameter (path)->getValue ()->setFromString (value);
        // The values are in place before the tab is pressed. A caption that matches no tab presses
        // nothing.
        for (auto* c : editor->tabs)
            if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == caption)
                tab->mouseDown (soundEditorMouse (*tab, {1.0f, 1.0f}, {1.0f, 1.0f}, false));
        settle ();
    }
    static void settle ()
    {
        // The editors hear of the values on the message thread.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    }
    // Null when there is no editor or when the active one is of another type, so callers test the
    // result before sending gestures.
    template <class Editor>
    Editor* open ()
    {
        return editor != nullptr ? dynamic_cast<Editor*> (editor->activeXyEditor) : nullptr;
    }

    // Must stay declared before editor: members are initialised in this order, and the search for
    // the editor dereferences the host.
    std::unique_ptr<juce::Component> host;
    WavelensComponent* editor = nullptr;
};

std::unique_ptr<juce::Component> filterShot (const char* type)
{
    SoundEditorShot shot ("CUTOFF", {{"editLoop.filterType", type},
                                     {"editLoop.filterSlope", "24dB"},
                                     {"editLoop.filterFrequency.xyMode", "900"},
                                     {"editLoop.filterQ.xyMode", "1.6"}});
    // The move is spelled out because host is a member of the local shot, which a plain return
    // would try to copy.
    return std::move (shot.host);
}

std::unique_ptr<juce::Component> reverseShot (bool reversed)
{
    SoundEditorShot shot ("REVERSE", {{"editLoop.globalReverse", reversed ? "1" : "0"}});
    return std::move (shot.host);
}
} // namespace

std::unique_ptr<juce::Component> createPitchFormantFineSlider ()
{
    SoundEditorShot shot ("PITCH", {{"editLoop.pitchSemitones.xyMode", "3"},
                                    {"editLoop.formantFactor.xyMode", "1.25"}});
    if (auto* e = shot.open<XyModeEditorPitchFormant> ())
    {
        // Painting lays out the fine slider; then it is held partway up its track.
        e->createComponentSnapshot (e->getLocalBounds ());
        const auto track = e->getFineSliderArea ();
        const auto from = track.getCentre ();
        // The target is 30% down the track, above the centre where the press lands: on a track
        // from y 10 with height 100, the drag goes from 60 up to 40.
        const juce::Point<float> to (from.x, track.getY () + 0.3f * track.getHeight ());
        e->mouseDown (soundEditorMouse (*e, from, from, false));
        // No release follows, so the slider still counts as held when the picture is taken.
        e->mouseDrag (soundEditorMouse (*e, to, from, true));
        SoundEditorShot::settle ();
    }
    return std::move (shot.host);
}

std::unique_ptr<juce::Component> createVolumePanEditor ()
{
    SoundEditorShot shot ("VOLUME", {{"editLoop.gain.xyMode", "0.7"}, {"editLoop.balance.xyMode", "-0.35"}});
    return std::move (shot.host);
}

std::unique_ptr<juce::Component> createFilterEditorLow () { return filterShot ("Low"); }
std::unique_ptr<juce::Component> createFilterEditorBand () { return filterShot ("Band"); }
std::unique_ptr<juce::Component> createFilterEditorOff () { return filterShot ("Off"); }
std::unique_ptr<juce::Component> createReverseEditorForward () { return reverseShot (false); }
std::unique_ptr<juce::Component> createReverseEditorReversed () { return reverseShot (true); }
} // namespace sonivo::screenshots
