// The downloader program's entry: the framework creates the application object and runs it.

#include "downloader/core/App.h"

START_JUCE_APPLICATION (App)
