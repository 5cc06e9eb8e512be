/*
 * Builds the player's whole view and keeps its layout, overlays, tooltips and OpenGL rendering in
 * step with settings and window changes. The two screen flags decide what is shown:
 * updateScreenLayout changes them, and resized derives the bounds of the child views from them.
 * Overlays and dialogs are placed from those bounds, so a layout has to come before them. Settings
 * and the browser-only parameter arrive through parameterChanged, which ends by applying the
 * window constraints again. The component outlives single editors, so the OpenGL context moves to
 * a new parent whenever the hierarchy changes.
 */
#include "ui/player/SonivoMainComponent.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/player/SonivoBoundsConstrainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** The process-wide weak reference to the shared tooltip holder; several instances can
    build their main components at once, so it is read and replaced under a spin lock. */
std::weak_ptr<SonivoMainComponent::TooltipHolder>& sharedTooltipHolder ()
{
    // Being weak, this reference does not keep the holder alive: it goes with the last main
    // component, and the next one creates a new holder.
    static std::weak_ptr<SonivoMainComponent::TooltipHolder> holder;
    return holder;
}

juce::SpinLock& sharedTooltipLock ()
{
    // A function-local static is constructed once on first use, even when several threads get here
    // together.
    static juce::SpinLock lock;
    return lock;
}

/** The product mark: the project's own stand-in, the product name as outlines in the
    bundled bold face. */
juce::Path createProductMark ()
{
    juce::Path path;
    // Only the 5:1 proportion of this box matters, because resized scales the path into a logo
    // area of up to five bar heights by one.
    createTextPath (path, getMonoBoldFont (40.0f), "SONIVO", {0.0f, 0.0f, 200.0f, 40.0f},
                    juce::Justification::centred);
    return path;
}

juce::Rectangle<int> unionSkippingEmpty (juce::Rectangle<int> r, juce::Rectangle<int> other)
{
    // An area without width or height adds nothing, and an empty start value is replaced outright,
    // so the corner at 0, 0 is not drawn into the result.
    if (other.getWidth () <= 0 || other.getHeight () <= 0)
        return r;
    if (r.isEmpty ())
        return other;
    return r.getUnion (other);
}
} // namespace

SonivoMainComponent::SonivoMainComponent (PlayerViewServices& servicesToUse)
    : services (servicesToUse)
{
    // All four child views must exist before setSize below, because resized uses them without
    // checking for null.
    wavelensScreen = std::make_unique<WavelensScreen> ();
    browserScreen = std::make_unique<juce::Component> ("BrowserScreen");
    keyAssignmentArea = std::make_unique<KeyAssignmentArea> (&services);
    topBar = std::make_unique<TopBarComponent> ();

    {
        // Looking up and creating the holder happen under one lock; otherwise two instances
        // starting together could each create their own.
        const juce::SpinLock::ScopedLockType lock (sharedTooltipLock ());
        tooltipHolder = sharedTooltipHolder ().lock ();
        if (tooltipHolder == nullptr)
        {
            tooltipHolder = std::make_shared<TooltipHolder> ();
            sharedTooltipHolder () = tooltipHolder;
        }
    }

    // The image cache may take 8,388,608 bytes. These options are set while the context is still
    // unattached, as JUCE requires for component painting; parentHierarchyChanged attaches it
    // later.
    openGLContext.setImageCacheSize (0x800000);
    openGLContext.setTextureMagnificationFilter (juce::OpenGLContext::linear);
    openGLContext.setComponentPaintingEnabled (true);

    addAndMakeVisible (*wavelensScreen);
    addAndMakeVisible (*browserScreen);
    addAndMakeVisible (*keyAssignmentArea);
    addAndMakeVisible (*topBar);
    addAndMakeVisible (logo);

    logo.setPath (createProductMark ());
    logo.setFill (juce::Colour (0xffc0bbb1));

    browserScreen->setVisible (false);
    setSize (672, 503);

    // The first call leaves only the Wavelens screen shown, the second adds the browser, so the
    // view starts with both and browser-only mode off.
    updateScreenLayout (wavelensBit, true);
    updateScreenLayout (browserBit, true);

    services.addViewParameter (doubleSizeScreenMode.def, true);
    services.addViewParameter (browserOnlyMode.def, true);
    browserOnlyMode.def->addListener (this, false);

    logo.toFront (false);

    listenToSettings (true);
    // Listeners hear only later changes, so the present values are fed in by hand. The delay
    // reaches a window that another instance may already have made; a window created by the second
    // call reads the delay itself.
    if (auto* delay = services.findSetting ("tooltipDelayMs"))
        parameterChanged (delay);
    if (auto* enable = services.findSetting ("m_bEnableTooltips"))
        parameterChanged (enable);
}

