/*
 * Gathers candidate files by wildcard, narrows them by exact name and then by their first bytes,
 * and deletes what is left. removeFor knows the target and compares names with its stem, while
 * removeWorkFilesIn knows only the extension and tries each place where a work suffix could begin.
 * Both paths share the suffix check, the content check and the deletion.
 */
#include "controllable/toolbox/SaveLeftovers.h"

namespace
{
/** "_temp<hex>", then "_<number>" or nothing, once or more, and nothing else. */
bool isWorkSuffix (juce::String rest)
{
    // Without this the loop would be skipped and the target's own name would pass as one of its
    // work files.
    if (rest.isEmpty ())
        return false;
    // "_temp1a_2_temp3f" loses "_temp1a_2" in the first round and "_temp3f" in the second, and is
    // accepted; "_temp1a.bak" fails in the second round at ".bak".
    while (rest.isNotEmpty ())
    {
        if (!rest.startsWith ("_temp"))
            return false;
        rest = rest.substring (5);
        const auto hex = rest.initialSectionContainingOnly ("0123456789abcdef");
        if (hex.isEmpty ())
            return false;
        rest = rest.substring (hex.length ());
        // A following "_temp" belongs to the next round; read as a number it would have no digits
        // and be refused.
        if (rest.startsWithChar ('_') && !rest.startsWith ("_temp"))
        {
            const auto number = rest.substring (1).initialSectionContainingOnly ("0123456789");
            if (number.isEmpty ())
                return false;
            rest = rest.substring (1 + number.length ());
        }
    }
    return true;
}

juce::String extensionOf (const juce::String& name)
{
    return juce::File ("/" + name).getFileExtension ();
}

/** The file is empty, or its bytes so far are those that the framework writes first for an
    XML document of that root element: the declaration, a blank line and "<" with the tag.
    No root tag: any file. */
bool beginsAsXmlOf (const juce::File& file, const juce::String& rootTag)
{
    if (rootTag.isEmpty ())
        return true;
    // Rendering an empty sample element takes the expected opening from the framework itself.
    const auto document = juce::XmlElement (rootTag).toString ();
    const auto head = document.upToFirstOccurrenceOf ("<" + rootTag, true, false).toStdString ();
    juce::FileInputStream in (file);
    if (!in.openedOk ())
        return false;
    juce::MemoryBlock start;
    in.readIntoMemoryBlock (start, (ssize_t)head.size ());
    // Only as many bytes as the file holds are compared, so a file cut off inside the declaration
    // still matches, and an empty one compares nothing.
    return head.compare (0, start.getSize (), static_cast<const char*> (start.getData ()),
                         start.getSize ()) == 0;
}

juce::Array<juce::File> removeAll (const juce::Array<juce::File>& files)
{
    // A file that cannot be deleted is only missing from the result; no error is raised.
    juce::Array<juce::File> removed;
    for (const auto& file : files)
        if (file.deleteFile ())
            removed.add (file);
    return removed;
}
} // namespace

bool SaveLeftovers::isWorkFileName (const juce::String& name, const juce::String& targetName)
{
    const auto extension = extensionOf (targetName);
    const auto stem = targetName.dropLastCharacters (extension.length ());
    // A target such as ".settings" is all extension and has no stem to match, so nothing counts as
    // its work file.
    if (stem.isEmpty () || !name.endsWith (extension))
        return false;
    // For "bank.xml" the stem is "bank", so ".bank_temp1a.xml" leaves "_temp1a" and matches.
    for (const auto* hiding : {"", ".", ".."})
    {
        const auto start = juce::String (hiding) + stem;
        const auto rest = name.dropLastCharacters (extension.length ());
        if (rest.startsWith (start) && isWorkSuffix (rest.substring (start.length ())))
            return true;
    }
    return false;
}

juce::Array<juce::File> SaveLeftovers::removeFor (const juce::File& target,
                                                  const juce::String& xmlRootTag)
{
    const auto folder = target.getParentDirectory ();
    if (target.getFileName ().isEmpty () || !folder.isDirectory ())
        return {};
    // Collected first, so that nothing is deleted while the folder is still being walked.
    juce::Array<juce::File> leftovers;
    // Hidden files are found too: the framework hides some of its work files.
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*_temp*", juce::File::findFiles))
        if (isWorkFileName (entry.getFile ().getFileName (), target.getFileName ()) &&
            beginsAsXmlOf (entry.getFile (), xmlRootTag))
            leftovers.add (entry.getFile ());
    return removeAll (leftovers);
}

juce::Array<juce::File> SaveLeftovers::removeWorkFilesIn (const juce::File& folder,
                                                          const juce::String& extension,
                                                          const juce::String& xmlRootTag)
{
    if (!folder.isDirectory ())
        return {};

    juce::Array<juce::File> leftovers;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*_temp*" + extension,
                                                            juce::File::findFiles))
    {
        const auto name = entry.getFile ().getFileName ();
        const auto rest = name.dropLastCharacters (extension.length ()).trimCharactersAtStart (".");
        // The name of the file it would have become is what comes before a work suffix.
        bool named = false;
        // Starting at 1 demands a name before the suffix. In "my_temperature_temp1f" the try at 2
        // fails and the one at 14 succeeds.
        for (int at = rest.indexOf (1, "_temp"); at > 0 && !named;
             at = rest.indexOf (at + 1, "_temp"))
            named = isWorkSuffix (rest.substring (at));
        if (named && beginsAsXmlOf (entry.getFile (), xmlRootTag))
            leftovers.add (entry.getFile ());
    }
    return removeAll (leftovers);
}
