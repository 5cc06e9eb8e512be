// Draws the player's views at their default sizes into PNG files (scripts/screenshots).

#include "screenshots/ScreenshotRunner.h"
#include "screenshots/player/ConnectedMainViews.h"
#include "screenshots/player/DialogViews.h"
#include "screenshots/player/EditorViews.h"
#include "screenshots/player/EnvelopeEditorViews.h"
#include "screenshots/player/FrameworkDialogViews.h"
#include "screenshots/player/IntonixEditorViews.h"
#include "screenshots/player/LayoutTextViews.h"
#include "screenshots/player/LookAndFeelViews.h"
#include "screenshots/player/LoopsViewViews.h"
#include "screenshots/player/MainViewViews.h"
#include "screenshots/player/PlayerBrowserViews.h"
#include "screenshots/player/PlayerControlsViews.h"
#include "screenshots/player/SetupDialogViews.h"
#include "screenshots/player/SoundEditorViews.h"
#include "screenshots/player/TimeEditorViews.h"
#include "screenshots/player/ToolkitViews.h"
#include "screenshots/player/WavelensEditorViews.h"
#include "screenshots/player/WavelensTabViews.h"
#include "screenshots/player/WindowSizeViews.h"

#include "engine/settings/SonivoSettings.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
// The look-and-feel sheet makes alert windows (never shown) to draw their boxes; without a
// window manager, JUCE needs these atoms to exist before it opens a window.
void internWindowManagerAtoms ()
{
    // The connection is opened once and deliberately stays open to the end of the program. An X
    // server may reset when its last client leaves, and the atoms would be lost with it.
    static Display* keeper = XOpenDisplay (nullptr);
    // Without a reachable display there is nothing to prepare, so the function leaves quietly and
    // main goes on.
    if (keeper == nullptr)
        return;
    // False for the last argument of XInternAtom means that a missing atom is created, not just
    // looked up. An atom that exists already keeps its value, so running this under a window
    // manager changes nothing.
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
          "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
          "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL"})
        XInternAtom (keeper, name, False);
    // Waits until the server has handled everything sent on this connection, so that the atoms are
    // there for the separate connection that JUCE opens later.
    XSync (keeper, False);
}
} // namespace

