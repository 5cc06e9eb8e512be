/*
 * Fills itself with the folder columns and passes two kinds of change message on to them.
 * connect() joins the library and the prelisten broadcaster; changeListenerCallback() tells them
 * apart by the source.
 */
#include "ui/browser/BrowserListArea.h"

#include "ui/browser/HoverEffectListBox.h"

BrowserListArea::BrowserListArea ()
{
    container.setOpaque (false);
    addAndMakeVisible (container);
    container.toBack ();
    resized ();
}

BrowserListArea::~BrowserListArea ()
{
    // Both pointers are plain ones, so the library and the prelisten area must still exist when
    // this destructor runs.
    if (library != nullptr)
        library->removeChangeListener (this);
    if (prelistenBroadcaster != nullptr)
        prelistenBroadcaster->removeChangeListener (this);
}

void BrowserListArea::connect (BrowserHost& playerHost, BrowserAreas& areas)
{
    library = playerHost.getLibrary ();
    if (library != nullptr)
        library->addChangeListener (this);
    host = &playerHost;
    container.setLibrary (playerHost);
    container.setBrowserOnlyModeParameter (
        playerHost.getControllable ().findParameter ("BrowserOnlyMode"));
    prelistenBroadcaster = areas.getPrelistenBroadcaster ();
    if (prelistenBroadcaster != nullptr)
        prelistenBroadcaster->addChangeListener (this);
}

void BrowserListArea::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == library)
    {
        container.rebuildFromRoot (container.getRootItem ().get ());
        return;
    }

    // Any other source is the prelisten broadcaster. Refreshing the last column is enough here:
    // the path and the selection stay as they are.
    if (auto* last = container.getColumn (container.getNumColumns () - 1))
    {
        last->updateContent ();
        last->repaint ();
    }
}

void BrowserListArea::paint (juce::Graphics& g)
{
    // Shows wherever the columns, which are not opaque as a whole, leave the area uncovered.
    g.fillAll (juce::Colour (0xff292a2b));
}

void BrowserListArea::resized ()
{
    container.setBounds (0, 0, getWidth (), getHeight ());
}
