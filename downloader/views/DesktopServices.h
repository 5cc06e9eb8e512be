#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the downloader's views ask of the desktop: a folder chooser, the default web browser
    and the end of the program. The main window holds one set; the program uses the framework's
    (makeDefault), tests put in doubles.

    Threads: message thread only. */
struct DesktopServices
{
    /** Shows a folder chooser with the title, starting at the folder, and calls back with the
        chosen folder, or with an empty juce::File when the user cancelled. */
    std::function<void (const juce::String& title, const juce::File& start,
                        std::function<void (juce::File)> onChosen)>
        chooseFolder;
    /** Opens the address in the default browser. Reached only through openWebPage. */
    std::function<void (const juce::URL& url)> openUrl;
    /** Ends the program (the framework's quit). */
    std::function<void ()> quit;

    static DesktopServices makeDefault ();
};

/** Hands the address to the browser only when it is an http or https address; anything else
    (file:, javascript:, a program's own scheme) could run or open local things, so it is
    dropped. True when it was handed on. */
bool openWebPage (const DesktopServices& services, const juce::URL& url);
