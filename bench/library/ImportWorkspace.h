#pragma once

#include <juce_core/juce_core.h>

namespace sonivo::bench
{
/** The import benchmarks' archive and library files: a soundbank archive of 5,000 WAV members
    in 200 folders ("Loops/Folder000" ... "Folder199", 25 members each, 0.05 s of a generated
    sine, about 4.4 kB each, names following the sample-name grammar), generated once per
    process, and fresh library files brought to the current schema, each made the default
    database. Everything lives in a temporary folder deleted at destruction. */
struct ImportWorkspace
{
    static constexpr int numFolders = 200;
    static constexpr int membersPerFolder = 25;
    static constexpr int numMembers = numFolders * membersPerFolder;

    ImportWorkspace ();
    ~ImportWorkspace ();

    /** A new library file with the current schema, made the default database. */
    juce::File freshDatabase ();

    /** The one workspace of the process, made on first use. */
    static ImportWorkspace& get ();

    juce::File folder;
    juce::File archive;
    int databases = 0;
};

/** Keeps stderr (the sample-name grammar's diagnostic lines) out of the report while alive. */
struct QuietStderr
{
    QuietStderr ();
    ~QuietStderr ();
    int saved;
};
} // namespace sonivo::bench
