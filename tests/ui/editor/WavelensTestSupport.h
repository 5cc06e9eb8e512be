#pragma once

#include "tests/ui/LoopsViewTestSupport.h"
#include "ui/editor/LoopRange.h"
#include "ui/editor/LoopRangeMarker.h"
#include "ui/editor/SnapMarks.h"
#include "ui/editor/TriggerSwitchButton.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/player/PendingViews.h"

#include <cmath>

namespace sonivo::test
{
/** Stereo WAV whose first half has the peak level first and the second half second (each
    frame alternating in sign, so the overview's minimum and maximum are ± the level). */
inline juce::File writeTwoLevelWav (const juce::File& file, int frames, float first, float second)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float level = i < frames / 2 ? first : second;
        const auto v = level * (i % 2 == 0 ? 1.0f : -1.0f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return writeWavFile (file, audio, 44100.0);
}

/** A point of the editor's lens at a fraction of the ring, radius as a share of the lens
    radius, in the editor's coordinates. */
inline juce::Point<float> lensRingPoint (const WavelensComponent& editor, double fraction, float radiusShare)
{
    const auto lens = editor.beginMarker->getBounds ().toFloat ();
    const float r = lens.getWidth () / 2.0f * radiusShare;
    const double a = fraction * juce::MathConstants<double>::twoPi;
    return lens.getCentre () + juce::Point<float> ((float)(r * std::sin (a)), (float)(-r * std::cos (a)));
}

/** A handle's published centre in the editor's coordinates (paints the editor first). */
inline juce::Point<float> lensHandlePoint (WavelensComponent& editor, LoopRangeMarker& marker)
{
    editor.createComponentSnapshot (editor.getLocalBounds (), true, 1.0f);
    return marker.getHandleCentre () + marker.getPosition ().toFloat ();
}

/** One mouse event at a point of the editor, delivered through the main view's window peer as
    the windowing system delivers it. Each event comes 600 ms after the last, so that no two
    presses count as a double click. */
inline void sendLensMouse (juce::Component& main, WavelensComponent& editor, juce::int64& eventTime,
                           juce::Point<float> inEditor, juce::ModifierKeys mods)
{
    auto* peer = main.getPeer ();
    ASSERT_NE (peer, nullptr);
    eventTime += 600;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            main.getLocalPoint (&editor, inEditor), mods,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, eventTime);
}

/** The main view of a player instance on the desktop at its default size (the editor 549 ×
    549), connected as the processor connects it; mouse input goes through the window's peer
    as the windowing system delivers it. */
class WavelensFixture : public LoopsViewFixture
{
protected:
    WavelensFixture ()
    {
        editor = dynamic_cast<WavelensComponent*> (main->wavelensScreen->getEditor ());
        main->setSize (1176, 785);
        main->addToDesktop (0);
        main->setVisible (true);
        pumpMessagesFor (20);
    }
    ~WavelensFixture () override
    {
        // The desktop's mouse source is shared by all tests: never leave its button down.
        if (juce::Desktop::getInstance ().getMainMouseSource ().isDragging () && main->getPeer () != nullptr)
            release ({0.0f, 0.0f});
        if (main->isOnDesktop ())
            main->removeFromDesktop ();
    }

    juce::Point<float> ringPoint (double fraction, float radiusShare) const
    {
        return lensRingPoint (*editor, fraction, radiusShare);
    }
    juce::Point<float> handlePoint (LoopRangeMarker& marker) { return lensHandlePoint (*editor, marker); }
    juce::Image paintEditor ()
    {
        return editor->createComponentSnapshot (editor->getLocalBounds (), true, 1.0f);
    }

    void mouse (juce::Point<float> inEditor, juce::ModifierKeys mods)
    {
        sendLensMouse (*main, *editor, eventTime, inEditor, mods);
    }
    void press (juce::Point<float> p) { mouse (p, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Point<float> p) { mouse (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p) { mouse (p, juce::ModifierKeys ()); }

    /** The loop's snap positions replaced by k / divisions for k = 0 … divisions. */
    void setSnapGrid (int loop, int divisions)
    {
        auto* list = param (loop, "loopSnapTimes")->getValueList ();
        list->clear ();
        for (int k = 0; k <= divisions; ++k)
            list->addDouble ((double)k / (double)divisions);
        param (loop, "loopSnapTimes")->notifyListeners (false);
    }
    /** Sets the pending range of a loop and waits for the engine's derived end. */
    void setNextRange (int loop, double begin, double length)
    {
        set (loop, "nextBeginLoop", begin);
        set (loop, "nextLoopLength", length);
        pumpMessagesFor (30);
    }
    void editLoopNumber (int loop)
    {
        editLoopIndex ()->getValue ()->setAsInt (loop);
        pumpMessagesFor (30);
    }
    /** Selects the loops in order and makes edited the edited loop. */
    void selectLoops (std::initializer_list<int> loops, int edited)
    {
        bool first = true;
        for (auto loop : loops)
        {
            if (first)
                view->selectLoop (loop);
            else
                view->addLoopToSelection (loop, true, false, true);
            first = false;
        }
        editLoopNumber (edited);
        ASSERT_EQ (editLoop (), edited);
        ASSERT_EQ (selected (), juce::Array<int> (loops));
    }

    WavelensComponent* editor = nullptr;
    juce::int64 eventTime = juce::Time::currentTimeMillis ();
};
} // namespace sonivo::test
