/*
 * Turns the member paths of an archive into URL paths by remembering the first spelling of each
 * folder, and finds a member again by replaying the same walk, so the order and choice of members
 * passed to add must match the import's.
 */
#include "library/archive/SampleUrlPaths.h"

bool SampleUrlPaths::isSampleMember (const juce::String& memberPath)
{
    return memberPath.endsWithIgnoreCase (".wav");
}

juce::String SampleUrlPaths::folderPathOf (const juce::String& memberPath)
{
    return memberPath.containsChar ('/') ? memberPath.upToLastOccurrenceOf ("/", false, false) : memberPath;
}

juce::String SampleUrlPaths::fileNameOf (const juce::String& memberPath)
{
    return memberPath.fromLastOccurrenceOf ("/", false, false);
}

juce::String SampleUrlPaths::add (const juce::String& memberPath)
{
    juce::String rawPrefix;
    juce::String canonical;

    auto components = juce::StringArray::fromTokens (folderPathOf (memberPath), "/", "");
    if (components.isEmpty())
        components.add ({}); // a folder with an empty name, as the import files it

    for (const auto& component : components)
    {
        rawPrefix << component.toLowerCase() << "/";
        // The key is the whole lower-case prefix, so folders of the same name under different
        // parents keep separate spellings.
        if (! spellings.contains (rawPrefix))
            spellings.set (rawPrefix, canonical + component + "/");
        canonical = spellings[rawPrefix];
    }

    return canonical + fileNameOf (memberPath);
}

int SampleUrlPaths::findMember (const VXArchive::VXFileArchiveReader& reader, const juce::String& urlPath)
{
    SampleUrlPaths paths;
    for (int i = 0; i < reader.entryPaths.size(); ++i)
    {
        const auto& path = reader.entryPaths[i];
        if (isSampleMember (path) && paths.add (path) == urlPath)
            return i;
    }
    return -1;
}
