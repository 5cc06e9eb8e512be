/*
 * Stacks the browser's four areas, the list taking the height the three bars leave. Construction
 * wires the areas together and registers two view flags with the host; connect() then looks up
 * "BrowserOnlyMode" and binds the bars, and a change of that flag runs resized() again. The
 * destructor leaves the listener and the bindings before any area goes.
 */
#include "ui/browser/BrowserScreen.h"

#include <cmath>

namespace
{
/** Rounds to the nearest integer, halves to even. */
int roundHalfEven (float value)
{
    return (int)std::nearbyint (value);
}
} // namespace

BrowserScreen::BrowserScreen (BrowserHost& playerHost) : BrowserScreen (playerHost, nullptr)
{
}

BrowserScreen::BrowserScreen (BrowserHost& playerHost, BrowserAreas& browserAreas)
    : BrowserScreen (playerHost, &browserAreas)
{
}

BrowserScreen::BrowserScreen (BrowserHost& playerHost, BrowserAreas* browserAreas)
    : host (playerHost), areas (browserAreas)
{
    syncArea = std::make_unique<BrowserSyncArea> ();
    prelistenArea = std::make_unique<BrowserPrelistenArea> ();
    prelistenArea->setSyncArea (syncArea.get ());
    if (areas == nullptr)
        areas = prelistenArea.get ();
    listArea = std::make_unique<BrowserListArea> ();
    filterArea = std::make_unique<LibraryFilterArea> ();

    addAndMakeVisible (prelistenArea.get ());
    addAndMakeVisible (syncArea.get ());
    addAndMakeVisible (listArea.get ());
    addAndMakeVisible (filterArea.get ());
    prelistenArea->setExplicitFocusOrder (15);

    host.addViewParameter (vivaroSelectionHandle.def, true);
    host.addViewParameter (showAliasNamesHandle.def, true);
}

BrowserScreen::~BrowserScreen ()
{
    if (browserOnlyModeParam != nullptr)
        browserOnlyModeParam->removeListener (this, false);
    barConnector = nullptr; // leaves its bindings while the bars' components exist
    filterArea.reset ();
    listArea.reset ();
    // The prelisten area was given a plain pointer to the sync area, so it goes first.
    prelistenArea.reset ();
    syncArea.reset ();
}

void BrowserScreen::connect ()
{
    browserOnlyModeParam = host.getControllable ().findParameter ("BrowserOnlyMode");
    if (browserOnlyModeParam != nullptr)
        browserOnlyModeParam->addListener (this, false);

    barConnector = new tvnControllableToolbox::ControllableComponentConnector ();
    filterArea->connect (*barConnector, host);
    syncArea->connect (*barConnector, host);
    prelistenArea->connect (*barConnector, host);
}

void BrowserScreen::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    resized ();
}

void BrowserScreen::resized ()
{
    const int w = getWidth ();
    const int h = getHeight ();
    const int share = roundHalfEven ((float)h * areaShare);

    // Filter area, gap, sync and prelisten areas are served in this order, each cut to what is
    // left, so no height turns negative. At h = 600 the share is 32.7, rounded to 33: the list
    // starts at 33 + 2 + 33 = 68 and gets 499 pixels.
    const int h1 = juce::jmin (h, share);
    const int gap = juce::jmin (h - h1, 2);
    const int rest = h - h1 - gap;
    const int h2 = juce::jmin (rest, share);
    const int h3 = juce::jmin (rest - h2, share);

    filterArea->setBounds (0, 0, w, h1);
    syncArea->setBounds (0, h1 + gap, w, h2);
    prelistenArea->setBounds (0, h - h3, w, h3);

    if (browserOnlyModeParam != nullptr)
    {
        const bool browserOnly = browserOnlyModeParam->getValue ()->getAsBool ();
        // Outside browser-only mode the rightmost pixel column stays free; the test for w below 2
        // keeps an empty screen from giving a width of -1.
        const int listWidth = browserOnly ? w : (w < 2 ? 0 : w - 1);
        listArea->setBounds (0, h1 + gap + h2, listWidth, h - h1 - gap - h2 - h3);
    }
}

void BrowserScreen::mouseDrag (const juce::MouseEvent& e)
{
    // Rounded before the test, so 10.4 pixels either way does nothing and 10.6 counts as 11.
    if (std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) > 10)
        host.updateScreenLayout (0, true);
}
