#pragma once

#include "ui/browser/BrowserFolderContainer.h"

/** The browser screen's list area: holds the folder columns and keeps them in step with the
    library (a library change rebuilds them from the root with the remembered selection) and
    with the prelisten area (switching pre-listening on or off refreshes the last column).

    Lifecycle: made by the browser screen; connect() binds it once to the player's services;
    the destructor stops listening. Threads: message thread only. */
class BrowserListArea : public juce::Component, public juce::ChangeListener
{
public:
    BrowserListArea ();
    ~BrowserListArea () override;

    void connect (BrowserHost& host, BrowserAreas& areas);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    BrowserFolderContainer& getContainer () noexcept { return container; }

private:
    BrowserFolderContainer container;
    SonivoSampleLibrary* library = nullptr;
    BrowserHost* host = nullptr;
    juce::ChangeBroadcaster* prelistenBroadcaster = nullptr;
};
