/*
 * Runs the main window: its scaling, its start position and the layers inside it, which are a
 * content view between header and footer, an overlay over everything and a popup. During a resize
 * drag the window shows a stretched snapshot; at the end the new width sets the desktop's global
 * scale factor, so the interface is enlarged as a whole. The inner component owns the layers:
 * setContent () and setOverlay () replace theirs, and mouse releases from nested components lead
 * to dismissPopup (). Messages and confirmations all go through setOverlay ().
 */
#include "downloader/views/MainWindow.h"

#include "downloader/views/ConfirmOverlay.h"

#include <algorithm>

//==============================================================================
void MainWindow::Constrainer::Filter::applyEffect (juce::Image&, juce::Graphics& destination,
                                                   float scaleFactor, float)
{
    if (component == nullptr || !snapshot.isValid () || destination.isClipEmpty ())
        return;
    // Stretches the snapshot over the component's present size: one taken 800 px wide and shown in
    // a component of 1200 px is drawn at 1.5 when scaleFactor is 1.
    auto transform = juce::AffineTransform ();
    if (snapshot.getWidth () >= 1 && snapshot.getHeight () >= 1)
        transform = juce::AffineTransform::scale (
            (float)component->getWidth () * scaleFactor / (float)snapshot.getWidth (),
            (float)component->getHeight () * scaleFactor / (float)snapshot.getHeight ());
    destination.drawImageTransformed (snapshot, transform);
}

MainWindow::Constrainer::Constrainer (juce::Component& w) : window (w)
{
    // The ratio and the minimum width govern the size, so the other limits are left wide open.
    // On-screen amounts of 0 let the window be dragged past the screen edges.
    setFixedAspectRatio ((double)logicalWidth / (double)logicalHeight);
    setMinimumWidth (533);
    setMaximumWidth (0x3fffffff);
    setMaximumHeight (0x3fffffff);
    setMinimumHeight (0);
    setMinimumOnscreenAmounts (0, 0, 0, 0);
}

void MainWindow::Constrainer::resizeStart ()
{
    filter.component = &window;
    // Taken before the effect is installed, or the snapshot would itself be drawn through the
    // filter, and before the scale goes to 1.
    filter.snapshot = window.createComponentSnapshot (window.getLocalBounds (), true, 1.0f);
    window.setComponentEffect (&filter);
    auto& desktop = juce::Desktop::getInstance ();
    if (!juce::approximatelyEqual (desktop.getGlobalScaleFactor (), 1.0f))
        desktop.setGlobalScaleFactor (1.0f);
}

void MainWindow::Constrainer::resizeEnd ()
{
    window.setComponentEffect (nullptr);
    window.repaint ();
    filter.component = nullptr;
    auto& desktop = juce::Desktop::getInstance ();
    // A window dragged to 1.5 times logicalWidth gives a scale of 1.5. This works because
    // resizeStart () set the factor to 1, so the width is not already divided by an earlier scale.
    const float scale = (float)window.getWidth () / (float)logicalWidth;
    if (!juce::approximatelyEqual (desktop.getGlobalScaleFactor (), scale))
        desktop.setGlobalScaleFactor (scale);
}

//==============================================================================
MainWindow::MainWindow (App& app, DesktopServices desktopServices)
    : juce::DocumentWindow ("Kestrova Downloader", juce::Colour (0xff555555),
                            juce::DocumentWindow::allButtons),
      services (std::move (desktopServices)), application (app),
      mainComponent (std::make_unique<MainComponent> (app))
{
    setResizable (true, true);
    constrainer = std::make_unique<Constrainer> (*this);
    setConstrainer (constrainer.get ());
    setUsingNativeTitleBar (true);
    setBounds (initialBounds (
        juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea));
    setVisible (true);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get ());
    // Fonts resolved before (a start-up progress window) must not keep their cached typeface.
    juce::Typeface::clearTypefaceCache ();
    setContentNonOwned (mainComponent.get (), false);
}

