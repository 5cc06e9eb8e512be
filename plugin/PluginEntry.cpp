// The plug-in wrapper's creation function: one processor per plug-in instance, on the message
// thread.

#include "plugin/SonivoPluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter ()
{
    return new SonivoPluginProcessor ();
}
