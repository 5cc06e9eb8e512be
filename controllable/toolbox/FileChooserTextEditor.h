#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tvnControllableToolbox
{
/** A text field with a browse button ("..."): choosing a file or folder puts its full path in
    the field and presses Return in it, so that a bound text editor commits the path.

    Lifecycle: an ordinary component; owns its editor and button.
    Threads: message thread.
*/
class FileChooserTextEditor : public juce::Component, public juce::Button::Listener
{
public:
    FileChooserTextEditor();
    ~FileChooserTextEditor() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** Puts a chosen path in the field and commits it as if the user pressed Return. */
    void applyChosenFile (const juce::File& file);

    bool choosesDirectories = false;
    juce::String title;
    juce::String filePatterns;
    juce::File initialLocation;
    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<juce::TextButton> browseButton;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace tvnControllableToolbox
