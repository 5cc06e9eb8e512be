#pragma once

#include "audiokit/core/MemoryAudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

class SonivoSampleLibrary;

/** The root of the prelisten chain: plays the decoded browser sample from memory, looped or
    once, and keeps the audio formats the loader decodes with and the URL it was last given.

    Lifecycle: reference counted; built by the prelisten chain, shared with its loader. Owns
    the buffer it holds: a new buffer replaces (and frees) the old one on the loader thread,
    and the destructor frees the last.
    Threads: rendered on the audio thread; setBuffer, setLooping and the URL on the loader
    thread; the format manager is used by the loader only (formats are registered before the
    first load).
*/
class SonivoPrelistenSource : public tvnControllableAudio::MemoryAudioSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoPrelistenSource>;

    explicit SonivoPrelistenSource (SonivoSampleLibrary* library);
    ~SonivoPrelistenSource () override;

    /** Writes "sourceLooping". */
    void setLooping (bool shouldLoop) override;

    juce::AudioFormatManager& getFormatManager () noexcept { return formats; }
    SonivoSampleLibrary* getLibrary () const noexcept { return library; }

    void setUrl (const juce::String& newUrl) { url = newUrl; }
    const juce::String& getUrl () const noexcept { return url; }

private:
    juce::AudioFormatManager formats;
    SonivoSampleLibrary* const library;
    juce::String url;

    JUCE_DECLARE_NON_COPYABLE (SonivoPrelistenSource)
};
