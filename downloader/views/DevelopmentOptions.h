#pragma once

#include "downloader/core/App.h"

#include <juce_core/juce_core.h>

/** Points the program at another web service from its command line, for trying it against
    the local stand-in:

        --service-url <base address>   the web service's base address (https only)
        --service-ca <file>            a PEM CA certificate to trust for that service

    Only builds made with the development switch (CMake KESTROVA_DEVELOPMENT=ON) read these;
    every other build ignores them and talks to the shop host it was built for. The options
    live only in the running process: nothing is written to the settings.
    Main thread, before the application object is built. */
void applyDevelopmentOptions (App::Setup& setup, const juce::StringArray& arguments);
