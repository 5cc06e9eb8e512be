#pragma once

#include <juce_core/juce_core.h>

/** Keeps a hostile settings file away from the framework's properties file, which reads any
    file that is not in its binary form as XML with the framework's unbounded parser (whatever
    storage format it was asked for): a settings file nested a few hundred thousand levels
    deep, or holding a self-referring entity, would crash the program at every start.

    prepare() is called before a juce::PropertiesFile is built on the file. A missing file, one
    in the framework's binary form and XML that BoundedXmlReader reads are left alone (a
    merely malformed file is still the framework's to ignore, as before). A refused file is
    renamed beside itself ("<name>.unreadable", or the first free variant of that), so that it
    is kept and a new one is written; when even that fails, the caller must not open the file
    and keeps its settings in memory for this run.

    No state; any thread (the programs call it on the message thread at start-up).
*/
class SettingsFileGuard
{
public:
    struct Outcome
    {
        /** Empty when the file may be opened; else what happened, naming the file. */
        juce::String message;
        /** The refused file could not be moved aside: the caller must not open it. */
        bool mustNotOpen = false;
    };

    static Outcome prepare (const juce::File& settingsFile);

    SettingsFileGuard() = delete;
};
