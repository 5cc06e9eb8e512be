#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/** The VST3 that this build made, found as a host scans a bundle: empty when it is not there. */
inline juce::PluginDescription findBuiltVst3 (juce::AudioPluginFormatManager& formats,
                                              const char* binaryDirectory)
{
    juce::OwnedArray<juce::PluginDescription> found;
    const auto bundle = juce::File (binaryDirectory).getParentDirectory ().getParentDirectory ();
    for (auto* format : formats.getFormats ())
        if (format->getName () == "VST3")
            format->findAllTypesForFile (found, bundle.getFullPathName ());
    return found.isEmpty () ? juce::PluginDescription () : *found.getFirst ();
}

/** The VST3 in the given bundle (another build's Sonivo.vst3), or an empty description after
    saying so. */
inline juce::PluginDescription findVst3BundleOrSay (juce::AudioPluginFormatManager& formats,
                                                    const juce::String& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats ())
        if (format->getName () == "VST3")
            format->findAllTypesForFile (found, juce::File (bundle).getFullPathName ());
    if (found.isEmpty ())
        std::printf ("no VST3 found in %s\n", bundle.toRawUTF8 ());
    return found.isEmpty () ? juce::PluginDescription () : *found.getFirst ();
}

/** The same, or an empty description after printing where it was looked for. */
inline juce::PluginDescription findBuiltVst3OrSay (juce::AudioPluginFormatManager& formats,
                                                   const char* binaryDirectory)
{
    auto type = findBuiltVst3 (formats, binaryDirectory);
    if (type.name.isEmpty ())
        std::printf ("the built VST3 was not found in %s\n", binaryDirectory);
    return type;
}

/** Points HOME at a new folder under the system's temporary folder (the plug-in's settings,
    library and caches go there, not into the user's), clears the XDG folders, and leaves no
    display: nothing here opens a window, and without one the framework never meets a bare X
    server (no window manager), where it fails on atoms it expects. Returns the folder. */
inline std::filesystem::path useTemporaryHome (const std::string& name)
{
    const auto home =
        std::filesystem::temp_directory_path () / (name + "-" + std::to_string (getpid ()));
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str (), 1);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv (variable);
    unsetenv ("DISPLAY");
    return home;
}

/** Writes a loop file of bars 4/4 bars at bpm and 44.1 kHz (the tempo written in its name as
    the player reads it): a chord on root with a click on every beat. */
inline void writeChordLoop (const juce::File& file, double bpm, double root, double bars = 2.0)
{
    constexpr double rate = 44100.0;
    const int frames = (int)std::lround (bars * 4.0 * 60.0 / bpm * rate);
    const double beat = 60.0 / bpm;
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (double ratio : {1.0, 1.25, 1.5})
                v += std::sin (2.0 * juce::MathConstants<double>::pi * root * ratio * t + c);
            v = 0.05 * v + 0.2 * std::exp (-std::fmod (t, beat) * 60.0);
            audio.setSample (c, i, (float)v);
        }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
}
