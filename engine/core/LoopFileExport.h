#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class SonivoSampleAudioSource;
class SonivoSampleLibrary;

/** The file operations behind the player's exports: the name of a loop rendering, a stream
    over a loop's sample as stored, and the byte-for-byte copy of that sample into a file.
    The rendering itself is SonivoEngine::renderLoopToFile.

    Threads: any; the library's streams are safe on any thread. */
namespace LoopFileExport
{
/** "<file name without extension>-mod@<tempo>bpm.wav" for a sample URL or path, the tempo
    written with up to six significant digits and no trailing zeros (120 gives "120"). */
juce::String makeRenderedFileName (const juce::String& sampleUrl, double tempo);

/** A stream over the sample as stored: a "sonivo:" URL through the library, an absolute
    path from its file; null when there is none. */
std::unique_ptr<juce::InputStream> openSampleStream (const juce::String& url,
                                                     SonivoSampleLibrary* library);

/** The bits per sample of the first basic audio format that reads the sample, 16 for a
    "sonivo:" URL (soundbank samples are exported at 16 bits); 0 when nothing reads it. */
int getSampleBitDepth (const juce::String& url, SonivoSampleLibrary* library);

/** A name that stays inside the folder it is a child of: not empty, not "." or "..", and
    without a "/" or "\". */
bool isPlainFileName (const juce::String& name);

/** Copies the sample's bytes as stored into destination, replacing an existing file. The
    bytes go to a temporary file beside it that replaces destination only once complete.
    The destination, or an empty file (nothing changed) when there is no stream for the URL
    or the copy failed. */
juce::File copySampleStreamToFile (const juce::String& url, const juce::File& destination,
                                   SonivoSampleLibrary* library);

/** Copies a loop's sample ("fileName") into the export folder under its own file name; an
    empty file when the name is not a plain file name or the copy failed. */
juce::File exportSourceSampleFile (SonivoSampleAudioSource& source, SonivoSampleLibrary* library);
} // namespace LoopFileExport
