/*
 * Builds the list of named, sized views that picture the browser's two bars, a styled combo box
 * and the small path strip without a running player. A bar view owns a host that answers the bar
 * with fixed parameters and replies; it sets the browser-only mode, connects the bar, then lets
 * the message loop run so that bound controls show their values. The combo box and the path strip
 * need no host and are set up directly. The list holds factories, so a view is built when its
 * factory is called, and it keeps the look and feel acquired for its whole life.
 */
#include "screenshots/browser/BarScreenshots.h"

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "ui/browser/BrowserPrelistenArea.h"
#include "ui/browser/BrowserSyncArea.h"
#include "ui/browser/ComboBoxStyle.h"
#include "ui/browser/SmallBrowser.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

namespace
{
using BarLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

/** The player's side of one bar: "BrowserOnlyMode", the loops view's mapping mode, and the
    prelisten chain's key and Intonix switch. */
struct BarHost : public BrowserHost
{
    // The handles declared below are already constructed when this body runs, so their definitions
    // can be attached to the two controllables. The second argument is the transient flag that
    // addViewParameter also passes on.
    BarHost ()
    {
        root->addParameter (browserOnlyMode.def, true);
        root->addParameter (showAliasNames.def, true);
        root->addParameter (mappingMode.def, true);
        // The choices go in before the value, so "Chromatic" is already one of them when it is
        // set; the root pitch "D" follows the same order.
        for (auto* choice : {"Standard", "Chromatic", "Slices"})
            mappingMode.choices.add (juce::String (choice));
        mappingMode.value.set ("Chromatic");
        for (auto* note : {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"})
            rootPitch.choices.add (juce::String (note));
        rootPitch.value.set ("D");
        chain->addParameter (rootPitch.def, true);
        chain->addParameter (enableIntonix.def, true);
        chain->addParameter (syncToMaster.def, true);
        enableIntonix.value.set (true);
        syncToMaster.value.set (true);
    }

    tvnControllableAPI::Controllable& getControllable () override { return *root; }
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override
    {
        root->addParameter (parameter, transient);
    }
    SonivoSampleLibrary* getLibrary () override { return nullptr; }
    void updateScreenLayout (int, bool) override {}
    bool isScreenShown (int) override { return true; }
    // 0 is what JUCE returns for a menu dismissed without a choice.
    int runPopupMenu (const juce::PopupMenu&) override { return 0; }
    int runModalDialog (tarvon::DialogBase&) override { return 0; }
    bool getPrelistenPosition (juce::int64&, juce::int64&) override { return false; }
    tvnControllableAPI::Controllable* getPrelistenControllable () override { return chain.get (); }
    tvnControllableAPI::Parameter* getMappingModeParameter () override { return mappingMode.def; }
    int findFirstEmptyLoop () override { return 3; }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> chain{
        new tvnControllableLib::BasicControllable ()};
    tvnControllableHandle::BoolParamDefHandle browserOnlyMode{"BrowserOnlyMode"};
    tvnControllableHandle::BoolParamDefHandle showAliasNames{"ShowAliasNamesOnOff"};
    tvnControllableHandle::StringParamDefHandle mappingMode{"mappingMode"};
    tvnControllableHandle::StringParamDefHandle rootPitch{"intonix.rootPitch"};
    tvnControllableHandle::BoolParamDefHandle enableIntonix{"enableIntonixOnPreListening"};
    tvnControllableHandle::BoolParamDefHandle syncToMaster{"syncToMaster"};
};

/** One bar bound to its own host, as the browser screen binds it. */
template <typename Bar> struct BarView : public juce::Component
{
    explicit BarView (bool browserOnly)
    {
        // Set before the connect, so the bar finds the right mode from its first look at the host.
        host.browserOnlyMode.value.set (browserOnly);
        addAndMakeVisible (bar);
        bar.connect (*connector, host);
        // Only the branch for the given bar type is compiled, so neither bar needs the other's
        // methods. The synchronous notification runs the combo box's listeners before the call
        // returns.
        if constexpr (std::is_same_v<Bar, BrowserSyncArea>)
            bar.getScaleCombo ().setSelectedItemIndex (0, juce::sendNotificationSync);
        else
        {
            bar.setSelection (juce::StringArray ("sonivo:Harbour Lights/Loops/Kit/01.wav"), {1});
            bar.setPrelistenActive (true);
        }
        // The bindings show their parameters' values through messages.
        const auto end = juce::Time::getMillisecondCounter () + 100;
        // Dispatches in slices of about 10 ms until 100 ms have passed, since messages posted by
        // one slice may post more.
        while (juce::Time::getMillisecondCounter () < end)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    }
    // Lets go of the connector while the bar and the host still exist; by member order alone the
    // bar would be destroyed first.
    ~BarView () override { connector = nullptr; }

    void resized () override { bar.setBounds (getLocalBounds ()); }

    // Declared first and so destroyed last: the look and feel outlasts the bar that draws with it.
    BarLookAndFeel::Ptr holder{BarLookAndFeel::acquire ()};
    BarHost host;
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{
        new tvnControllableToolbox::ControllableComponentConnector ()};
    Bar bar;
};

/** A selector in the style, enabled or not, showing "major". */
struct ComboView : public juce::Component
{
    explicit ComboView (bool enabled)
    {
        ComboBoxStyle::createComboBox (box, juce::Colour (0xffbfbbb0), {},
                                       new ComboBoxStyle::ToUpperCaseModifier ());
        // Ids start at 1 because JUCE keeps 0 for "nothing selected": "major" is 1 and "minor" is
        // 2, while index 0 below means the first item.
        box.addItemList ({"major", "minor"}, 1);
        box.setSelectedItemIndex (0, juce::dontSendNotification);
        box.setEnabled (enabled);
        addAndMakeVisible (box);
    }
    void resized () override { box.setBounds (getLocalBounds ()); }

    BarLookAndFeel::Ptr holder{BarLookAndFeel::acquire ()};
    juce::ComboBox box;
};

/** The small browser on a sample's three-part URL with the middle segment expanded. */
struct SmallBrowserView : public juce::Component
{
    SmallBrowserView () { addAndMakeVisible (strip); }
    void resized () override
    {
        // The bounds come first, so that the final layout works with the strip's real width. A
        // further resize repeats the same steps and ends in the same state.
        strip.setBounds (getLocalBounds ());
        strip.setPath ("sonivo:Midnight Tape Grooves/Groove Kit 1/01drm080_Groove_C_1.wav");
        strip.setExpandedIndex (1);
        strip.layoutButtons (false);
    }

    BarLookAndFeel::Ptr holder{BarLookAndFeel::acquire ()};
    SmallBrowser strip;
};
} // namespace

// The factories capture nothing, so the list can outlive this call and be moved into another one.
std::vector<sonivo::screenshots::ScreenshotView> barScreenshotViews ()
{
    using View = sonivo::screenshots::ScreenshotView;
    // Bars at the height the browser screen gives them in the 668 x 664 and 1336 x 664 screens.
    return {
        {"browser-prelisten-bar-668x36", 668, 36,
         [] { return std::make_unique<BarView<BrowserPrelistenArea>> (false); }},
        {"browser-prelisten-bar-only-1336x36", 1336, 36,
         [] { return std::make_unique<BarView<BrowserPrelistenArea>> (true); }},
        {"browser-sync-bar-668x36", 668, 36,
         [] { return std::make_unique<BarView<BrowserSyncArea>> (false); }},
        {"browser-sync-bar-only-1336x36", 1336, 36,
         [] { return std::make_unique<BarView<BrowserSyncArea>> (true); }},
        View{"combo-box-style-enabled-100x20", 100, 20, [] { return std::make_unique<ComboView> (true); }},
        View{"combo-box-style-disabled-100x20", 100, 20, [] { return std::make_unique<ComboView> (false); }},
        View{"small-browser-three-segments-300x24", 300, 24,
             [] { return std::make_unique<SmallBrowserView> (); }},
    };
}
