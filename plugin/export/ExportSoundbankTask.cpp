/*
 * Gathers the samples of a soundbank's item tree, then copies them one by one below the target
 * folder. Each sample's URL, without its scheme, becomes a relative path that resolveInside must
 * accept before a directory or file is created.
 */
#include "plugin/export/ExportSoundbankTask.h"

#include "engine/core/LoopFileExport.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SonivoSoundbank.h"

namespace
{
// Descends depth first and adds samples in tree order; a sample ends its branch, so its own
// children are not visited.
void collectSoundbankSamples (SonivoLibraryItem* item, SonivoLibraryItem::Array& samples)
{
    if (item == nullptr)
        return;
    if (item->getItemType () == SonivoLibraryItem::soundbankSampleType)
    {
        samples.add (item);
        return;
    }
    for (auto* child : item->getChildren ())
        collectSoundbankSamples (child, samples);
}
} // namespace

ExportSoundbankTask::ExportSoundbankTask (SonivoSoundbank& bank, const juce::File& folder,
                                          SonivoSampleLibrary* l)
    : juce::ThreadWithProgressWindow ("Exporting Soundbank\n'" + bank.getTitle () + "'", true, true),
      soundbank (bank), targetFolder (folder), library (l)
{
}

ExportSoundbankTask::~ExportSoundbankTask () = default;

juce::File ExportSoundbankTask::resolveInside (const juce::File& folder, const juce::String& relative)
{
    // getChildFile takes an absolute path as it stands and drops the parent folder, so such paths
    // are refused before the split.
    if (relative.isEmpty () || relative.startsWithChar ('/') || relative.containsChar ('\\') ||
        juce::File::isAbsolutePath (relative))
        return {};
    auto steps = juce::StringArray::fromTokens (relative, "/", {});
    auto file = folder;
    for (const auto& step : steps)
    {
        // One refused step rejects the whole path; "Kit//kick.wav" has an empty middle step.
        if (!LoopFileExport::isPlainFileName (step))
            return {};
        file = file.getChildFile (step);
    }
    return file.isAChildOf (folder) ? file : juce::File ();
}

void ExportSoundbankTask::run ()
{
    SonivoLibraryItem::Array samples;
    if (auto* root = soundbank.getRootFolder ())
        for (auto* child : root->getChildren ())
            collectSoundbankSamples (child, samples);

    // The full list is built first so that progress has a fixed total.
    const int n = samples.size ();
    for (int k = 0; k < n; ++k)
    {
        if (threadShouldExit ())
            break;
        setProgress ((double)k / (double)n);
        auto* sample = samples.getObjectPointerUnchecked (k);
        const auto url = sample->getUrl ();
        // With the scheme "sonivo:", "sonivo:Kit/kick.wav" leaves "Kit/kick.wav". A URL without
        // its scheme leaves an empty string, which resolveInside refuses.
        const auto relative = url.fromFirstOccurrenceOf (sample->getUrlScheme (), false, false);
        const auto target = resolveInside (targetFolder, relative);
        if (target == juce::File ())
            continue;
        target.getParentDirectory ().createDirectory ();
        LoopFileExport::copySampleStreamToFile (url, target, library);
    }
}
