/*
 * Draws single controls of the player, either taken from a real main view or built directly.
 * BorrowedViewHost makes a complete instance, connects its view tree to the engine, then moves one
 * child out of the main view into itself and loads the requested loops. PadViewKeyAreaHost wraps
 * it and changes a shared setting for as long as it lives. The button sheet and the tutorial need
 * no instance: one steps an animation to a fixed frame, the other paints its own pages at the size
 * it is given.
 */
#include "screenshots/player/PlayerControlsViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/drawing/VivaroButtonFrames.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/TopBarComponent.h"
#include "ui/player/TutorialOverlay.h"
#include "ui/player/VivaroButtonStates.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonivo::screenshots
{
namespace
{
/** A player instance connected as in the plug-in, with one child of its main view borrowed
    to fill this component; the child goes back before teardown. */
struct BorrowedViewHost : public juce::Component
{
    // The loaded list holds the loop numbers to fill and may be empty, as for the top bar. The
    // pick function returns the child to borrow; it gets the main view after the connector has run
    // over the tree, so the child is connected along with its surroundings.
    BorrowedViewHost (std::initializer_list<int> loaded,
                      std::function<juce::Component*(SonivoMainComponent&)> pick)
    {
        SonivoSettings::getInstance ();
        instance = new SonivoPlayerInstance (std::make_unique<SonivoLibraryDatabase> (
            [] (SchemaUpdateJob& job) { job.run (nullptr); }));
        main = instance->gui->mainComponent;
        connector = new SonivoComponentConnector (instance.get ());
        connector->connectTree (instance->engine->getControllable (), main, {});
        borrowed = pick (*main);
        // The child leaves its old parent here and joins this component on the next line; the
        // destructor undoes both steps in the same order.
        main->removeChildComponent (borrowed);
        addAndMakeVisible (borrowed);

        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("controls-shots");
        // Maps a loop number to its file: 13 gets loop13.wav. With an empty list the map stays
        // empty and no file is written.
        std::map<int, juce::File> files;
        for (auto loop : loaded)
            files[loop] = writeBurstLoop (folder.getChildFile ("loop" + juce::String (loop) + ".wav"), 22050,
                                          loop, {0.0f, 0.5f, 0.0f});
        loadLoopsAndWait (*instance->engine, files);
    }
    ~BorrowedViewHost () override
    {
        // Teardown runs from the outside in: the child returns to the main view, the connector
        // reference is dropped, the main view is deleted and the instance is released last.
        removeChildComponent (borrowed);
        main->addAndMakeVisible (borrowed);
        connector = nullptr;
        if (auto* gui = instance->gui.get ())
        {
            // The pointer is cleared together with the delete, so that releasing the instance
            // afterwards does not meet a view that is already gone.
            delete gui->mainComponent;
            gui->mainComponent = nullptr;
        }
        instance = nullptr;
    }
    void resized () override
    {
        borrowed->setBounds (getLocalBounds ());
        // Gives messages posted by the connected parameters and by the new layout 100 ms to arrive
        // before the picture is taken.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    }

    SonivoPlayerInstance::Ptr instance;
    SonivoComponentConnector::Ptr connector;
    SonivoMainComponent* main = nullptr;
    juce::Component* borrowed = nullptr;
};

/** The key area in pad view, where the octave selector shows; the setting goes back after. */
struct PadViewKeyAreaHost : public juce::Component
{
    PadViewKeyAreaHost ()
    {
        // The setting lives in the settings singleton, which later views of the same run share, so
        // its old value is kept for the destructor.
        auto* padView = SonivoSettings::getInstance ()->showPadView.def;
        wasPadView = padView->getValue ()->getAsBool ();
        // Must be set before the host below is made, so that the key area is built with pad view
        // already on.
        padView->getValue ()->setAsBool (true);
        host = std::make_unique<BorrowedViewHost> (
            std::initializer_list<int>{0, 2, 4, 13, 15, 17, 26, 28, 30, 31, 33, 40, 45, 52, 57, 66,
                                       70},
            [] (SonivoMainComponent& m) { return m.keyAssignmentArea.get (); });
        // The cast holds because the function passed above returns the key area itself.
        auto* area = static_cast<KeyAssignmentArea*> (host->borrowed);
        area->selectedViewOctave->getValue ()->setAsInt (2);
        addAndMakeVisible (*host);
    }
    ~PadViewKeyAreaHost () override
    {
        // The view goes before the setting is put back, so it never reacts to the change.
        host.reset ();
        SonivoSettings::getInstance ()->showPadView.def->getValue ()->setAsBool (wasPadView);
    }
    void resized () override { host->setBounds (getLocalBounds ()); }

    std::unique_ptr<BorrowedViewHost> host;
    bool wasPadView = false;
};

/** The Vivaro button three times over the real images: disabled, enabled, and the animation
    at frame 20 (inside its loop), each with its state's name. */
struct VivaroStatesSheet : public juce::Component
{
    VivaroStatesSheet ()
    {
        // One set of images is loaded and passed to all the states of the three buttons.
        juce::Array<juce::Image> frames;
        loadVivaroButtonFrames (frames);
        for (int i = 0; i < 3; ++i)
        {
            auto* button = buttons.add (new tarvon::MultiStateButton ());
            button->addState (new DisableState (frames));
            button->addState (new EnabledState (frames));
            button->addState (new OnState (frames));
            // The index follows the order of the addState calls: 0 is disabled, 1 enabled and 2
            // on. The names in paint are listed in the same order and have to stay in step.
            button->setState (i, false);
            button->stopTimer (); // the picture holds one frame
            addAndMakeVisible (button);
        }
        // Each paint advances the animation: run it to frame 19, the sheet draws frame 20.
        juce::Image scratch (juce::Image::ARGB, 10, 10, true);
        // This image only gives the paint calls a target; its pixels are thrown away.
        juce::Graphics g (scratch);
        for (int i = 0; i < 20; ++i)
            buttons[2]->states[2]->paint (g, false, false, {0.0f, 0.0f, 10.0f, 10.0f});
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff191919));
        g.setColour (juce::Colour (0xffbfbbb0));
        g.setFont (getMonoFont (14.0f));
        const char* names[] = {"DisableState", "EnabledState", "OnState (frame 20)"};
        for (int i = 0; i < 3; ++i)
            g.drawText (names[i], 10, 10 + 80 * i, 160, 60, juce::Justification::centredLeft);
    }
    void resized () override
    {
        // Rows are 80 pixels apart and start where paint puts their names: the third lies at y =
        // 170 and ends at 230. At a width of 600 a button is 410 wide and ends at 590, which
        // leaves a margin of 10.
        for (int i = 0; i < buttons.size (); ++i)
            buttons[i]->setBounds (180, 10 + 80 * i, getWidth () - 190, 60);
    }
    juce::OwnedArray<tarvon::MultiStateButton> buttons;
};

/** An introduction page drawn here: a heading, page number and a few panels, with the marks
    of the previous, next and close squares where the overlay places them. */
juce::Image makeIntroPage (int index, int count, int width, int height)
{
    juce::Image page (juce::Image::RGB, width, height, true);
    juce::Graphics g (page);
    g.fillAll (juce::Colour (0xff1b1c1d));
    g.setColour (juce::Colour (0xffbfbbb0));
    g.setFont (getMonoBoldFont (40.0f));
    g.drawText ("WELCOME TO SONIVO", 0, 120, width, 60, juce::Justification::centred);
    g.setFont (getMonoFont (20.0f));
    g.drawText ("Page " + juce::String (index + 1) + " of " + juce::String (count) +
                    ": drop a folder of loops onto the keys",
                0, 190, width, 30, juce::Justification::centred);
    g.setColour (juce::Colour (0xff292a2b));
    // The panels are a quarter of the width each with gaps of about a sixteenth. At a width of
    // 1176 they start at x = 73, 440 and 808 and are 294 wide.
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRectangle ((float)(width / 16 + i * width * 5 / 16), (float)height * 0.35f,
                                (float)width / 4, (float)height * 0.45f, 8.0f);
    g.setColour (juce::Colour (0xffff5c00));
    // Centres a mark of 30 pixels at 2 percent of the height. A height of 880 gives 18 - 15 = 3; a
    // height of 503 gives 10 - 15 = -5, which the jmax below raises to 0 so that the mark stays on
    // the page.
    const int y = juce::roundToInt ((float)height * 0.02f) - 15;
    const char* marks[] = {"<", ">", "x"};
    // Horizontal centres of the three marks as fractions of the width. At 1176 the first is
    // centred at 561, so its box starts at 546.
    const float factors[] = {0.477f, 0.52f, 0.5488f};
    g.setFont (getMonoBoldFont (24.0f));
    for (int i = 0; i < 3; ++i)
        g.drawText (marks[i], juce::roundToInt ((float)width * factors[i]) - 15, juce::jmax (0, y),
                    30, 30, juce::Justification::centred);
    return page;
}

struct TutorialHost : public juce::Component
{
    void resized () override
    {
        // The pages are painted at the component's own size, which is unknown before the first
        // resize. That is why the overlay is made here and not in a constructor; another resize
        // draws new pages and replaces the overlay.
        juce::Array<juce::Image> pages;
        for (int i = 0; i < 3; ++i)
            pages.add (makeIntroPage (i, 3, getWidth (), getHeight ()));
        overlay = std::make_unique<TutorialOverlay> (pages);
        addAndMakeVisible (*overlay);
        overlay->setBounds (getLocalBounds ());
    }
    std::unique_ptr<TutorialOverlay> overlay;
};
} // namespace

std::unique_ptr<juce::Component> createTopBarView ()
{
    auto host = std::make_unique<BorrowedViewHost> (
        std::initializer_list<int>{}, [] (SonivoMainComponent& m) { return m.topBar.get (); });
    // The tempo is set through the engine's parameter, not on the top bar, so it reaches the
    // display by way of the connector. The message loop in the host's resized gives that update
    // time to arrive.
    host->instance->engine->getControllable ()
        ->findParameter ("master.masterBpm")
        ->getValue ()
        ->setAsDouble (120.0);
    return host;
}

std::unique_ptr<juce::Component> createKeyAreaWithOctaveSelectorView ()
{
    return std::make_unique<PadViewKeyAreaHost> ();
}

std::unique_ptr<juce::Component> createVivaroButtonStatesView ()
{
    return std::make_unique<VivaroStatesSheet> ();
}

std::unique_ptr<juce::Component> createTutorialFirstPageView ()
{
    return std::make_unique<TutorialHost> ();
}
} // namespace sonivo::screenshots
