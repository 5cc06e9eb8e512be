// How long the Wavelens editor takes to draw at the default window size (width setting 588:
// window 1176 × 785, Wavelens screen 588 × 588, editor 549 × 549), with the software renderer.
//
// A 60 s stereo 44.1 kHz WAV of tone bursts over silence is written, loaded into the edited
// loop through the real engine (its audio callback running on its own thread, the loop playing
// so that the cursor trails) and prepared. Then, each many times: a full repaint of the editor
// with its children; the region the cursor repaints on each step (its bounds, the lens); and
// renderWaveformImage; then full repaints with the base XY editor open, with a slice editor
// of 64 slices open, with the time editor open and with the envelope editor open, then with
// each sound editor and the Intonix editor (matrix lit by the loop's analysis) open
// (SoundEditorRows.cpp). Each prints its median and worst in ms and as a share of a 4 ms budget
// (a 60 fps frame leaves that much to the editor), beside a plain blit of an editor-sized image
// measured in the same run.

#include "bench/BenchClocks.h"
#include "bench/wavelens/SoundEditorRows.h"
#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "tests/support/AudioCallbackThread.h"
#include "tests/support/WavFiles.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/XyModeEditorEnvelope.h"
#include "ui/editor/XyModeEditorTime.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/WavelensCursor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr double budgetMs = 4.0;
constexpr int runs = 300;

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)ms;
    while (juce::Time::getMillisecondCounter () < end)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
}

bool pumpUntil (const std::function<bool ()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
    while (!done ())
    {
        if (juce::Time::getMillisecondCounter () > end)
            return false;
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    }
    return true;
}

/** 60 s of 440 Hz bursts, 0.25 s on and 0.75 s off, stereo at 44.1 kHz. */
juce::File writeBurstWav (const juce::File& file)
{
    const int rate = 44100, frames = 60 * rate;
    juce::AudioBuffer<float> audio (2, frames);
    audio.clear ();
    for (int i = 0; i < frames; ++i)
        if (i % rate < rate / 4)
        {
            const auto v = 0.8f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }
    return sonivo::test::writeWavFile (file, audio, rate);
}

/** Median and worst of the wall clock and of this thread's CPU time, in ms. On a shared
    machine the wall clock's worst includes time the thread waited for a core. */
struct Figures
{
    double median, worst, cpuMedian, cpuWorst;
};

Figures measure (const std::function<void ()>& step)
{
    // Warm-up runs first: the first draws fill the glyph and edge-table caches.
    for (int i = 0; i < 10; ++i)
        step ();
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i)
    {
        const double start = benchClock::wallMillis ();
        const double cpuStart = benchClock::threadSeconds ();
        step ();
        cpu.push_back (1000.0 * (benchClock::threadSeconds () - cpuStart));
        wall.push_back (benchClock::wallMillis () - start);
    }
    std::sort (wall.begin (), wall.end ());
    std::sort (cpu.begin (), cpu.end ());
    return {wall[wall.size () / 2], wall.back (), cpu[cpu.size () / 2], cpu.back ()};
}

void print (const char* name, Figures f, Figures peer)
{
    std::printf ("%-40s wall median %6.3f ms (%5.1f %% of 4 ms, %5.1f x blit), worst %7.3f ms (%6.1f %%)\n"
                 "%-40s cpu  median %6.3f ms (%5.1f %%), worst %7.3f ms (%6.1f %%)\n",
                 name, f.median, 100.0 * f.median / budgetMs, f.median / peer.median, f.worst,
                 100.0 * f.worst / budgetMs, "", f.cpuMedian, 100.0 * f.cpuMedian / budgetMs,
                 f.cpuWorst, 100.0 * f.cpuWorst / budgetMs);
}
} // namespace

