/*
 * Asks for the soundbank folder at the first start and then gives way to the login form. The
 * button opens the window's folder chooser, whose answer goes to folderChosen. That method
 * publishes the folder, stores it in the user settings, has the download controller rescan and, as
 * its last step, replaces this view.
 */
#include "downloader/views/WelcomeView.h"

#include "downloader/core/App.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MainWindow.h"

// The hover and pressed flags are not passed on; the shared drawing routine gets the button
// itself.
void SetBoundbankFolderButton::paintButton (juce::Graphics& g, bool, bool)
{
    LoginButton::paintRoundedButton (g, *this);
}

WelcomeView::WelcomeView (App& app)
    : folderButton (std::make_unique<SetBoundbankFolderButton> ("Set Folder")), application (app)
{
    title.setText ("Select soundbank folder", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    explanation.setText ("Please choose your soundbank folder by clicking the button below.\n\n"
                         "The Downloader will save all soundbanks in the selected folder.\n\n"
                         "You can change the folder any time later.",
                         juce::dontSendNotification);
    explanation.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    addAndMakeVisible (explanation);
    addAndMakeVisible (*folderButton);
    folderButton->onClick = [this] { chooseFolder (); };
}

void WelcomeView::chooseFolder ()
{
    auto* window = findParentComponentOfClass<MainWindow> ();
    // Without a MainWindow above this view, or with no chooser set in its services, a click does
    // nothing.
    if (window == nullptr || !window->services.chooseFolder)
        return;
    // The view may be destroyed while the chooser is open; the SafePointer then drops the answer.
    window->services.chooseFolder (
        "Choose soundbank folder", application.soundbankFolder,
        [safe = juce::Component::SafePointer<WelcomeView> (this)] (juce::File folder)
        {
            if (auto* self = safe.getComponent ())
                self->folderChosen (folder);
        });
}

void WelcomeView::folderChosen (const juce::File& folder)
{
    // An empty File means that nothing was chosen: the view stays and no setting is written.
    if (folder == juce::File ())
        return;

    auto& app = application;
    // Comes before the rescan below, which has to find the new folder in place.
    app.publishSoundbankFolder (folder);
    app.settings->userSettings->setValue (SettingsKeys::soundbankFolder, folder.getFullPathName ());
    app.settings->userSettings->setValue (SettingsKeys::wasInitialSoundbankFolderChosenByUser,
                                          true);
    // The folder controller is bypassed, so its listener call that would rescan the folder
    // does not happen: rescan here, or soundbanks already there read as missing.
    app.downloadController->soundbankFolderChanged ();

    // Replaces (destroys) this view: nothing of it is touched after this line.
    if (auto* main = findParentComponentOfClass<MainWindow::MainComponent> ())
        main->setContent (std::make_unique<LoginView> (app));
}

void WelcomeView::paint (juce::Graphics& g)
{
    paintInnerPanel (g, getLocalBounds ());
}

void WelcomeView::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (title).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    // The gaps above and below share the spare height 0.6 to 1, which puts the text and button a
    // little above the middle. The fixed items need 30 + 150 + 30 + 2 × 10 = 230, so a panel 390
    // high leaves 160: 60 above and 100 below.
    box.items.add (juce::FlexItem ().withFlex (0.6f, 1.0f, 0.0f));
    box.items.add (juce::FlexItem (explanation).withFlex (0.0f, 1.0f, 0.0f).withHeight (150.0f));
    box.items.add (juce::FlexItem (*folderButton)
                       .withFlex (0.0f, 1.0f, 0.0f)
                       .withWidth (100.0f)
                       .withHeight (30.0f)
                       .withMargin (10.0f)
                       .withAlignSelf (juce::FlexItem::AlignSelf::center));
    box.items.add (juce::FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    box.performLayout (innerPanel (getLocalBounds ()));
}
