#include "downloader/views/DevelopmentOptions.h"

// Shipped builds: the web service is the one fixed at build time, whatever the command line.
void applyDevelopmentOptions (App::Setup&, const juce::StringArray&) {}