SonivoMainComponent::~SonivoMainComponent ()
{
    // Replacing the content root drops the overlay shown last, then the layer is taken off this
    // component while both still exist.
    overlayRoot.createContentRoot ();
    overlayRoot.setHostComponent (nullptr);

    // Leaves the listener lists first, so no parameter change can reach a view that is being taken
    // apart.
    listenToSettings (false);
    browserOnlyMode.def->removeListener (this, false);

    // The context has to let go of its target component before the views it paints are deleted.
    openGLContext.detach ();

    // The last main component to let go of the holder deletes the tooltip window.
    {
        const juce::SpinLock::ScopedLockType lock (sharedTooltipLock ());
        tooltipHolder.reset ();
    }

    // The tutorial overlay goes first, then the views in the reverse of the order in which the
    // constructor made them.
    tutorialOverlay.reset ();
    topBar.reset ();
    keyAssignmentArea.reset ();
    browserScreen.reset ();
    wavelensScreen.reset ();
}

void SonivoMainComponent::listenToSettings (bool add)
{
    // Adding and removing go through the same name list, so the destructor undoes exactly the
    // registrations made by the constructor. Names the services do not know are skipped.
    for (auto* name : settingNames)
        if (auto* setting = services.findSetting (name))
        {
            if (add)
                setting->addListener (this, false);
            else
                setting->removeListener (this, false);
        }
}

juce::TooltipWindow* SonivoMainComponent::getTooltipWindow () const
{
    return tooltipHolder == nullptr ? nullptr : tooltipHolder->window.get ();
}

//==============================================================================
void SonivoMainComponent::updateScreenLayout (int bit, bool shown)
{
    screenFlags.setBit (bit, shown);
    // With only bit 0 set, a request to hide it gives zero, and the bit is put back. A request to
    // show a screen cannot get here, since it leaves at least its own bit set.
    if (screenFlags.isZero ())
        screenFlags.setBit (bit, !shown); // at least one screen stays shown

    const bool wavelensShown = screenFlags[wavelensBit];
    const bool browserShown = screenFlags[browserBit];
    wavelensScreen->setVisible (wavelensShown);
    browserScreen->setVisible (browserShown);

    // Writing this can lead back here through parameterChanged, but that call asks for the
    // Wavelens state the flags already hold, so the exchange settles.
    browserOnlyMode.value.set (browserShown && !wavelensShown);
    doubleSizeScreenMode.value.set (true);

    // The component's own size is unchanged, so JUCE would not call resized by itself. Before the
    // first size is set there is nothing to lay out.
    if (getWidth () > 0 && getHeight () > 0)
        resized ();

    applyWindowConstraints ();
}

void SonivoMainComponent::setBrowserScreen (std::unique_ptr<juce::Component> screen)
{
    if (screen == nullptr)
        return;
    // Same place among the children: the overlays and the logo stay above it.
    const int index = getIndexOfChildComponent (browserScreen.get ());
    // Bounds and visibility are copied while the old screen is still the member, as the move below
    // deletes it.
    screen->setBounds (browserScreen->getBounds ());
    screen->setVisible (browserScreen->isVisible ());
    removeChildComponent (browserScreen.get ());
    browserScreen = std::move (screen);
    // With the old screen removed, the same index is the same place in the stack. Adding it this
    // way leaves the copied visibility untouched.
    addChildComponent (*browserScreen, index);
}

void SonivoMainComponent::setTutorialOverlay (std::unique_ptr<TutorialOverlay> overlay)
{
    // The assignment deletes the earlier overlay, which takes itself out of the children. Passing
    // null therefore just removes it.
    tutorialOverlay = std::move (overlay);
    if (tutorialOverlay != nullptr)
        addAndMakeVisible (*tutorialOverlay);
    resized ();
}

