#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "ui/foundation/toolkit/LayoutRoot.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/PendingViews.h"
#include "ui/player/PlayerViewServices.h"
#include "ui/player/TopBarComponent.h"
#include "ui/player/TutorialOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

class SonivoBoundsConstrainer;

/** The whole view of one player instance: top bar, the band with the browser and Wavelens
    screens, and the key assignment area, plus the overlay layer, in-window modal dialogs and
    the process-wide shared tooltip window.

    Lifecycle: built once per instance with its engine services and kept as long as the
    instance; every editor the host opens adds this same component and removes it when it
    closes. The view parameters "DoubleSizeScreenMode" and "BrowserOnlyMode" are registered
    in the engine's root controllable; the destructor leaves every parameter's listener list.
    Threads: message thread only. Parameter changes arrive through the parameters'
    message-thread listener lists. */
class SonivoMainComponent : public juce::Component,
                            public juce::Button::Listener,
                            public tvnControllableAPI::ParameterChangeListener
{
public:
    /** Placement flags of getOverlayArea, showOverlay and showModalDialog. */
    enum Placement
    {
        wholeView = 36,
        withoutWavelensSide = 1,
        withoutBrowserSide = 2,
        withoutKeyAreaBands = 8,
        withoutScreens = 16
    };

    /** Screen flag bit indices. */
    enum ScreenBit
    {
        wavelensBit = 0,
        browserBit = 1
    };

    explicit SonivoMainComponent (PlayerViewServices& services);
    ~SonivoMainComponent () override;

    /** Shows or hides one screen (bit 0 Wavelens, bit 1 browser) and lays out again; hiding
        the last shown screen is refused. */
    void updateScreenLayout (int bit, bool shown);

    /** Puts the library browser screen into its place beside the Wavelens screen, replacing
        the empty stand-in (or an earlier screen) with its bounds and visibility. The browser's
        library lies above this one: the plug-in shell builds the screen over its instance. */
    void setBrowserScreen (std::unique_ptr<juce::Component> screen);

    /** The insets that leave exactly the rectangle covered for a placement. */
    juce::BorderSize<int> getOverlayArea (int placement) const;

    /** Shows a section as the single non-modal overlay, replacing any previous one. */
    tarvon::Layout::Section* showOverlay (tarvon::Layout::Section* section, int placement,
                                          bool dimWholeView);

    /** Runs the dialog's modal loop over the covered rectangle and returns its result code;
        with layerOwnsDialog the dialog is deleted before returning. */
    int showModalDialog (juce::Component* dialog, bool layerOwnsDialog, bool alwaysDim,
                         int placement);

    /** The dimmed layer over the covered rectangle with the dialog in it, attached to this
        component; showModalDialog runs the dialog's loop in it. */
    std::unique_ptr<tarvon::Layout::LayoutRoot> createDialogLayer (juce::Component* dialog,
                                                                   bool layerOwnsDialog,
                                                                   bool alwaysDim, int placement);

    /** Re-applies the window size rule to the editor showing this view; nothing outside an
        editor or before an editor installed its constrainer. */
    void applyWindowConstraints ();

    void parentHierarchyChanged () override;
    void paint (juce::Graphics& g) override;
    void resized () override;
    void buttonClicked (juce::Button*) override {}
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    /** Shows the overlay over the whole view, replacing (deleting) an earlier one. */
    void setTutorialOverlay (std::unique_ptr<TutorialOverlay> overlay);

    /** Deletes the overlay when it is this view's current one and lays the view out again;
        called by the overlay's close square through the message loop. */
    void dropTutorialOverlay (TutorialOverlay* overlay);

    /** The process-wide tooltip window shared by every main component; null when disabled. */
    juce::TooltipWindow* getTooltipWindow () const;

    PlayerViewServices& services;
    tvnControllableHandle::BoolParamDefHandle doubleSizeScreenMode{"DoubleSizeScreenMode"};
    tvnControllableHandle::BoolParamDefHandle browserOnlyMode{"BrowserOnlyMode"};
    juce::BigInteger screenFlags;
    SonivoBoundsConstrainer* boundsConstrainer = nullptr;
    std::unique_ptr<TutorialOverlay> tutorialOverlay;
    juce::DrawablePath logo;
    std::unique_ptr<WavelensScreen> wavelensScreen;
    /** The browser screen; an empty component named "BrowserScreen" until one is set. */
    std::unique_ptr<juce::Component> browserScreen;
    std::unique_ptr<KeyAssignmentArea> keyAssignmentArea;
    std::unique_ptr<TopBarComponent> topBar;
    tarvon::Layout::LayoutRoot overlayRoot;
    int overlayPlacement = wholeView;
    bool overlayDimsWholeView = false;

    struct TooltipHolder
    {
        std::unique_ptr<juce::TooltipWindow> window;
        /** The delay last given to the window (the window has no getter). */
        int delayMs = -1;
    };
    std::shared_ptr<TooltipHolder> tooltipHolder;

    /** Renders the window showing this view; follows the view from editor to editor. */
    juce::OpenGLContext openGLContext;

    /** True when the environment variable SONIVO_DISABLE_OPENGL is set to anything but "0":
        the view is then drawn without OpenGL (for displays where GLX fails). */
    static bool isOpenGLDisabled ();

private:
    void placeOverlayLayer (tarvon::Layout::LayoutRoot& layer, int placement, bool dimWhole);
    void listenToSettings (bool add);

    static constexpr const char* settingNames[] = {"guiWidthOnStartup", "tooltipDelayMs",
                                                   "m_bEnableTooltips", "preferredView"};

    JUCE_DECLARE_NON_COPYABLE (SonivoMainComponent)
};
