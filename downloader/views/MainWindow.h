#pragma once

#include "downloader/views/DesktopServices.h"
#include "downloader/views/Footer.h"
#include "downloader/views/Header.h"
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/OverlayContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class App;

/** The downloader's one top-level window: native title bar, fixed 1067 : 600 aspect ratio,
    minimum width 533. Its content is the MainComponent: header (35 px), one exchangeable
    content view and the footer (15 px), with at most one overlay and one popup above them.
    Views are laid out at the logical size 1067 × 600; a resize scales the whole interface
    through the global scale factor (width / 1067) when the drag ends.

    Lifecycle: created by App::initialise, deleted by App::shutdown. It holds the shared look
    and feel and installs it as the framework's default while it lives.
    Threads: message thread only. */
class MainWindow : public juce::DocumentWindow
{
public:
    static constexpr int logicalWidth = 1067;
    static constexpr int logicalHeight = 600;

    class MainComponent;

    /** Keeps the aspect ratio and minimum width, and shows a stretched snapshot during a drag. */
    class Constrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        /** Draws a snapshot of the component stretched to its current size, instead of it. */
        class Filter : public juce::ImageEffectFilter
        {
        public:
            void applyEffect (juce::Image& sourceImage, juce::Graphics& destination,
                              float scaleFactor, float alpha) override;

            juce::Image snapshot;
            juce::Component* component = nullptr;
        };

        explicit Constrainer (juce::Component& window);

        void resizeStart () override;
        void resizeEnd () override;

        Filter filter;

    private:
        juce::Component& window;
    };

    explicit MainWindow (App& application,
                         DesktopServices services = DesktopServices::makeDefault ());
    ~MainWindow () override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void closeButtonPressed () override;

    MainComponent& getMainComponent () { return *mainComponent; }

    /** The window's first bounds: 1067 × 600 centred on the user area, clipped into it. */
    static juce::Rectangle<int> initialBounds (juce::Rectangle<int> userArea);

    /** The folder chooser, browser and quit that the views use. */
    const DesktopServices services;

private:
    App& application;
    std::unique_ptr<MainComponent> mainComponent;
    juce::SharedResourcePointer<KestrovaDownloaderLookAndFeel> lookAndFeel;
    std::unique_ptr<Constrainer> constrainer;
};

class MainWindow::MainComponent : public juce::Component
{
public:
    explicit MainComponent (App& application);
    ~MainComponent () override;

    void setContent (std::unique_ptr<juce::Component> view);
    /** Shows the panel in front of everything, replacing any overlay; null takes the overlay
        away. The overlay takes the keyboard, which goes back where it was when the last of a
        row of overlays goes. */
    void setOverlay (std::unique_ptr<OverlayContainer::Content> content);
    void showPleaseWait (juce::String title, juce::String text, bool closable,
                         juce::String details);
    void showSuccessMessage (juce::String title, juce::String text, juce::String details);
    void showErrorMessage (juce::String title, juce::String text);
    void showPopup (std::unique_ptr<juce::Component>&& popup, int width, int height,
                    juce::Component& anchor);

    void resized () override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Deletes the popup unless a mouse button is held over it. */
    void dismissPopup ();

    juce::Component* getContent () const { return content; }
    OverlayContainer* getOverlay () const { return overlay.get (); }
    juce::Component* getPopup () const { return popup.get (); }

    /** Where a popup of the size opens from the anchor's centre in an area of W × H. */
    static juce::Point<int> popupPosition (juce::Rectangle<int> anchor, int width, int height,
                                           int W, int H);

    Header header;
    Footer footer;

private:
    App& application;
    juce::Component* content = nullptr;
    bool contentOwned = false;
    std::unique_ptr<OverlayContainer> overlay;
    juce::Component::SafePointer<juce::Component> focusBeforeOverlay;
    std::unique_ptr<juce::Component> popup;
    int popupWidth = 0, popupHeight = 0;
    juce::WeakReference<MainComponent>::Master masterReference;
    friend class juce::WeakReference<MainComponent>;
};

/** Shows a ConfirmOverlay in the window; the callback gets true for OK, false for Cancel,
    from a posted message after the overlay closed. */
void showConfirmOverlay (MainWindow& window, juce::String title, juce::String text,
                         std::function<void (bool)> callback);
