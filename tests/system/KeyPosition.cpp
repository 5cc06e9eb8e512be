// Where the Standalone player's window shows a loop's key or pad, for a test that clicks it
// with the X server's pointer: builds the player's editor as the Standalone program does, in
// the same HOME and with the state the Standalone keeps in its settings, and prints
//
//   <editor width> <editor height> <x> <y>
//
// where x, y (in the editor) is a point at which a click reaches the loop's own component and
// nothing drawn over it.
//
//   key_position <settings file> <loop index>
//
// Runs on the X server in DISPLAY.

#include "plugin/SonivoPluginProcessor.h"
#include "plugin/editor/MainMenuModel.h"
#include "plugin/editor/SonivoPluginEditor.h"
#include "tests/support/XErrors.h"
#include "tests/system/ClickablePoint.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SonivoMainComponent.h"
#include "ui/player/SonivoPlayerGUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
/** The state the Standalone program saved ("filterState", the framework's base64 form of
    the state blob). */
juce::MemoryBlock readSavedState (const juce::File& settingsFile)
{
    juce::MemoryBlock blob;
    if (auto settings = juce::XmlDocument::parse (settingsFile))
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                blob.fromBase64Encoding (value->getStringAttribute ("val"));
    return blob;
}

int findKey (const juce::File& settingsFile)
{
    SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
    setMainMenuSourceFactory (&MainMenuModel::create); // as the plug-in's entry point does
    auto processor = std::make_unique<SonivoPluginProcessor> ();
    const auto state = readSavedState (settingsFile);
    if (state.isEmpty ())
    {
        std::cerr << "no saved state in " << settingsFile.getFullPathName () << "\n";
        return 1;
    }
    processor->setStateInformation (state.getData (), (int)state.getSize ());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor ());
    if (editor == nullptr)
    {
        std::cerr << "the player has no editor\n";
        return 1;
    }
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (500);

    int result = 1;
    auto* view = processor->getPlayerInstance ().gui->mainComponent->keyAssignmentArea->loopsView;
    // The loops view shows some of the loops, as keys or as pads: the first one shown.
    for (int k = 0; k < view->keyComponents.size () && result != 0; ++k)
        for (auto* component : {static_cast<juce::Component*> (view->keyComponents[k]),
                                static_cast<juce::Component*> (view->padComponents[k])})
            if (result != 0 && component != nullptr && component->isShowing ())
                if (const auto point = sonivo::test::findClickablePoint (*editor, *component))
                {
                    std::cout << k << " " << editor->getWidth () << " " << editor->getHeight ()
                              << " " << point->x << " " << point->y << "\n";
                    result = 0;
                }
    if (result != 0)
        std::cerr << "the window shows no loop that a click reaches\n";

    editor.reset ();
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    processor.reset ();
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: key_position <settings file>\n";
        return 2;
    }
    // Another program's window may vanish while JUCE asks about it: named, not fatal.
    sonivo::test::ignoreXProtocolErrors ();
    const juce::ScopedJuceInitialiser_GUI gui;
    return findKey (juce::File::getCurrentWorkingDirectory ().getChildFile (argv[1]));
}
