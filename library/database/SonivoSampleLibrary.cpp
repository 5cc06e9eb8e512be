#include "library/database/SonivoSampleLibrary.h"

#include "library/archive/SampleUrlPaths.h"
#include "library/archive/VXFileArchiveReader.h"

SonivoSampleLibrary::SonivoSampleLibrary() : filterOptions (new LibraryFilterOptions())
{
    filterOptions->addChangeListener (this);
}

SonivoSampleLibrary::~SonivoSampleLibrary()
{
    filterOptions->removeChangeListener (this);
    filterOptions = nullptr;
    // The change-broadcaster base cancels a pending change message when it is destroyed.
}

SonivoLibraryItem::Ptr SonivoSampleLibrary::findItemByUrl (SonivoLibraryItem::Array& items, juce::String url)
{
    for (auto* item : items)
    {
        // An empty URL (the placeholder row) begins no URL.
        const auto itemUrl = item->getUrl();
        if (itemUrl.isNotEmpty() && url.startsWith (itemUrl))
            return item;
    }
    return nullptr;
}

juce::InputStream* SonivoSampleLibrary::createInputStreamForUrl (const juce::String& url)
{
    // "scheme:" + title + "/" + member path; the title ends at the first "/".
    const auto afterScheme = url.fromFirstOccurrenceOf (":", false, false);
    const auto title = afterScheme.upToFirstOccurrenceOf ("/", false, false);
    const auto memberPath = url.fromFirstOccurrenceOf ("/", false, false);

    const auto archivePath = getArchivePathForTitle (title);
    if (archivePath.isEmpty())
        return nullptr;

    const juce::File archive (archivePath);
    if (! archive.existsAsFile())
        return nullptr;

    VXArchive::VXFileArchiveReader reader (archive);
    const auto index = SampleUrlPaths::findMember (reader, memberPath);
    if (index < 0)
        return nullptr;

    return reader.createEntryStream ((size_t) index);
}