int main ()
{
    const auto home = std::filesystem::temp_directory_path () /
                      ("sonivo-bench-wavelens-" + std::to_string (getpid ()));
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str (), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv (name);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();
        // The software renderer throughout: images drawn here never reach a graphics card.
        juce::ImageCache::setCacheTimeout (0);

        SonivoPlayerInstance::Ptr instance = new SonivoPlayerInstance (
            std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); }));
        auto& engine = *instance->engine;
        auto* main = instance->gui->mainComponent;
        main->setSize (1176, 785);
        SonivoComponentConnector::Ptr connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (engine.getControllable (), main, {});
        auto* editor = dynamic_cast<WavelensComponent*> (main->wavelensScreen->getEditor ());
        std::printf ("editor %d x %d in a %d x %d screen\n", editor->getWidth (), editor->getHeight (),
                     main->wavelensScreen->getWidth (), main->wavelensScreen->getHeight ());

        auto audio = std::make_unique<sonivo::test::AudioCallbackThread> (
            *engine.getAudioSource (), SonivoEngine::outputChannels, 256, 5);

        auto* loop = engine.getLoop (0)->getControllable ();
        const auto wav = writeBurstWav (juce::File (home.string ()).getChildFile ("bursts.wav"));
        loop->findParameter ("fileName")->getValue ()->setFromString (wav.getFullPathName ());
        pumpFor (50);
        const bool prepared = pumpUntil (
            [&] {
                return engine.loopHasSample (0) && !loop->findParameter ("adjusting")->getValue ()->getAsBool ()
                       && !loop->findParameter ("rendering")->getValue ()->getAsBool ()
                       && engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0;
            },
            120000);
        main->keyAssignmentArea->loopsView->selectLoop (0);
        engine.getControllable ()->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (true);
        pumpFor (300);
        std::printf ("sample prepared: %s, loop playing: %s\n\n", prepared ? "yes" : "no",
                     engine.getLoop (0)->isTriggered () ? "yes" : "no");
        if (!prepared)
            result = 1;

        juce::Image target (juce::Image::ARGB, editor->getWidth (), editor->getHeight (), true,
                            juce::SoftwareImageType ());
        const juce::Image blitSource (juce::Image::ARGB, editor->getWidth (), editor->getHeight (), true,
                                      juce::SoftwareImageType ());
        const auto blit = measure ([&] {
            juce::Graphics g (target);
            g.drawImageAt (blitSource, 0, 0);
        });
        // The loop plays, so the cursor draws its hand with the five ghost hands behind it; it
        // moves on each run, as its 25 ms timer moves it while the loop plays.
        int step = 0;
        auto moveCursor = [&] {
            editor->cursor->targetAngle = 0.01f * (float)(++step % 628);
            editor->cursor->timerCallback ();
        };
        const auto full = measure ([&] {
            moveCursor ();
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        });
        const auto cursorRegion = measure ([&] {
            moveCursor ();
            juce::Graphics g (target);
            g.reduceClipRegion (editor->cursor->getBounds ());
            editor->paintEntireComponent (g, true);
        });
        const auto waveform = measure ([&] { editor->renderWaveformImage (); });

        print ("blit of an editor-sized image (yardstick)", blit, blit);
        print ("full repaint, cursor trailing", full, blit);
        print ("cursor's repaint region (the lens)", cursorRegion, blit);
        print ("renderWaveformImage", waveform, blit);

        // With an editor open over the lens: the volume and panorama pad (the base XY editor),
        // then the gain slice editor cut into 64 slices of varied values.
        editor->sequenceMode = false;
        editor->setActiveEditors (editor->defaultXyEditor, editor->defaultSliceEditor);
        const auto withXy = measure ([&] {
            moveCursor ();
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        });
        engine.getControllable ()->findParameter ("editLoop.gain.snapMode")->getValue ()->setAsInt (64);
        pumpFor (50);
        if (auto* slices = editor->defaultSliceEditor->getSlicesParameter ())
            for (int i = 0; i < slices->getValueList ()->size (); ++i)
                slices->getValueList ()->getItem (i)->setAsDouble (1.0 + std::sin (0.3 * i));
        editor->sequenceMode = true;
        editor->setActiveEditors (editor->defaultXyEditor, editor->defaultSliceEditor);
        pumpFor (50);
        std::printf ("gain slices: %d\n", editor->defaultSliceEditor->getNumSlices ());
        const auto withSlices = measure ([&] {
            moveCursor ();
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        });
        print ("full repaint, XY editor open", withXy, blit);
        print ("full repaint, slice editor of 64 slices", withSlices, blit);

        // The time editor (its boxes, sliders and button) and the envelope editor, each opened
        // over the lens on its own.
        XyModeEditor* timeEditor = nullptr;
        XyModeEditor* envelopeEditor = nullptr;
        for (auto* xy : editor->xyEditors)
        {
            if (dynamic_cast<XyModeEditorTime*> (xy) != nullptr)
                timeEditor = xy;
            if (dynamic_cast<XyModeEditorEnvelope*> (xy) != nullptr)
                envelopeEditor = xy;
        }
        editor->sequenceMode = false;
        for (auto [name, xy] : {std::pair<const char*, XyModeEditor*> ("full repaint, time editor open", timeEditor),
                                std::pair<const char*, XyModeEditor*> ("full repaint, envelope editor open", envelopeEditor)})
        {
            if (xy == nullptr)
            {
                std::printf ("%s: editor missing\n", name);
                result = 1;
                continue;
            }
            editor->setActiveEditors (xy, nullptr);
            pumpFor (50);
            const auto withEditor = measure ([&] {
                moveCursor ();
                juce::Graphics g (target);
                editor->paintEntireComponent (g, true);
            });
            print (name, withEditor, blit);
        }
        editor->sequenceMode = false;
        measureSoundEditorRows (*editor, engine, [&] (const char* name, const std::function<void ()>& before,
                                                      juce::Rectangle<int> clip) {
            print (name, measure ([&] {
                       moveCursor ();
                       if (before)
                           before ();
                       juce::Graphics g (target);
                       if (!clip.isEmpty ())
                           g.reduceClipRegion (clip);
                       editor->paintEntireComponent (g, true);
                   }),
                   blit);
        });

        audio = nullptr;
        connector = nullptr;
        instance = nullptr;
        SonivoSettings::deleteInstance ();
    }
    std::filesystem::remove_all (home);
    return result;
}