MainWindow::~MainWindow ()
{
    // The window base class only borrows the content and the constrainer and outlives both, so
    // each is detached before it is destroyed.
    clearContentComponent ();
    setConstrainer (nullptr);
    constrainer.reset ();
    // A default that has been installed by someone else since then stays in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel () == &lookAndFeel.get ())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache ();
    mainComponent.reset ();
}

juce::Rectangle<int> MainWindow::initialBounds (juce::Rectangle<int> area)
{
    // If the area is 100 px narrower than logicalWidth, the centred rectangle starts 50 px left of
    // it. Its width is then cut to the area's, and constrainedWithin () moves it back to the left
    // edge.
    const juce::Rectangle<int> centred (area.getX () + area.getWidth () / 2 - logicalWidth / 2,
                                        area.getY () + area.getHeight () / 2 - logicalHeight / 2,
                                        logicalWidth, logicalHeight);
    return centred
        .withSize (std::min (logicalWidth, area.getWidth ()),
                   std::min (logicalHeight, area.getHeight ()))
        .constrainedWithin (area);
}

void MainWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

void MainWindow::closeButtonPressed ()
{
    if (services.quit)
        services.quit ();
}

void MainWindow::mouseUp (const juce::MouseEvent&)
{
    mainComponent->dismissPopup ();
}

//==============================================================================
MainWindow::MainComponent::MainComponent (App& app) : header (app), application (app)
{
    addAndMakeVisible (header);
    addAndMakeVisible (footer);
    addMouseListener (this, true);
}

MainWindow::MainComponent::~MainComponent ()
{
    // Cleared first, so that a callback still queued by showPopup () finds a null reference.
    masterReference.clear ();
    popup.reset ();
    overlay.reset ();
    if (contentOwned)
        delete content;
}

void MainWindow::MainComponent::setContent (std::unique_ptr<juce::Component> view)
{
    if (content != nullptr)
        removeChildComponent (content);
    // Passing the view that is already shown must not delete it: the pointer is then only released
    // from `view` and kept. A different view takes over after the old one has been removed and
    // deleted.
    if (view.get () != content)
    {
        if (contentOwned)
            delete content;
        content = view.release ();
    }
    else
    {
        view.release ();
    }
    contentOwned = true;
    if (content != nullptr)
    {
        addAndMakeVisible (content);
        resized ();
    }
    // The new content was added on top, so the overlay is raised again and takes the keyboard
    // focus.
    if (overlay != nullptr)
        overlay->toFront (true);
}

void MainWindow::MainComponent::setOverlay (std::unique_ptr<OverlayContainer::Content> content)
{
    // The keyboard goes back where it was before the first of a row of overlays.
    const bool overlayShown = overlay != nullptr && overlay->getParentComponent () == this;
    if (!overlayShown)
        focusBeforeOverlay = juce::Component::getCurrentlyFocusedComponent ();
    if (overlay != nullptr)
        removeChildComponent (overlay.get ());
    // Closing takes the overlay off the screen but keeps the object until another replaces it,
    // because the call can come from the container's own close callback, which must not delete the
    // object it runs in. That is why overlayShown also tests the parent.
    if (content == nullptr)
    {
        // Focus goes back only to a component that is still on screen.
        if (overlayShown && focusBeforeOverlay != nullptr && focusBeforeOverlay->isShowing ())
            focusBeforeOverlay->grabKeyboardFocus ();
        return;
    }

    auto container =
        std::make_unique<OverlayContainer> (std::move (content), [this] { setOverlay (nullptr); });
    overlay = std::move (container);
    addAndMakeVisible (*overlay);
    overlay->toFront (true);
    resized ();
}

void MainWindow::MainComponent::showPleaseWait (juce::String title, juce::String text,
                                                bool closable, juce::String details)
{
    setOverlay (std::make_unique<MessageOverlay> (
        title, text,
        closable ? MessageOverlay::MessageType::info : MessageOverlay::MessageType::pleaseWait,
        details, nullptr));
}

