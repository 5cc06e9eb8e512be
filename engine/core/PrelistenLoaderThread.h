#pragma once

#include "engine/core/SonivoPrelistenSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class SonivoPrelistenChain;

/** The thread "PrelistenLoader" that decodes browser samples for the prelisten chain, one at
    a time, so that neither the browser nor the audio thread waits for a file.

    A request replaces any request still pending, so after a running load only the latest
    URL is loaded. An empty URL, or one that no stream can be opened for, clears the source;
    a stream that no registered format reads leaves the source's buffer as it was. After each
    request the chain is told the URL (tempo, "sampleUrl", Intonix settings, sync request).

    Lifecycle: owned by the chain, started by it. The decode reads in blocks and checks for an
    exit request between them, so stopping the thread (waitToStop) never has to kill it: a
    decode asked to exit drops its partial buffer and the thread ends.
    Threads: request and waitToStop on any thread (the message thread); run on its own.
*/
class PrelistenLoaderThread : public juce::Thread
{
public:
    PrelistenLoaderThread (SonivoPrelistenChain& chain, SonivoPrelistenSource* source);
    ~PrelistenLoaderThread () override;

    /** Makes url the one pending request and wakes the thread. */
    void request (const juce::String& url);

    /** Asks the thread to exit and waits until it has, however long the decode it is in
        takes to reach its next block. */
    void waitToStop ();

    /** True while a decode runs (between opening its reader and handing over its buffer). */
    bool isDecoding () const noexcept { return decoding.load (); }

    /** True when no request is pending and the last one has been carried out, the chain
        told included. */
    bool isIdle () const noexcept { return idle.load (); }

    /** Frames read per block of a decode; the exit request is checked between blocks. */
    static constexpr int framesPerRead = 32768;

    void run () override;

private:
    enum class Outcome
    {
        loaded,
        cleared,
        unreadable,
        abandoned
    };

    Outcome load (const juce::String& url);
    juce::InputStream* openStream (const juce::String& url);
    /** Reads the whole file in blocks; null when the thread was asked to exit meanwhile. */
    std::unique_ptr<juce::AudioBuffer<float>> decode (juce::AudioFormatReader& reader);

    juce::CriticalSection lock;
    bool pending = false;
    juce::String pendingUrl;
    SonivoPrelistenChain& chain;
    SonivoPrelistenSource::Ptr source;
    std::atomic<bool> decoding{false};
    std::atomic<bool> idle{true};

    JUCE_DECLARE_NON_COPYABLE (PrelistenLoaderThread)
};
