// The Wavelens benchmark's rows for the sound editors and the Intonix editor: a full repaint of
// the editor with each open over the playing loop 0 (the filter with a band curve, the Intonix
// matrix lit by the real analysis of the loop's 440 Hz bursts), and one tick of the matrix.

#include "bench/wavelens/SoundEditorRows.h"

#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "ui/editor/IntonixPitchMatrix.h"
#include "ui/editor/IntonixTabView.h"
#include "ui/editor/LoopSoundXyEditors.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/XyModeEditorIntonix.h"

#include <cstdio>

namespace
{
template <class Editor>
Editor* findXyEditor (WavelensComponent& editor)
{
    for (auto* e : editor.xyEditors)
        if (auto* found = dynamic_cast<Editor*> (e))
            return found;
    return nullptr;
}

void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)ms;
    while (juce::Time::getMillisecondCounter () < end)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
}

/** Waits (up to two minutes) until loop 0 renders no more: a pitch, formant or Intonix change
    starts a new render of the loop on the preparation thread, which would share the core with
    the repaints being measured. */
void waitForRender (SonivoEngine& engine)
{
    auto* loop = engine.getControllable ();
    auto busy = [&] {
        return loop->findParameter ("loop0.adjusting")->getValue ()->getAsBool ()
               || loop->findParameter ("loop0.rendering")->getValue ()->getAsBool ()
               || engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () > 0;
    };
    pumpMessages (50);
    for (int i = 0; i < 4800 && busy (); ++i)
        pumpMessages (25);
    if (busy ())
        std::printf ("loop 0 still renders: the next row shares the core with it\n");
}
} // namespace

void measureSoundEditorRows (WavelensComponent& editor, SonivoEngine& engine, const BenchRow& row)
{
    auto* root = engine.getControllable ();
    auto set = [root] (const char* path, double value) {
        root->findParameter (path)->getValue ()->setAsDouble (value);
    };
    auto open = [&editor] (XyModeEditor* xy) {
        editor.sequenceMode = false;
        editor.setActiveEditors (xy, nullptr);
    };

    if (auto* e = findXyEditor<XyModeEditorPitchFormant> (editor))
    {
        set ("loop0.formantFactor.xyMode", 1.2);
        set ("loop0.pitchSemitones.xyMode", 3.0);
        open (e);
        waitForRender (engine);
        row ("full repaint, pitch and formant open", {}, {});
    }
    if (auto* e = findXyEditor<XyModeEditorVolumePan> (editor))
    {
        set ("loop0.gain.xyMode", 0.7);
        set ("loop0.balance.xyMode", -0.3);
        open (e);
        row ("full repaint, volume and pan open", {}, {});
    }
    if (auto* e = findXyEditor<XyModeEditorCutoffResonance> (editor))
    {
        root->findParameter ("loop0.filterType")->getValue ()->setFromString ("Band");
        root->findParameter ("loop0.filterSlope")->getValue ()->setFromString ("48dB");
        set ("loop0.filterFrequency.xyMode", 1500.0);
        set ("loop0.filterQ.xyMode", 1.4);
        open (e);
        pumpMessages (50);
        row ("full repaint, filter open (band curve)", {}, {});
        root->findParameter ("loop0.filterType")->getValue ()->setFromString ("Off");
    }
    if (auto* e = findXyEditor<XyModeEditorReverse> (editor))
    {
        open (e);
        row ("full repaint, reverse open", {}, {});
    }

    if (auto* e = findXyEditor<XyModeEditorIntonix> (editor))
    {
        // The bursts are on A: once the loop's chain has analysed them, the matrix lights.
        set ("loop0.intonix.isEnabled", 1.0);
        open (e);
        auto& matrix = e->getTabView ().getPitchMatrix ();
        auto* chroma = root->findParameter ("loop0.intonix.chroma");
        auto lit = [&] {
            for (int k = 0; k < 12; ++k)
                if (auto* cell = matrix.getCell (k, k); cell != nullptr && cell->getLevel () > 0.0f)
                    return true;
            return false;
        };
        for (int i = 0; i < 400 && !lit (); ++i)
            pumpMessages (25);
        waitForRender (engine);
        double a = 0.0;
        if (auto item = chroma->getValueList ()->getItem (9))
            a = item->getAsDouble ();
        std::printf ("intonix matrix lit: %s (chroma of A %.2f)\n", lit () ? "yes" : "no", a);
        row ("full repaint, intonix open, matrix lit", {}, {});
        row ("intonix matrix tick and its repaint", [&matrix] { matrix.timerCallback (); },
             editor.getLocalArea (&matrix, matrix.getLocalBounds ()));
        set ("loop0.intonix.isEnabled", 0.0);
    }
    editor.setActiveEditors (nullptr, nullptr);
}
