// Writes a state of the built LV2 that jalv loads (jalv -l <folder>): the generated click loop
// on loop 0 without attack, saved at 100 bpm, and real-time master stretching on in the
// settings of the HOME it runs in, where the click loop's file stays.
//
//   lv2_click_state <state folder>
//
// The state is the one the framework's LV2 host saves (the body of a Turtle document), with
// the prefixes it uses and its subject made the document itself, where jalv looks for it.

#include "tests/plugin/HostedClickPlayer.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lv2_click_state <state folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MemoryBlock blob;
    {
        sonivo::test::HostedClickPlayer player ("LV2", true, 48000.0, 512, 100.0, 100.0);
        if (player.plugin == nullptr)
        {
            std::cerr << "cannot load the LV2: " << player.error << "\n";
            return 1;
        }
        player.plugin->getStateInformation (blob);
        player.plugin->releaseResources ();
    }
    const juce::String subject = "<" SONIVO_TEST_LV2_URI "/savedState>";
    auto turtle = blob.toString ();
    if (!turtle.contains (subject))
    {
        std::cerr << "the saved state has no subject " << subject << ":\n" << turtle << "\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory ().getChildFile (argv[1]));
    folder.createDirectory ();
    const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    if (!folder.getChildFile ("state.ttl").replaceWithText (prefixes + turtle.replace (subject, "<>")))
    {
        std::cerr << "cannot write " << folder.getFullPathName () << "\n";
        return 1;
    }
    return 0;
}
