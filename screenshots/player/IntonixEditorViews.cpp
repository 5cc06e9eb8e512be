/*
 * Builds pictures of the Intonix editor in four situations, on top of the Wavelens picture's host.
 * A wrapper component finds the editor inside that host, gives access to engine parameters by path
 * and opens the tab with a simulated click. Each function sets parameters first, then opens the
 * tab, adjusts what it shows and runs the message loop so that the views follow. The first one
 * also plays a generated tone through the engine, so that the levels shown come from real
 * analysis.
 */
#include "screenshots/player/IntonixEditorViews.h"

#include "screenshots/player/ShotLoops.h"
#include "screenshots/player/WavelensTabViews.h"
#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/support/AudioCallbackThread.h"
#include "ui/editor/IntonixTabView.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/WavelensTab.h"
#include "ui/editor/XyModeEditorIntonix.h"
#include "ui/player/LoopsViewComponent.h"

#include <cmath>

namespace sonivo::screenshots
{
namespace
{
// Returns the first match, testing each component before its children, or null. The wrapper stores
// that result unchecked, so each function below tests the editor pointer before using it.
template <class Wanted>
Wanted* findIntonixShotPart (juce::Component& root)
{
    if (auto* found = dynamic_cast<Wanted*> (&root))
        return found;
    for (auto* child : root.getChildren ())
        if (auto* found = findIntonixShotPart<Wanted> (*child))
            return found;
    return nullptr;
}

// Blocks for about the given time while messages are delivered, so it has to be called on the
// message thread.
void pumpIntonixShot (int ms)
{
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (ms);
}

/** Two seconds of a harmonic tone on A (220 Hz, five partials falling as 1/h), stereo. */
juce::File writeIntonixShotTone (const juce::File& file)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> audio (2, 2 * (int)rate);
    for (int i = 0; i < audio.getNumSamples (); ++i)
    {
        double v = 0.0;
        // The partials lie at 220, 440, 660, 880 and 1100 Hz. Their amplitudes add up to at most 1
        // + 1/2 + 1/3 + 1/4 + 1/5, about 2.28, and the factor 0.3 below keeps the sum under 0.69,
        // clear of clipping.
        for (int h = 1; h <= 5; ++h)
            v += std::sin (juce::MathConstants<double>::twoPi * 220.0 * h * i / rate) / h;
        audio.setSample (0, i, (float)(0.3 * v));
        audio.setSample (1, i, (float)(0.3 * v));
    }
    return sonivo::test::writeWavFile (file, audio, rate);
}

/** The Wavelens picture's host (672 x 672) with the Intonix tab open; restores the
    process-wide instance limit when it goes. */
struct IntonixShot : public juce::Component
{
    // The initialisers depend on the members' declaration order: the search needs the host, and
    // the limit is read before any function can change it.
    IntonixShot ()
        : host (createWavelensTabs ()), editor (findIntonixShotPart<WavelensComponent> (*host)),
          savedMaximum (maximum ()->getValue ()->getAsInt ())
    {
        addAndMakeVisible (*host);
        // Takes over the host's own size, which also triggers resized and so places the host.
        setSize (host->getWidth (), host->getHeight ());
    }
    ~IntonixShot () override { maximum ()->getValue ()->setAsInt (savedMaximum); }

    static tvnControllableAPI::Parameter* maximum ()
    {
        return SonivoSettings::getInstance ()->maxIntonixInstanceCount.def;
    }
    void resized () override { host->setBounds (getLocalBounds ()); }

    // Needs a non-null editor. Paths are looked up from the engine's root, so they start with
    // names such as "loop0" or "master".
    tvnControllableAPI::Parameter* param (const juce::String& path)
    {
        return editor->engine->getControllable ()->findParameter (path);
    }
    void openTab ()
    {
        for (auto* c : editor->tabs)
            if (auto* tab = dynamic_cast<WavelensTab*> (c); tab != nullptr && tab->getCaption () == "INTONIX")
            {
                const auto now = juce::Time::getCurrentTime ();
                tab->mouseDown (juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {1.0f, 1.0f},
                                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                                  tab, tab, now, {1.0f, 1.0f}, now, 1, false));
            }
        pumpIntonixShot (100);
    }
    // Null unless the active editor is the Intonix one, so it is useful only after openTab.
    XyModeEditorIntonix* intonix () { return dynamic_cast<XyModeEditorIntonix*> (editor->activeXyEditor); }

    std::unique_ptr<juce::Component> host;
    // Points into the host's component tree and owns nothing.
    WavelensComponent* editor = nullptr;
    int savedMaximum = 0;
};