void SonivoMainComponent::dropTutorialOverlay (TutorialOverlay* overlay)
{
    // The request arrives later through the message loop, when another overlay may have taken
    // over. The pointer is only compared and never followed, so a stale one does no harm.
    if (overlay == nullptr || overlay != tutorialOverlay.get ())
        return;
    tutorialOverlay.reset ();
    resized ();
}

void SonivoMainComponent::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();

    // At 672 x 503 the top bar gets round(20.41) = 20 pixels and the key area below round(105.89)
    // = 106, leaving 377 for the screens. The limits keep that remainder from going negative.
    const int t = juce::jmin (h, juce::roundToInt ((float) h * 0.040570177f));
    topBar->setBounds (0, 0, w, t);

    const int k = juce::jmin (h - t, juce::roundToInt ((float) h * 0.21052632f));
    const int b = h - t - k;
    keyAssignmentArea->setBounds (0, t + b, w, k);

    // The margin follows the height of the band: 377 pixels give round(2.07) = 2.
    const int m = juce::roundToInt ((float) b * 0.0054824561f);
    const bool wavelensShown = screenFlags[wavelensBit];
    const float f = wavelensShown ? 0.5f : 1.0f;
    const int g = juce::jmin (w, juce::roundToInt ((float) w * f));

    // Beside the Wavelens screen the browser has a margin only on its left: 336 - 2 = 334 of 672
    // pixels. Alone it has one on both sides: 672 - 2 - 2 = 668.
    const int browserWidth = wavelensShown ? juce::jmax (0, g - m)
                                           : juce::jmax (0, juce::jmax (0, g - m) - m);
    browserScreen->setBounds (m, t + m, browserWidth, juce::jmax (0, juce::jmax (0, b - m) - m));

    // Without room the old bounds are kept, and the next line hides the screen whatever its flag
    // says.
    if (w - g > 0 && b > 0)
        wavelensScreen->setBounds (g, t, w - g, b);
    wavelensScreen->setVisible (wavelensShown && w - g > 0 && b > 0);

    const auto bar = topBar->getBounds ();
    // With a bar 20 high and 672 wide the logo box is 100 x 20 and starts at 672 - 100 - 8 = 564.
    // It lies below the bar, over the screens.
    const int s = juce::jmin (bar.getWidth (), 5 * bar.getHeight ());
    const juce::Rectangle<float> logoArea (
        (float) (bar.getX () + bar.getWidth () - s - (int) (0.4f * (float) bar.getHeight ())),
        (float) (bar.getY () + (int) (1.15f * (float) bar.getHeight ())), (float) s,
        (float) bar.getHeight ());
    logo.setTransformToFit (logoArea, juce::RectanglePlacement::centred);

    if (tutorialOverlay != nullptr)
        tutorialOverlay->setBounds (getLocalBounds ());

    // The insets come from the child bounds just set, so a shown overlay has to be placed again
    // with the placement showOverlay stored.
    if (auto* contentRoot = overlayRoot.getContentRoot ())
    {
        contentRoot->padding = getOverlayArea (overlayPlacement);
        contentRoot->componentInsets =
            overlayDimsWholeView ? juce::BorderSize<int> () : contentRoot->padding;
    }
}

void SonivoMainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

