#pragma once

#include "downloader/views/LoginButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class App;

/** The orange "Set Folder" button of the welcome view; drawn as the login button. */
class SetBoundbankFolderButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** The first start's screen: asks for the soundbank folder ("Select soundbank folder", an
    explanation and "Set Folder").

    The choice sets the application's folder directly, without the soundbank folder controller
    (nothing is logged, no folder listener is told), stores "soundbankFolder" and
    "wasInitialSoundbankFolderChosenByUser" (so the next start skips this view), has the
    download controller rescan the folder so that soundbanks already in it count as downloaded,
    and puts the login form in this view's place. A cancelled chooser changes nothing.

    Lifecycle: made by the application's first screen, owned by the main component as its
    content until a folder is chosen. Threads: message thread only. */
class WelcomeView : public juce::Component
{
public:
    explicit WelcomeView (App& application);

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** What the folder button runs; also called with the chooser's answer by tests. */
    void chooseFolder ();
    void folderChosen (const juce::File& folder);

    juce::Label title, explanation;
    std::unique_ptr<SetBoundbankFolderButton> folderButton;

private:
    App& application;
};
