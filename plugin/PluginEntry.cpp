// The plug-in wrapper's creation function: one processor per plug-in instance, on the message
// thread.

#include "plugin/SonivoPluginProcessor.h"
#include "plugin/editor/MainMenuModel.h"
#include "plugin/editor/SonivoPluginEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter ()
{
    SonivoPluginProcessor::setEditorFactory (&SonivoPluginEditor::create);
    setMainMenuSourceFactory (&MainMenuModel::create);
    return new SonivoPluginProcessor ();
}
