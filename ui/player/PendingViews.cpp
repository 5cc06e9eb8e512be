#include "ui/player/PendingViews.h"
#include "ui/player/SonivoMainComponent.h"

#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

#include <atomic>

PendingViewPlaceholder::PendingViewPlaceholder (const juce::String& viewName)
{
    setName (viewName);
}

void PendingViewPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222324));
    g.setColour (juce::Colour (0xff353838));
    g.drawRect (getLocalBounds (), 1);
    g.setColour (juce::Colour (0xffb9b9a4));
    // The font is half the height, kept between 8 and 16: a height of 20 gives 10.
    g.setFont (getMonoFont (juce::jlimit (8.0f, 16.0f, (float) getHeight () * 0.5f)));
    g.drawFittedText (getName () + " (placeholder)", getLocalBounds ().reduced (4), juce::Justification::centred, 1);
}

namespace
{
std::atomic<std::unique_ptr<MainMenuSource> (*) ()> mainMenuFactory{nullptr};
} // namespace

std::unique_ptr<MainMenuSource> createMainMenuSource ()
{
    if (auto* factory = mainMenuFactory.load ())
        return factory ();
    return std::make_unique<PendingMainMenu> ();
}

void setMainMenuSourceFactory (std::unique_ptr<MainMenuSource> (*factory) ())
{
    mainMenuFactory.store (factory);
}

void WavelensScreen::setEditor (std::unique_ptr<juce::Component> editorToShow, BindStep bind, ResetStep reset)
{
    // The old editor must leave the child list before the assignment below destroys it. A null
    // editor brings the placeholder back.
    if (editor != nullptr)
        removeChildComponent (editor.get ());
    editor = std::move (editorToShow);
    bindEditor = std::move (bind);
    resetEditor = std::move (reset);
    if (editor != nullptr)
        addAndMakeVisible (*editor);
    // The screen's own size has not changed, so the new editor gets its bounds only through this
    // direct call.
    resized ();
    repaint ();
}

void WavelensScreen::resetEditorParameters ()
{
    // The reset step is optional, and calling an empty std::function would throw.
    if (editor != nullptr && resetEditor)
        resetEditor ();
}

void WavelensScreen::paint (juce::Graphics& g)
{
    if (editor == nullptr)
    {
        PendingViewPlaceholder::paint (g);
        return;
    }
    // The screen is declared opaque, so it must cover the whole clip area itself.
    g.setColour (SonivoPalette::darkColour);
    g.fillRect (g.getClipBounds ());
}

void WavelensScreen::resized ()
{
    if (editor == nullptr)
        return;
    const int w = getWidth (), h = getHeight ();
    // A screen of 400 by 300 gives a side of 280, placed at (60, 10).
    const int s = (int)((float)juce::jmin (w, h) * 0.935f);
    editor->setBounds ((w - s) / 2, (h - s) / 2, s, s);
}

void WavelensScreen::mouseDrag (const juce::MouseEvent& e)
{
    // Either direction counts, after rounding: 10.4 pixels become 10 and do nothing, 10.6 become
    // 11 and open the browser.
    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    if (std::abs (dx) > 10)
        if (auto* main = findParentComponentOfClass<SonivoMainComponent> ())
            main->updateScreenLayout (SonivoMainComponent::browserBit, true);
}