void MainWindow::MainComponent::showSuccessMessage (juce::String title, juce::String text,
                                                    juce::String details)
{
    setOverlay (std::make_unique<MessageOverlay> (title, text, MessageOverlay::MessageType::success,
                                                  details, nullptr));
}

void MainWindow::MainComponent::showErrorMessage (juce::String title, juce::String text)
{
    setOverlay (std::make_unique<MessageOverlay> (title, text, MessageOverlay::MessageType::error,
                                                  juce::String (), nullptr));
}

// Puts the popup's corner at the anchor's centre, tests the bottom edge first and makes at most
// one shift. In 800 x 500 px with the anchor's centre at (720, 30), a popup of 200 x 100 fits
// below (130) but would reach 920 on the right, so it opens leftwards at (520, 30).
juce::Point<int> MainWindow::MainComponent::popupPosition (juce::Rectangle<int> anchor, int width,
                                                           int height, int W, int H)
{
    const int cx = anchor.getX () + anchor.getWidth () / 2;
    const int cy = anchor.getY () + anchor.getHeight () / 2;
    if (cy + height > H)
        return {cx, cy - height};
    if (cx + width > W)
        return {cx - width, cy};
    return {cx, cy};
}

void MainWindow::MainComponent::showPopup (std::unique_ptr<juce::Component>&& newPopup, int width,
                                           int height, juce::Component& anchor)
{
    // The release of the click that opened the popup must not close it.
    removeMouseListener (this);
    popup = std::move (newPopup);
    popupWidth = width;
    popupHeight = height;
    if (popup != nullptr)
    {
        addAndMakeVisible (*popup);
        const auto anchorBounds = getLocalArea (&anchor, anchor.getLocalBounds ());
        popup->setBounds (juce::Rectangle<int> (width, height)
                              .withPosition (popupPosition (anchorBounds, width, height,
                                                            getWidth (), getHeight ())));
    }
    resized ();

    // Posted so that listening resumes only after the current event has been handled. The
    // component may be destroyed before then, hence the weak reference.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<MainComponent> (this)]
        {
            if (auto* self = weak.get ())
            {
                self->removeMouseListener (self);
                self->addMouseListener (self, true);
            }
        });
}

void MainWindow::MainComponent::dismissPopup ()
{
    if (popup == nullptr)
        return;
    // A pointer that is still pressed inside the popup keeps it open, so the popup is not
    // destroyed in the middle of a drag.
    for (auto& source : juce::Desktop::getInstance ().getMouseSources ())
        if (auto* under = source.getComponentUnderMouse ();
            under != nullptr && (under == popup.get () || popup->isParentOf (under)) &&
            source.isDragging ())
            return;
    popup.reset ();
}

void MainWindow::MainComponent::mouseUp (const juce::MouseEvent&)
{
    dismissPopup ();
}

void MainWindow::MainComponent::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (header).withFlex (0.0f, 1.0f, 0.0f).withHeight (35.0f));
    box.items.add (juce::FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    box.items.add (juce::FlexItem (footer).withFlex (0.0f, 1.0f, 0.0f).withHeight (15.0f));
    box.performLayout (getLocalBounds ().toFloat ());

    // Index 1 is the empty growing item between header and footer, so the order of the items above
    // matters. At a height of 500 px it is 500 - 35 - 15 = 450 px high and starts at y = 35.
    if (content != nullptr)
        content->setBounds (box.items.getReference (1).currentBounds.toNearestInt ());
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds ());
}

//==============================================================================
void showConfirmOverlay (MainWindow& window, juce::String title, juce::String text,
                         std::function<void (bool)> callback)
{
    window.getMainComponent ().setOverlay (
        std::make_unique<ConfirmOverlay> (title, text, std::move (callback)));
}
