/*
 * Shows the soundbank folder with its free space above the product table and keeps both current.
 * The folder line is written again by a timer, by the folder controller's events and after an
 * uninstall, while the table takes its rows from application.products. Choosing a new folder only
 * starts a move in the folder controller; the label changes when that controller reports back or
 * at the next timer tick.
 */
#include "downloader/views/SoundBankView.h"

#include "downloader/core/App.h"
#include "downloader/views/MainWindow.h"

SoundBankView::SoundBankView (App& app) : application (app), productTable (app)
{
    changeButton.onClick = [this] { changeFolder (); };
    addAndMakeVisible (folderLabel);
    addAndMakeVisible (changeButton);
    addAndMakeVisible (productTable);
    addAndMakeVisible (separator);
    application.soundbankFolderController->addListener (this);
    if (application.productController != nullptr)
        application.productController->addListener (this);
    productTable.updateRows (application.products);
    resized ();
    updateFolderLabel ();
    startTimer (refreshIntervalMs);
}

// Both controllers hold a plain pointer to this view, so it has to leave their lists before it
// goes. The folder controller must therefore still exist here.
SoundBankView::~SoundBankView ()
{
    application.soundbankFolderController->removeListener (this);
    if (application.productController != nullptr)
        application.productController->removeListener (this);
}

juce::String SoundBankView::folderLine (const juce::File& folder, juce::int64 freeBytes)
{
    return "Soundbank Folder: " + folder.getFullPathName () + " (" +
           juce::File::descriptionOfSizeInBytes (freeBytes) + " available) ";
}

void SoundBankView::updateFolderLabel ()
{
    const auto folder = application.soundbankFolder;
    folderLabel.setText (folderLine (folder, folder.getBytesFreeOnVolume ()),
                         juce::dontSendNotification);
}

void SoundBankView::timerCallback ()
{
    updateFolderLabel ();
}

void SoundBankView::soundbankFolderChanged ()
{
    updateFolderLabel ();
}

void SoundBankView::productsUpdated ()
{
    productTable.updateRows (application.products);
    resized ();
}

void SoundBankView::uninstallFinished (long long, juce::String error)
{
    // A failed uninstall leaves the line as it is until the next refresh.
    if (error.isEmpty ())
        updateFolderLabel ();
}

void SoundBankView::changeFolder ()
{
    auto* window = findParentComponentOfClass<MainWindow> ();
    if (window == nullptr || !window->services.chooseFolder)
        return;
    // The answer can come after this view has been replaced, at a logout for example. The
    // SafePointer is null by then and the choice is dropped; an empty File starts no move either.
    window->services.chooseFolder ("Choose soundbank folder", application.soundbankFolder,
                                   [safe = juce::Component::SafePointer<SoundBankView> (this)] (
                                       juce::File folder)
                                   {
                                       if (auto* self = safe.getComponent ())
                                           if (folder != juce::File ())
                                               self->moveSoundbanks (folder);
                                   });
}

void SoundBankView::moveSoundbanks (const juce::File& folder)
{
    application.soundbankFolderController->moveSoundbanks (folder);
}

void SoundBankView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
    // Keeps the lines from getting thinner than one unit of the unscaled desktop: at a global
    // scale of 0.5 t is 2, and at 1 or above it is 1.
    const float t = 1.0f / std::min (juce::Desktop::getInstance ().getGlobalScaleFactor (), 1.0f);
    g.setColour (juce::Colour (0xff191919));
    g.fillRect (0.0f, 0.0f, (float)getWidth (), t);
    // Ends exactly at 36, the height that resized gives the bar; the two numbers have to change
    // together.
    g.fillRect (0.0f, 36.0f - t, (float)getWidth (), t);
}

void SoundBankView::resized ()
{
    juce::FlexBox bar;
    bar.items.add (juce::FlexItem (folderLabel).withFlex (1.0f, 1.0f, 0.0f));
    bar.items.add (juce::FlexItem (separator).withFlex (0.0f, 1.0f, 0.0f).withWidth (3.0f));
    bar.items.add (juce::FlexItem (changeButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (110.0f));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (bar).withFlex (0.0f, 1.0f, 0.0f).withHeight (36.0f));
    box.items.add (juce::FlexItem (productTable).withFlex (1.0f, 1.0f, 0.0f));
    box.performLayout (getLocalBounds ());
}
