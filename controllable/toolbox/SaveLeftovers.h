#pragma once

#include <juce_core/juce_core.h>

/** Removes the work files that an interrupted save leaves beside the file it saves.

    The framework saves a file through a temporary sibling (juce::TemporaryFile, also behind
    XmlElement::writeTo, PropertiesFile and File::replaceWithText) and renames it over the
    target once it is written whole. A process killed before the rename leaves the target as
    it was, but the sibling stays for good: "<name>_temp<hex><extension>", with a "." in front
    when it is hidden, "_" and a number after the hex digits when that name was taken, and
    "_temp<hex>" once more when a temporary file was itself written through one.

    Only names of exactly that form are removed. In a folder that also holds the user's own
    files (userbanks), a work file must also be empty or begin as the framework writes an XML
    document with the root element that the program saves there.

    A save running in another process at that moment would lose its work file and fail,
    leaving its target as it was; the programs call these at start and before they save, where
    that is as unlikely as two saves of one file at once.

    No state; any thread.
*/
class SaveLeftovers
{
public:
    /** Whether the name is that of a work file of a file named targetName. */
    static bool isWorkFileName (const juce::String& name, const juce::String& targetName);

    /** Removes the work files of the target beside it; returns those it removed. With an XML
        root tag, only those that are empty or begin as a document of that root. */
    static juce::Array<juce::File> removeFor (const juce::File& target,
                                              const juce::String& xmlRootTag = {});

    /** Removes, directly in the folder, the work files of any "<name><extension>" (of any
        file without an extension when it is empty); returns those it removed. With an XML
        root tag, only those that are empty or begin as a document of that root. */
    static juce::Array<juce::File> removeWorkFilesIn (const juce::File& folder,
                                                      const juce::String& extension,
                                                      const juce::String& xmlRootTag = {});

    SaveLeftovers () = delete;
};
