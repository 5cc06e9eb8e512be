/*
 * Moves one URL at a time from request's single slot through run, load and decode into the
 * prelisten source. The slot (pending, pendingUrl and idle) changes under lock, while loading runs
 * outside it, so a new request does not wait for a decode. The chain hears of a URL only after
 * load has dealt with the source, and an abandoned decode ends the thread without telling it.
 */
#include "engine/core/PrelistenLoaderThread.h"

#include "engine/core/SonivoPrelistenChain.h"
#include "engine/looptime/OneShotSampleName.h"
#include "library/database/SonivoSampleLibrary.h"

namespace
{
const juce::String prelistenSoundbankScheme ("sonivo:");
constexpr int idleWaitMs = 60000;
} // namespace

PrelistenLoaderThread::PrelistenLoaderThread (SonivoPrelistenChain& owner,
                                              SonivoPrelistenSource* prelistenSource)
    : juce::Thread ("PrelistenLoader"), chain (owner), source (prelistenSource)
{
}

PrelistenLoaderThread::~PrelistenLoaderThread ()
{
    waitToStop ();
}

void PrelistenLoaderThread::request (const juce::String& url)
{
    {
        const juce::ScopedLock guard (lock);
        pendingUrl = url;
        pending = true;
        // Lowered in the same locked step that raises pending, so run's closing check cannot set
        // idle over a request that has just come in.
        idle = false;
    }
    notify ();
}

void PrelistenLoaderThread::waitToStop ()
{
    signalThreadShouldExit ();
    notify ();
    // No time limit: the decode checks for the exit request between its blocks.
    waitForThreadToExit (-1);
}

void PrelistenLoaderThread::run ()
{
    while (!threadShouldExit ())
    {
        juce::String url;
        bool found = false;
        {
            const juce::ScopedLock guard (lock);
            if (pending)
            {
                url = pendingUrl;
                pendingUrl.clear ();
                pending = false;
                found = true;
            }
        }
        if (!found)
        {
            // The time is only an upper bound: notify ends the wait early, and one sent between
            // the check above and this call makes it return at once.
            wait (idleWaitMs);
            continue;
        }

        source->setUrl (url);
        if (load (url) == Outcome::abandoned)
            return;
        chain.sampleTaken (url);
        // A request may have come in during the load; idle then stays false and the next pass
        // takes that URL.
        const juce::ScopedLock guard (lock);
        if (!pending)
            idle = true;
    }
}

juce::InputStream* PrelistenLoaderThread::openStream (const juce::String& url)
{
    if (url.startsWith (prelistenSoundbankScheme))
    {
        auto* library = source->getLibrary ();
        return library != nullptr ? library->createInputStreamForUrl (url) : nullptr;
    }
    // Any other URL is a plain file path.
    if (!juce::File::isAbsolutePath (url))
        return nullptr;
    return juce::File (url).createInputStream ().release ();
}

PrelistenLoaderThread::Outcome PrelistenLoaderThread::load (const juce::String& url)
{
    std::unique_ptr<juce::InputStream> stream (url.isNotEmpty () ? openStream (url) : nullptr);
    if (stream == nullptr)
    {
        source->setBuffer (nullptr, true);
        return Outcome::cleared;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto start = stream->getPosition ();
    auto& formats = source->getFormatManager ();
    for (int i = 0; i < formats.getNumKnownFormats () && reader == nullptr; ++i)
    {
        // The false leaves the stream with this method when a format refuses it, so the same
        // stream can be rewound and offered to the next one.
        reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get (), false));
        if (reader == nullptr)
            stream->setPosition (start);
    }
    if (reader == nullptr)
        return Outcome::unreadable; // the previous buffer stays
    stream.release ();              // the reader owns it now

    decoding = true;
    auto audio = decode (*reader);
    // The reader goes before decoding turns false, and the stream it owns is closed with it.
    reader = nullptr;
    decoding = false;
    if (audio == nullptr)
        return Outcome::abandoned;

    source->setBuffer (audio.release (), true);
    source->setLooping (!isOneShotSampleName (url));
    return Outcome::loaded;
}

std::unique_ptr<juce::AudioBuffer<float>>
PrelistenLoaderThread::decode (juce::AudioFormatReader& reader)
{
    const int channels = (int)juce::jmax (1u, reader.numChannels);
    // A buffer counts its frames in int: a negative length becomes 0, and one beyond the int range
    // is cut at its maximum.
    const int length = (int)juce::jlimit (
        (juce::int64)0, (juce::int64)std::numeric_limits<int>::max (), reader.lengthInSamples);
    auto audio = std::make_unique<juce::AudioBuffer<float>> (channels, length);
    audio->clear ();
    for (int done = 0; done < length;)
    {
        if (threadShouldExit ())
            return nullptr;
        // The last block is shorter: 70000 frames are read as 32768, 32768 and 4464.
        const int frames = juce::jmin (framesPerRead, length - done);
        reader.read (audio.get (), done, frames, done, true, true);
        done += frames;
    }
    return audio;
}