//==============================================================================
juce::BorderSize<int> SonivoMainComponent::getOverlayArea (int placement) const
{
    juce::Rectangle<int> r;
    // This is an equality test, not a bit test. The value 36 contains none of the four exclusion
    // bits, so the unions below still run, but they add only areas inside the view.
    if (placement == wholeView)
        r = getLocalBounds ();

    const auto keys = keyAssignmentArea->getBounds ();
    if ((placement & withoutBrowserSide) == 0)
    {
        const auto browser = browserScreen->getBounds ();
        if ((placement & withoutScreens) == 0)
            r = unionSkippingEmpty (r, browser);
        // The part of the key area under the browser, up to the browser's right edge: at 672 x 503
        // with both screens shown it is 336 x 106 at 0, 397.
        if ((placement & withoutKeyAreaBands) == 0)
            r = unionSkippingEmpty (r, {keys.getX (), keys.getY (), browser.getRight () - keys.getX (),
                                        keys.getHeight ()});
    }
    if ((placement & withoutWavelensSide) == 0)
    {
        const auto wavelens = wavelensScreen->getBounds ();
        if ((placement & withoutScreens) == 0)
            r = unionSkippingEmpty (r, wavelens);
        if ((placement & withoutKeyAreaBands) == 0)
            r = unionSkippingEmpty (r, {wavelens.getX (), keys.getY (),
                                        keys.getRight () - wavelens.getX (), keys.getHeight ()});
    }

    // Turns the rectangle into top, left, bottom and right insets. Placement 9 at 672 x 503 with
    // both screens leaves the browser at 2, 22, sized 334 x 373, which gives 22, 2, 108 and 336.
    // If everything is excluded, the insets use up the whole view.
    return {r.getY (), r.getX (), getHeight () - r.getBottom (), getWidth () - r.getRight ()};
}

void SonivoMainComponent::placeOverlayLayer (tarvon::Layout::LayoutRoot& layer, int placement,
                                             bool dimWhole)
{
    if (auto* contentRoot = layer.getContentRoot ())
    {
        contentRoot->padding = getOverlayArea (placement);
        // The padding confines the content to the placement in both cases. With dimWhole the
        // insets are zero, so the layer itself still spans the whole view.
        contentRoot->componentInsets = dimWhole ? juce::BorderSize<int> () : contentRoot->padding;
    }
}

tarvon::Layout::Section* SonivoMainComponent::showOverlay (tarvon::Layout::Section* section,
                                                           int placement, bool dimWholeView)
{
    // Stored for later use: resized places the overlay again from these values, and
    // createDialogLayer reads the dimming choice.
    overlayPlacement = placement;
    overlayDimsWholeView = dimWholeView;

    // Drops the previous overlay. It has to come before the placement, which writes its insets
    // into the content root that is current at that moment.
    overlayRoot.createContentRoot ();
    placeOverlayLayer (overlayRoot, placement, dimWholeView);

    overlayRoot.setHostComponent (this);
    auto* content = overlayRoot.getContent ();
    auto* added = content == nullptr ? nullptr : content->addSection (section);
    // Laid out here: at an unchanged size the layer would keep the previous placement.
    overlayRoot.rootSection.setBounds (getLocalBounds ());
    return added;
}

std::unique_ptr<tarvon::Layout::LayoutRoot> SonivoMainComponent::createDialogLayer (
    juce::Component* dialog, bool layerOwnsDialog, bool alwaysDim, int placement)
{
    auto layer = std::make_unique<tarvon::Layout::LayoutRoot> ();
    // Whether the layer spans the whole view follows the overlay shown last, as the dialog has no
    // such option of its own.
    placeOverlayLayer (*layer, placement, overlayDimsWholeView);

    // An overlay shown right now already dims the view. The layer's own visible flag stays
    // set after the overlay is hidden, so whether it is attached here is what counts.
    const bool overlayShown = overlayRoot.layoutComponent.getParentComponent () == this;
    // 0xcc is 204 of 255, or 80 percent opaque. Over an overlay the layer stays clear so the view
    // is not darkened twice, unless alwaysDim asks for it.
    layer->setBackground (juce::Colour (0xff191919).withAlpha (
        (juce::uint8) (!alwaysDim && overlayShown ? 0x00 : 0xcc)));

    layer->getContent ()->attachComponent (dialog, layerOwnsDialog);
    layer->setHostComponent (this);
    layer->rootSection.setBounds (getLocalBounds ());
    return layer;
}

int SonivoMainComponent::showModalDialog (juce::Component* dialog, bool layerOwnsDialog,
                                          bool alwaysDim, int placement)
{
    auto layer = createDialogLayer (dialog, layerOwnsDialog, alwaysDim, placement);

    // Blocks until the dialog ends its modal state. The result is kept in a local because an owned
    // dialog is deleted right after.
    const int result = dialog->runModalLoop ();

    if (layerOwnsDialog)
        layer->createContentRoot (); // deletes "Content" and the dialog with it
    else if (auto* parent = dialog->getParentComponent ())
        parent->removeChildComponent (dialog);
    layer->setHostComponent (nullptr);
    return result;
}

