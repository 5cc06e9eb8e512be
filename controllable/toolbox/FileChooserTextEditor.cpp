/*
 * Joins a text editor to a button that opens an asynchronous file dialog, whose result returns
 * through applyChosenFile; the dialog options are read at the click, so they must be set before
 * it.
 */
#include "controllable/toolbox/FileChooserTextEditor.h"

namespace tvnControllableToolbox
{
FileChooserTextEditor::FileChooserTextEditor()
    : textEditor (std::make_unique<juce::TextEditor> ("file name text editor")),
      browseButton (std::make_unique<juce::TextButton> ("fileChooserTrigger"))
{
    browseButton->setButtonText ("...");
    addAndMakeVisible (*textEditor);
    addAndMakeVisible (*browseButton);
    browseButton->addListener (this);
    setSize (300, 32);
}

FileChooserTextEditor::~FileChooserTextEditor()
{
    browseButton->removeListener (this);
}

void FileChooserTextEditor::resized()
{
    // At the initial 300 by 32 the editor is 262 wide and the button spans 264 to 298, leaving
    // two-pixel gaps.
    textEditor->setBounds (0, 0, getWidth() - 38, getHeight());
    browseButton->setBounds (getWidth() - 36, 2, 34, getHeight() - 4);
}

void FileChooserTextEditor::buttonClicked (juce::Button* button)
{
    if (button != browseButton.get())
        return;
    // Kept in a member because the dialog outlives this call.
    chooser = std::make_unique<juce::FileChooser> (title, initialLocation, filePatterns.isEmpty() ? "*" : filePatterns);
    const int flags = juce::FileBrowserComponent::openMode
                      | (choosesDirectories ? juce::FileBrowserComponent::canSelectDirectories
                                            : juce::FileBrowserComponent::canSelectFiles);
    // The callback may run after this component is gone; the pointer is then null and the result
    // is dropped.
    juce::Component::SafePointer<FileChooserTextEditor> safeThis (this);
    chooser->launchAsync (flags, [safeThis] (const juce::FileChooser& fc)
    {
        // A cancelled dialog gives no results, so the text stays.
        if (safeThis != nullptr && fc.getResults().size() > 0)
            safeThis->applyChosenFile (fc.getResult());
    });
}

void FileChooserTextEditor::applyChosenFile (const juce::File& file)
{
    textEditor->setText (file.getFullPathName(), true);
    textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace tvnControllableToolbox