// Prepares the X server and a throwaway HOME, gathers the list of views, hands it to the runner
// and cleans up. The exit code is 2 if the temporary folder can't be made, otherwise the runner's
// result. The same factory may appear at several sizes, as createMainViewSplit does at 672x503 and
// 1344x897, so each entry needs a name of its own to get its own file.
int main (int argc, char** argv)
{
    using namespace sonivo::screenshots;
    // Has to come before anything that could open a window.
    internWindowManagerAtoms ();

    // The setup dialog's views open a library and the settings: in a temporary HOME, never
    // in the user's own files.
    char home[] = "/tmp/sonivo-screenshots-home-XXXXXX";
    // mkdtemp creates the folder and writes its final name over the six X characters, which is why
    // home is a writable array and not a pointer to a literal. From here on it holds the path that
    // is used for HOME and for the cleanup at the end.
    if (mkdtemp (home) == nullptr)
        return 2;
    // Must happen before the first use of the settings or a library, because their places are
    // derived from HOME. The final 1 replaces the value the program was started with. Views that
    // open a library therefore share this one folder during a run, and what one of them imports is
    // still there for the next.
    setenv ("HOME", home, 1);
    // These variables take precedence over the defaults below HOME. If one were set in the calling
    // shell, files could still end up in the user's real folders.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
        unsetenv (name);

    // One line per view: file name, default size, factory. The two dialogs are shown in the
    // host area that the main view gives them.
    std::vector<ScreenshotView> views{
        // The framework's dialogs come first, in a fresh program: after the views below, which
        // press and drag with the mouse, the Standalone's Options menu (opened at the mouse)
        // did not come up.
        {"standalone-options-menu", 520, 200, createStandaloneOptionsMenuView},
        {"standalone-audio-settings", 600, 420, createStandaloneAudioSettingsView},
        {"file-chooser-box", 700, 560, createFileChooserBoxView},
        {"message-box", 560, 260, createMessageBoxView},
        {"progress-window", 560, 260, createProgressWindowView},
        {"key-assignment-area-layout", 1344, 189, createKeyAssignmentAreaLayout},
        {"choice-dialog-layout", 672, 503, createChoiceDialogLayout},
        {"dialog-window-layout", 672, 503, createDialogWindowLayout},
        {"toolkit-widgets", 600, 400, createToolkitSheet},
        {"drawing-functions", 760, 400, createDrawingSheet},
        {"job-queue-progress-bar", 220, 14, createJobQueueProgressBarView},
        {"look-and-feel", 900, 470, createLookAndFeelSheet},
        {"icons-and-button-images", 900, 710, createIconSheet},
        {"dialog-ok", 672, 503, createOkDialogView},
        {"dialog-two-choice", 672, 503, createTwoChoiceDialogView},
        {"dialog-text", 672, 503, createTextDialogView},
        {"dialog-text-with-message", 672, 503, createTextDialogWithMessageView},
        {"dialog-window", 672, 503, createDialogWindowView},
        {"factory-page", 520, 420, createFactoryPageView},
        {"device-selector", 560, 360, createDeviceSelectorView},
        {"tabbed-component", 560, 300, createTabbedComponentView},
        {"loops-view-two-row-keys", 1000, 201, createLoopsViewTwoRowKeys},
        {"loops-view-one-row-keys", 1344, 200, createLoopsViewOneRowKeys},
        {"loops-view-pads", 600, 100, createLoopsViewPads},
        {"loops-view-empty-hint", 1000, 201, createLoopsViewEmptyHint},
        {"loops-view-drag-highlight", 1000, 201, createLoopsViewDragHighlight},
        {"top-bar-1176", 1176, 36, createTopBarView},
        {"key-area-octave-selector", 1344, 189, createKeyAreaWithOctaveSelectorView},
        {"vivaro-button-states", 600, 250, createVivaroButtonStatesView},
        {"tutorial-first-page", 1176, 880, createTutorialFirstPageView},
        {"wavelens-editor-ranges", 549, 549, createWavelensEditorRanges},
        {"wavelens-editor-whole-sample", 549, 549, createWavelensEditorWholeSample},
        {"main-view-672x503", 672, 503, createMainViewSplit},
        {"main-view-672x503-browser-only", 672, 503, createMainViewBrowserOnly},
        {"main-view-672x503-wavelens-only", 672, 503, createMainViewWavelensOnly},
        {"main-view-672x503-about-overlay", 672, 503, createMainViewWithAboutOverlay},
        {"main-view-1344x897-split", 1344, 897, createMainViewSplit},
        {"main-view-1344x897-browser-only", 1344, 897, createMainViewBrowserOnly},
        {"main-view-1344x897-wavelens-only", 1344, 897, createMainViewWavelensOnly},
        {"main-view-1344x897-split-player-browser", 1344, 897, createPlayerMainViewSplit},
        {"main-view-1344x897-browser-only-player-browser", 1344, 897,
         createPlayerMainViewBrowserOnly},
        {"main-view-1344x897-about-overlay", 1344, 897, createMainViewWithAboutOverlay},
        {"main-view-1344x897-dialog", 1344, 897, createMainViewWithDialog},
        {"main-view-1344x897-instance-limit-overlay", 1344, 897,
         createMainViewWithInstanceLimitOverlay},
        {"main-view-672x503-dialog", 672, 503, createMainViewWithDialog},
        {"about-box", 672, 861, createAboutBoxView},
        {"setup-dialog-soundbanks", 1344, 897, createSetupDialogSoundbanks},
        {"setup-dialog-preferences", 1344, 897, createSetupDialogPreferences},
        {"setup-dialog-audio", 1344, 897, createSetupDialogAudio},
        {"setup-dialog-remove-question", 1344, 897, createSetupDialogRemoveQuestion},
        {"plugin-editor-1176x785", 1176, 785, createPluginEditorView},
        {"plugin-editor-1176x785-license-viewing", 1176, 785, createLicenseViewerViewingView},
        {"plugin-editor-1176x785-license-acceptance", 1176, 785, createLicenseViewerAcceptanceView},
        {"plugin-editor-1176x785-about-box", 1176, 785, createPluginEditorAboutView},
        {"plugin-editor-1176x785-loaded-keys", 1176, 785, createConnectedMainViewKeys},
        {"plugin-editor-1176x785-loaded-pads", 1176, 785, createConnectedMainViewPads},
        {"intro-page-1", 1512, 987, createFirstIntroPageView},
        {"wavelens-tabs", 672, 672, createWavelensTabs},
        {"wavelens-gain-slices-after-sweep", 672, 672, createWavelensGainSlicesAfterSweep},
        {"wavelens-xy-editor", 672, 672, createWavelensXyEditor},
        {"wavelens-envelope-editor-loop-mode", 672, 672, createWavelensEnvelopeEditorLoopMode},
        {"wavelens-time-editor-synced", 672, 672, createWavelensTimeEditorSynced},
        {"wavelens-time-editor-free-mode", 672, 672, createWavelensTimeEditorFreeMode},
        {"wavelens-pitch-formant-fine-slider", 672, 672, createPitchFormantFineSlider},
        {"wavelens-volume-pan-editor", 672, 672, createVolumePanEditor},
        {"wavelens-filter-editor-low", 672, 672, createFilterEditorLow},
        {"wavelens-filter-editor-band", 672, 672, createFilterEditorBand},
        {"wavelens-filter-editor-off", 672, 672, createFilterEditorOff},
        {"wavelens-reverse-editor-forward", 672, 672, createReverseEditorForward},
        {"wavelens-reverse-editor-reversed", 672, 672, createReverseEditorReversed},
        {"wavelens-intonix-matrix-playing-a", 672, 672, createIntonixMatrixPlayingA},
        {"wavelens-intonix-fifth-mapping", 672, 672, createIntonixFifthMapping},
        {"wavelens-intonix-settings-tab", 672, 672, createIntonixSettingsTab},
        {"wavelens-intonix-instance-limit-overlay", 672, 672, createIntonixInstanceLimitOverlay},
    };
    // These views come as a ready list with their own names and sizes, and are moved to the end so
    // that the order above is kept. The returned list lives until the loop ends, so moving out of
    // its elements is fine.
    for (auto& view : createWindowSizeViews ())
        views.push_back (std::move (view));
    // The result is kept in a variable because the cleanup below must run whether or not the
    // pictures succeeded.
    const int result = runScreenshots (argc, argv, views);
    // The settings singleton is shared by the views and outlives each of them, so it is deleted
    // here, after the last view. It goes before the folder is removed, so that its teardown still
    // finds the HOME it was created in.
    SonivoSettings::deleteInstance ();
    // Removes the temporary HOME with the databases and soundbanks that the views left in it. The
    // path is the one made by mkdtemp above, so nothing outside that folder is touched.
    juce::File (home).deleteRecursively ();
    return result;
}
