/*
 * Names, opens, probes and copies sample files for export. openSampleStream decides by the URL's
 * prefix between the library and the disk, and both the format probe and the copy read through it.
 * exportSourceSampleFile takes a file name from the source's URL, checks it and hands over to
 * copySampleStreamToFile, which fills a work file and swaps it in at the end. Failures come back
 * as a null stream, 0 or an empty File, so callers have to test the result.
 */
#include "engine/core/LoopFileExport.h"

#include "controllable/toolbox/SaveLeftovers.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <locale>
#include <sstream>

namespace LoopFileExport
{
namespace
{
const juce::String soundbankScheme ("sonivo:");
constexpr int copyPieceBytes = 8192;
constexpr int fileBufferBytes = 16384;
} // namespace

juce::String makeRenderedFileName (const juce::String& sampleUrl, double tempo)
{
    const auto name = sampleUrl.fromLastOccurrenceOf ("/", false, false);
    const auto stem = name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
    std::ostringstream text;
    // The classic locale fixes the decimal point; under another global locale the name could carry
    // a comma.
    text.imbue (std::locale::classic ());
    text << tempo; // general notation, six significant digits
    return stem + "-mod@" + juce::String (text.str ()) + "bpm.wav";
}

std::unique_ptr<juce::InputStream> openSampleStream (const juce::String& url,
                                                     SonivoSampleLibrary* library)
{
    if (url.startsWith (soundbankScheme))
        return std::unique_ptr<juce::InputStream> (
            library != nullptr ? library->createInputStreamForUrl (url) : nullptr);
    // juce::File expects an absolute path, so a relative one is turned away before the constructor
    // sees it.
    if (!juce::File::isAbsolutePath (url))
        return {};
    const juce::File file (url);
    if (!file.existsAsFile ())
        return {};
    return file.createInputStream ();
}

int getSampleBitDepth (const juce::String& url, SonivoSampleLibrary* library)
{
    if (url.startsWith (soundbankScheme))
        return 16;
    auto stream = openSampleStream (url, library);
    if (stream == nullptr)
        return 0;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats ();
    const auto start = stream->getPosition ();
    for (auto* format : formats)
    {
        // Passing false leaves the stream undeleted when a format rejects it, so the next format
        // can still try it.
        if (auto* reader = format->createReaderFor (stream.get (), false))
        {
            stream.release (); // the reader owns it now
            const std::unique_ptr<juce::AudioFormatReader> owned (reader);
            return (int)reader->bitsPerSample;
        }
        // A rejected attempt may have read part of the header; without the rewind the next format
        // would start in the middle of the data.
        stream->setPosition (start);
    }
    return 0;
}

bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty () && name != "." && name != ".." && !name.containsAnyOf ("/\\");
}

juce::File copySampleStreamToFile (const juce::String& url, const juce::File& destination,
                                   SonivoSampleLibrary* library)
{
    auto input = openSampleStream (url, library);
    if (input == nullptr || destination.getFullPathName ().isEmpty ())
        return {};

    // A failed or partial copy never replaces what the destination held; one killed before its
    // end left its work file.
    SaveLeftovers::removeFor (destination);
    // The temporary file is deleted when this object goes out of scope, so the early returns below
    // leave no partial copy behind.
    juce::TemporaryFile temporary (destination);
    {
        // The inner block closes this stream before the swap below, because some systems refuse to
        // move a file that is still open.
        juce::FileOutputStream output (temporary.getFile (), fileBufferBytes);
        if (output.failedToOpen ())
            return {};
        juce::HeapBlock<char> piece (copyPieceBytes);
        for (;;)
        {
            // A short read is not the end: 20000 bytes may arrive as 8192, 8192 and 3616, and only
            // the following read of 0 stops the loop.
            const int read = input->read (piece.get (), copyPieceBytes);
            if (read <= 0)
                break;
            if (!output.write (piece.get (), (size_t)read))
                return {};
        }
        // Up to 16384 bytes may still sit in the buffer, so a full disk may show only after this
        // flush; the status has to be read after it.
        output.flush ();
        if (output.getStatus ().failed ())
            return {};
    }
    if (!temporary.overwriteTargetFileWithTemporary ())
        return {};
    return destination;
}

juce::File exportSourceSampleFile (SonivoSampleAudioSource& source, SonivoSampleLibrary* library)
{
    const auto url = source.fileName.value.get ();
    const auto name = url.fromLastOccurrenceOf ("/", false, false);
    // The check must precede getChildFile, which resolves ".." to the parent folder. A URL ending
    // in "/" yields an empty name and is refused too.
    if (!isPlainFileName (name))
        return {};
    return copySampleStreamToFile (url, SonivoSettings::getExportFolder ().getChildFile (name),
                                   library);
}
} // namespace LoopFileExport
