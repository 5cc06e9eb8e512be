/*
 * Builds the main view over test services in several screen layouts, some with an overlay or
 * dialog on top. createHost makes the main component and chooses which parts show. Content on top
 * needs a view that already has its size, so those variants are wrapped in DeferredHost, which
 * adds it at the first resized(). The about box is also shown alone, without a main component.
 */
#include "screenshots/player/MainViewViews.h"

#include "tests/ui/TestPlayerServices.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/player/AboutComponent.h"
#include "ui/player/LoopDrops.h"
#include "ui/player/SonivoMainComponent.h"

namespace sonivo::screenshots
{
namespace
{
using DefaultLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

/** One main component over parameters of the test services, filling the view. */
struct MainViewHost : public juce::Component
{
    MainViewHost () : holder (DefaultLookAndFeel::acquire ())
    {
        // Set before the main component is created, so that it starts with tooltips off.
        services.enableTooltips.value.set (false);
        main = std::make_unique<SonivoMainComponent> (services);
        addAndMakeVisible (*main);
    }
    // The layer was made by the main component and holds a dialog owned here, so it goes before
    // both. Resetting main here also destroys it before the command manager, which is declared
    // after it and which the about box refers to.
    ~MainViewHost () override
    {
        dialogLayer.reset ();
        main.reset ();
    }
    void resized () override { main->setBounds (getLocalBounds ()); }

    // Declared first, so it is acquired before and released after everything that may draw with
    // it.
    DefaultLookAndFeel::Ptr holder;
    TestPlayerServices services;
    std::unique_ptr<SonivoMainComponent> main;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<juce::Component> dialog;
    std::unique_ptr<tarvon::Layout::LayoutRoot> dialogLayer;
};

std::unique_ptr<MainViewHost> createHost (bool browser, bool wavelens)
{
    auto host = std::make_unique<MainViewHost> ();
    // The browser is switched on first and set to its wanted state last, so the wavelens bit never
    // changes while the browser is off. For the wavelens-only view the steps are browser on,
    // wavelens on, browser off.
    host->main->updateScreenLayout (SonivoMainComponent::browserBit, true);
    host->main->updateScreenLayout (SonivoMainComponent::wavelensBit, wavelens);
    host->main->updateScreenLayout (SonivoMainComponent::browserBit, browser);
    return host;
}

/** Shows its content once the view has its size, as the editor's commands do in a window. */
struct DeferredHost : public juce::Component
{
    DeferredHost (std::unique_ptr<MainViewHost> h, std::function<void (MainViewHost&)> s)
        : host (std::move (h)), show (std::move (s))
    {
        addAndMakeVisible (*host);
    }
    void resized () override
    {
        host->setBounds (getLocalBounds ());
        // Empties show before calling it, so the content is added just once, even if showing it
        // causes another resize. Later resizes only update the bounds.
        if (show)
            std::exchange (show, nullptr) (*host);
    }
    std::unique_ptr<MainViewHost> host;
    std::function<void (MainViewHost&)> show;
};
} // namespace

std::unique_ptr<juce::Component> createMainViewSplit ()
{
    return createHost (true, true);
}

std::unique_ptr<juce::Component> createMainViewBrowserOnly ()
{
    return createHost (true, false);
}

std::unique_ptr<juce::Component> createMainViewWavelensOnly ()
{
    return createHost (false, true);
}

std::unique_ptr<juce::Component> createMainViewWithAboutOverlay ()
{
    return std::make_unique<DeferredHost> (createHost (true, true), [] (MainViewHost& host) {
        auto* section = new tarvon::Layout::Section ("", nullptr);
        section->attachComponent (new AboutComponent (host.commands), true);
        host.main->showOverlay (section, 2, true);
    });
}

std::unique_ptr<juce::Component> createMainViewWithInstanceLimitOverlay ()
{
    return std::make_unique<DeferredHost> (createHost (true, true), [] (MainViewHost& host) {
        LoopDrops::showInstanceLimitOverlay (*host.main);
    });
}

std::unique_ptr<juce::Component> createMainViewWithDialog ()
{
    return std::make_unique<DeferredHost> (createHost (true, true), [] (MainViewHost& host) {
        host.dialog = tarvon::ChoiceDialog::createTwoChoiceDialog (
            "Replace samples", "Replace the samples of the selected loops?", "Replace", "Cancel");
        // The layer gets a plain pointer, so the dialog is stored in the host to stay alive as
        // long as the layer.
        host.dialogLayer = host.main->createDialogLayer (host.dialog.get (), false, true, 36);
    });
}

std::unique_ptr<juce::Component> createAboutBoxView ()
{
    struct AboutHost : public juce::Component
    {
        AboutHost () : holder (DefaultLookAndFeel::acquire ()), about (commands)
        {
            addAndMakeVisible (about);
        }
        void resized () override { about.setBounds (getLocalBounds ()); }
        // The order matters: the about box takes the command manager in its constructor, so
        // commands must be declared before it.
        DefaultLookAndFeel::Ptr holder;
        juce::ApplicationCommandManager commands;
        AboutComponent about;
    };
    return std::make_unique<AboutHost> ();
}
} // namespace sonivo::screenshots