// Pitch classes count semitones up from C as 0, which makes A 9. A missing list item counts as
// silence.
double chromaOf (tvnControllableAPI::Parameter& chroma, int pitchClass)
{
    auto item = chroma.getValueList ()->getItem (pitchClass);
    return item != nullptr ? item->getAsDouble () : 0.0;
}
} // namespace

std::unique_ptr<juce::Component> createIntonixMatrixPlayingA ()
{
    auto shot = std::make_unique<IntonixShot> ();
    if (shot->editor == nullptr)
        return shot;
    auto& engine = *shot->editor->engine;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("intonix-shots");
    // Waits until the tone is loaded into loop 0, so playback cannot start on an empty loop.
    loadLoopsAndWait (engine, {{0, writeIntonixShotTone (folder.getChildFile ("a220.wav"))}});
    shot->param ("loop0.intonix.isEnabled")->getValue ()->setAsBool (true);
    if (shot->editor->loopSelection != nullptr)
        shot->editor->loopSelection->selectLoop (0);
    shot->openTab ();

    // The engine plays on its own thread until the chain has heard A as the strongest pitch
    // class; then it is held still for the picture (the last levels stay published).
    sonivo::test::AudioCallbackThread audio (*engine.getAudioSource (), SonivoEngine::outputChannels, 256, 5);
    // Playback is triggered once the audio thread exists, as nothing would process the engine's
    // output otherwise.
    shot->param ("master.triggerPlayMode")->getValue ()->setAsBool (true);
    auto& chroma = *shot->param ("loop0.intonix.chroma");
    // Polls for at most 400 rounds of 25 ms, about 10 seconds. If A never comes out on top, the
    // picture is made anyway with the levels reached by then.
    for (int i = 0; i < 400; ++i)
    {
        pumpIntonixShot (25);
        // A has to exceed 0.3 and be strictly above each of the other eleven classes; a tie does
        // not count.
        bool strongest = chromaOf (chroma, 9) > 0.3;
        for (int pc = 0; pc < 12; ++pc)
            strongest = strongest && (pc == 9 || chromaOf (chroma, pc) < chromaOf (chroma, 9));
        // The earliest exit is at i = 21, the 22nd round, so at least about 550 ms are played even
        // when A leads at once.
        if (strongest && i > 20)
            break;
    }
    audio.stop ();
    // The matrix takes the levels over on its timer.
    pumpIntonixShot (300);
    return shot;
}

std::unique_ptr<juce::Component> createIntonixFifthMapping ()
{
    auto shot = std::make_unique<IntonixShot> ();
    if (shot->editor == nullptr)
        return shot;
    shot->param ("loop0.intonix.isEnabled")->getValue ()->setAsBool (true);
    shot->openTab ();
    if (auto* e = shot->intonix ())
    {
        auto& box = e->getTabView ().getScaleBox ();
        // Picks the scale by its text, so the entry may move within the list. Without a match the
        // selection stays as it was. The synchronous notification applies the mapping before the
        // next line runs.
        for (int i = 0; i < box.getNumItems (); ++i)
            if (box.getItemText (i) == "fifth")
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }
    pumpIntonixShot (100);
    return shot;
}

std::unique_ptr<juce::Component> createIntonixSettingsTab ()
{
    auto shot = std::make_unique<IntonixShot> ();
    if (shot->editor == nullptr)
        return shot;
    shot->param ("loop0.intonix.isEnabled")->getValue ()->setAsBool (true);
    shot->openTab ();
    // Skipped when another kind of editor is active, in which case that editor is what the picture
    // shows.
    if (auto* e = shot->intonix ())
        e->getTabView ().getTabManager ().selectTab (1);
    pumpIntonixShot (100);
    return shot;
}

std::unique_ptr<juce::Component> createIntonixInstanceLimitOverlay ()
{
    // One instance at most, taken by loop 1: the edited loop 0, whose correction is off,
    // cannot have one.
    auto shot = std::make_unique<IntonixShot> ();
    if (shot->editor == nullptr)
        return shot;
    // The limit goes down first, so that loop 1 then takes the single place. The messages are run
    // before the tab opens, so the editor meets the limit already reached. The lowered limit lasts
    // until the view is destroyed.
    IntonixShot::maximum ()->getValue ()->setAsInt (1);
    shot->param ("loop1.intonix.isEnabled")->getValue ()->setAsBool (true);
    shot->param ("loop0.intonix.isEnabled")->getValue ()->setAsBool (false);
    pumpIntonixShot (50);
    shot->openTab ();
    return shot;
}
} // namespace sonivo::screenshots
