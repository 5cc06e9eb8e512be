// A second program on the test's library file, for the tests of two programs at once: opens
// the library in the HOME given on the command line and imports archives the way one of the
// programs does.
//
//   library_probe <home> <way> <start file> <archive>...
//       way "player": the player's import (SonivoLibraryDatabase::addSoundbank);
//       way "downloader": the downloader's (the import replacing the soundbanks of the same
//       title or archive path).
//   Prints "ready" once the library is open, waits until the start file exists (so that two
//   probes begin at the same moment), imports each archive in turn, printing "imported <id>"
//   or "failed <text>" (one line each), and ends with 0.

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"

#include <cstdio>

namespace
{
void say (const juce::String& line)
{
    std::printf ("%s\n", line.replace ("\n", " ").toRawUTF8());
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return 2;
    setenv ("HOME", argv[1], 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);
    const juce::String way (argv[2]);
    const juce::File startFile (juce::String::fromUTF8 (argv[3]));

    const juce::ScopedJuceInitialiser_GUI juce;
    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library.reloadSoundbankList();
    say ("ready");
    while (! startFile.exists())
        juce::Thread::sleep (1);

    // The sample-name grammar's diagnostics would mix with the answers.
    std::freopen ("/dev/null", "w", stderr);
    for (int i = 4; i < argc; ++i)
    {
        const juce::File archive (juce::String::fromUTF8 (argv[i]));
        std::atomic<double> progress { 0.0 };
        if (way == "player")
        {
            const auto result = library.addSoundbank (archive, progress);
            if (const auto* id = std::get_if<juce::int64> (&result))
                say ("imported " + juce::String (*id));
            else
                say ("failed " + std::get<juce::String> (result));
        }
        else
        {
            SoundbankImportOptions options;
            options.replaceSameTitleOrArchive = true;
            const auto result = SonivoSoundbankProvider::loadFromArchive (archive, progress, options);
            if (result.wasSuccessful())
            {
                say ("imported " + juce::String (result.soundbank->getId()));
                result.soundbank->releaseRootFolder();
            }
            else
            {
                say ("failed " + result.errorText);
            }
        }
    }
    return 0;
}