//==============================================================================
void SonivoMainComponent::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    const auto& name = parameter->getName ();

    if (parameter.get () == browserOnlyMode.def)
    {
        // Turning browser-only mode on while the browser is hidden would leave no screen.
        // updateScreenLayout then keeps the Wavelens screen and writes the parameter back to
        // false.
        updateScreenLayout (wavelensBit, !parameter->getValue ()->getAsBool ());
    }
    else if (name == "tooltipDelayMs")
    {
        // With tooltips disabled there is no window to receive the delay; it is read from the
        // setting again when one is created.
        if (auto* window = getTooltipWindow ())
        {
            tooltipHolder->delayMs = parameter->getValue ()->getAsInt ();
            window->setMillisecondsBeforeTipAppears (tooltipHolder->delayMs);
        }
    }
    else if (name == "m_bEnableTooltips")
    {
        if (parameter->getValue ()->getAsBool ())
        {
            // Another instance may have created the shared window already, in which case it is
            // kept. A new one starts with the default delay, so the setting is applied through a
            // nested call.
            if (tooltipHolder->window == nullptr)
            {
                tooltipHolder->window = std::make_unique<juce::TooltipWindow> ();
                if (auto* delay = services.findSetting ("tooltipDelayMs"))
                    parameterChanged (delay);
            }
        }
        else
        {
            // The holder is shared, so this removes the tooltips of every main component in the
            // process.
            tooltipHolder->window.reset ();
        }
    }
    else if (name == "preferredView")
    {
        // Zero means the browser alone, and other values bring the Wavelens screen in. Only the
        // parameter is written; its listener changes the layout.
        browserOnlyMode.value.set (parameter->getValue ()->getAsInt () == 0);
    }

    // Runs for every parameter, which is how a change of guiWidthOnStartup takes effect without a
    // branch of its own.
    applyWindowConstraints ();
}

bool SonivoMainComponent::isOpenGLDisabled ()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("SONIVO_DISABLE_OPENGL", {});
    // Any other text disables OpenGL, even "false"; an unset or empty variable leaves it on.
    return value.isNotEmpty () && value != "0";
}

void SonivoMainComponent::parentHierarchyChanged ()
{
    auto* parent = getParentComponent ();
    // Without a parent the view is in no editor, and the context must not stay attached to the one
    // it left.
    if (parent == nullptr)
    {
        openGLContext.detach ();
        return;
    }
    // JUCE calls this for changes further up the hierarchy too, so a context already on this
    // parent is left running.
    if (isOpenGLDisabled () || openGLContext.getTargetComponent () == parent)
        return;

    // Chooses the window's first rendering engine before OpenGL takes over; there is no peer until
    // the view is in a window.
    if (auto* peer = getPeer ())
        peer->setCurrentRenderingEngine (0);

    openGLContext.detach ();
    openGLContext.attachTo (*parent);
}

//==============================================================================
void SonivoMainComponent::applyWindowConstraints ()
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor> ();
    if (boundsConstrainer == nullptr || editor == nullptr)
        return;

    double v = 0.0;
    if (auto* setting = services.findSetting ("guiWidthOnStartup"))
        v = setting->getValue ()->getAsDouble ();

    boundsConstrainer->allowedWidths = {1512.0f, 1344.0f, 1176.0f, 1008.0f};
    // The setting is cut to a whole number before doubling: 756.9 becomes 756 and allows 1512
    // pixels.
    boundsConstrainer->setMaximumWidth ((int) (2.0f * (float) (int) v));
    boundsConstrainer->setFixedAspectRatio ((double) (1512.0f / 1009.0f));
    // Passing the editor its own bounds, with no edge marked as dragged, makes the new limits
    // apply at once and not at the next resize.
    boundsConstrainer->setBoundsForComponent (editor, editor->getBounds (), false, false, false,
                                              false);

    // The font height follows the view's height, about 20 pixels at 1009. It is set on the default
    // look and feel, which the whole process shares; one of another class is left alone.
    if (auto* lookAndFeel = dynamic_cast<SonivoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()))
        lookAndFeel->popupFontHeight = (float) getHeight () * 0.019908117f;
}
