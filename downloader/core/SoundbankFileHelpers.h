#pragma once

#include <juce_core/juce_core.h>

class SonivoLibraryDatabase;
class SonivoSoundbank;

/** Soundbank file helpers shared by the downloader's controllers and views. No state; any
    thread (readSoundbankTitle opens its own reader, so calls on different files are
    independent). */

/** ".sonivo", compared letter for letter (case included). */
juce::String getSoundbankFileExtension();

/** The file name holds ".sonivo" anywhere (a.sonivo.b counts; Soundbank.SONIVO does not). */
bool hasSoundbankFileExtension (const juce::File& file);

/** The file itself when it has the extension; else the sibling named old name without its
    extension, ".sonivo", then the old extension: Name.part -> Name.sonivo.part. */
juce::File withSoundbankFileExtension (const juce::File& file);

/** The text after the "title" key of the archive's "Info.plist" dict; empty when the file is
    no readable archive, the entry is missing or no XML, or the dict's pairs do not lead to the
    key ("Title" is another key, and a non-key element where a key belongs ends the walk). */
juce::String readSoundbankTitle (const juce::File& archive);

/** As above; problem is set to why the archive or its "Info.plist" could not be read (the
    import's texts, see SonivoSoundbankProvider::readInfoPlist), and cleared when it could. */
juce::String readSoundbankTitle (const juce::File& archive, juce::String& problem);

/** The file reads as a soundbank archive: its directory opens and its "Info.plist" entry is
    XML that BoundedXmlReader reads. What a downloaded soundbank must pass before it replaces
    an installed one. */
bool isReadableSoundbankArchive (const juce::File& archive);

/** The first soundbank of the library (in its order) whose trimmed title equals the title
    exactly and whose archive path names an existing regular file; null otherwise. The pointer
    is valid while the caller holds the library (see SoundbankDatabase). */
SonivoSoundbank* findInstalledSoundbank (SonivoLibraryDatabase& library, const juce::String& title);

/** The archive path names an existing file that is not a folder. */
bool isAvailableArchive (const juce::String& fullPathName);
