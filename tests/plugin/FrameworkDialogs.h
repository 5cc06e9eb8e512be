#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonivo::test
{
/** The framework's own dialogs that the player's programs open under the player's default
    look, opened the way the player opens them, for tests that judge them and for screenshots:

    - JUCE's Standalone window over the real player, made as JUCE's standalone application
      makes it (through the plug-in's creation function), with its Options menu and the
      "Audio/MIDI Settings" dialog that the menu opens; a silent sound card is added and chosen
      first, so that the dialog's texts never depend on the machine's devices;
    - the file chooser box that juce::FileChooser shows on a desktop without a chooser program
      (the Standalone's "Save current state...", the player's userbank and export choosers),
      over a folder of a few files;
    - the message box of juce::AlertWindow (the Standalone's and the player's warnings);
    - the progress window of juce::ThreadWithProgressWindow (the player's exports and library
      tasks), held at 40 %.

    Each open call returns the window that the framework put on the desktop for it (still the
    framework's), or null when none came up in time. Whatever is open is closed when the object
    goes; the player and its look go with it. Message thread; one object at a time. */
class FrameworkDialogs
{
public:
    FrameworkDialogs ();
    ~FrameworkDialogs ();

    juce::Component* openOptionsMenu ();
    juce::Component* openAudioSettings ();
    juce::Component* openFileChooser ();
    juce::Component* openMessageBox ();
    juce::Component* openProgressWindow ();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace sonivo::test
