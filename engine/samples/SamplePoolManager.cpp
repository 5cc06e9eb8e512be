/*
 * Finds prepared samples first in memory, then in the cache folder, and writes them there at once
 * or through a queued job. The two lists run in parallel, one index for key and sample, and hold
 * plain pointers, so a reader must win a reference with tryIncReferenceCount before using an
 * entry. One lock guards the lists and the folder, which the settings listener may replace at any
 * time.
 */
#include "engine/samples/SamplePoolManager.h"

#include "engine/samples/HousekeepingThread.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/RawSampleFile.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SaveSampleToCacheJob.h"

SamplePoolManager::SamplePoolManager (SampleCacheSettings s) : SamplePoolManager (std::move (s), Options {})
{
}

SamplePoolManager::SamplePoolManager (SampleCacheSettings s, Options options) : settings (std::move (s))
{
    // Set without the lock, as no worker thread exists yet.
    cacheFolder = folderFromText (settings.directory->getValue()->toString());
    preparationThread = std::make_unique<SamplePreparationThread> (this);
    // Without the start, both thread objects still exist, so their getters stay valid.
    if (options.startThreads)
        preparationThread->startThread (juce::Thread::Priority::low);
    housekeepingThread = std::make_unique<HousekeepingThread> (*this, settings, std::move (options.freeSpace));
    if (options.startThreads)
        housekeepingThread->startThread (juce::Thread::Priority::background);
    settings.directory->addListener (this, false);
}

SamplePoolManager::~SamplePoolManager()
{
    // Both wait for the work in hand however long it takes, rather than kill a thread by force.
    preparationThread->stopThread (-1);
    // Stopped before the preparation thread is deleted, because housekeeping queues its delete
    // jobs there.
    housekeepingThread->stopThread (-1);
    // The queued jobs go with the thread; a save job may hold the last reference of a sample,
    // which then leaves the lists while they still exist.
    preparationThread.reset();
    housekeepingThread.reset();
    settings.directory->removeListener (this, false);
}

juce::File SamplePoolManager::folderFromText (const juce::String& text)
{
    // An empty File stands for a disabled cache, and the callers test for it: "cache/samples"
    // gives none, a full path is used.
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}

juce::File SamplePoolManager::getCacheFolder() const
{
    const juce::ScopedLock guard (lock);
    return cacheFolder;
}

juce::File SamplePoolManager::getCacheFile (const juce::String& key) const
{
    // One copy serves both the test and the path, so a folder change in between cannot mix the
    // two.
    const auto folder = getCacheFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (key + rawSampleExtension);
}

PreparedSample::Ptr SamplePoolManager::lookup (const juce::String& key)
{
    // Held to the end, the file read included, so other users of the lists wait meanwhile. The
    // lock is recursive, so getCacheFile can take it again.
    const juce::ScopedLock guard (lock);
    for (int i = 0; i < keys.size(); ++i)
    {
        // A sample whose count has reached zero is being destroyed and must not come back.
        if (keys[i] == key && samples[i]->tryIncReferenceCount())
        {
            // The successful try already took one reference and this pointer adds another; the
            // decrement gives the first back. A count of 1 goes to 2, 3 and back to 2.
            PreparedSample::Ptr found (samples[i]);
            samples[i]->decReferenceCount();
            return found;
        }
    }

    // Other keys have no file to look for, since saveToDiskCache never writes them.
    if (! isRenderedSampleKey (key))
        return nullptr;
    const auto file = getCacheFile (key);
    if (file == juce::File() || ! file.existsAsFile())
        return nullptr;

    auto contents = RawSampleFile::read (file, &recycler);
    // A read fills both buffers or neither, so testing one is enough.
    if (contents.forward == nullptr)
    {
        file.deleteFile(); // damaged or short: a miss, and it would fail again
        return nullptr;
    }
    file.setLastModificationTime (juce::Time::getCurrentTime());
    return new PreparedSample (key, this, std::move (contents.forward), std::move (contents.reversed));
}

int SamplePoolManager::saveToDiskCache (PreparedSample::Ptr sample, bool deferred)
{
    if (sample == nullptr)
        return cacheOk;
    if (deferred)
    {
        // The job takes over the reference, which keeps the sample alive until its turn. The
        // result here only says that it was queued; a later write failure does not reach this
        // caller.
        preparationThread->addJob (new SaveSampleToCacheJob (std::move (sample)), false);
        return cacheOk;
    }

    const auto folder = getCacheFolder();
    if (folder == juce::File())
        return cacheDisabled;
    if (! folder.isDirectory() && ! folder.createDirectory())
        return cacheFolderUnavailable;
    if (! isRenderedSampleKey (sample->key))
        return cacheOk; // unprocessed samples are cheap to load again and never cached

    const auto file = folder.getChildFile (sample->key + rawSampleExtension);
    // A file of that name is taken to hold the same audio: it is touched, not compared or
    // rewritten.
    if (file.existsAsFile())
        return file.setLastModificationTime (juce::Time::getCurrentTime()) ? cacheOk : cacheWriteFailed;
    return RawSampleFile::write (file, *sample->forwardBuffer, *sample->reversedBuffer) ? cacheOk : cacheWriteFailed;
}

void SamplePoolManager::saveAllToDiskCache()
{
    // Keeps the list still during the walk; queueing takes the queue's lock inside this one, which
    // is the permitted order.
    const juce::ScopedLock guard (lock);
    for (auto* sample : samples)
    {
        if (! sample->tryIncReferenceCount())
            continue; // being destroyed
        PreparedSample::Ptr held (sample);
        sample->decReferenceCount();
        // Moved, so the reference passes to the job. Dropping a last reference here would take the
        // sample out of the list being walked.
        saveToDiskCache (std::move (held), true);
    }
}

int SamplePoolManager::getNumPooledSamples() const
{
    const juce::ScopedLock guard (lock);
    return samples.size();
}

void SamplePoolManager::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    if (parameter != settings.directory)
        return;
    const auto newFolder = folderFromText (parameter->getValue()->toString());
    juce::File oldFolder;
    {
        const juce::ScopedLock guard (lock);
        oldFolder = cacheFolder;
        cacheFolder = newFolder;
    }
    // Done outside the lock, as disk access may be slow. A single file or subfolder left inside
    // keeps the old folder.
    if (oldFolder != juce::File() && oldFolder != newFolder && oldFolder.isDirectory()
        && oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        oldFolder.deleteFile();
}

void SamplePoolManager::registerSample (PreparedSample& sample)
{
    const juce::ScopedLock guard (lock);
    // Equal keys may be listed twice; lookup then returns the first one still alive.
    keys.add (sample.key);
    samples.add (&sample);
}

void SamplePoolManager::unregisterSample (PreparedSample& sample)
{
    // By identity, not by key: a sample of the same key may have been pooled meanwhile.
    const juce::ScopedLock guard (lock);
    // The one index serves both removals, which keeps the lists in step.
    const int index = samples.indexOf (&sample);
    if (index >= 0)
    {
        samples.remove (index);
        keys.remove (index);
    }
}
