#pragma once

#include <juce_core/juce_core.h>

/** The key of a prepared sample: the MD5 digest of the URL's UTF-8 bytes as 32 lowercase
    hexadecimal digits, followed, when the render key text is not empty, by "-" and the MD5
    digest of that text. Any thread. */
juce::String makePreparedSampleKey (const juce::String& url, const juce::String& keyText);

/** True for the key of a pre-rendered sample: 32 lowercase hexadecimal digits, "-", 32 more.
    Only such keys name disk-cache files. */
bool isRenderedSampleKey (const juce::String& text);

/** The extension of disk-cache files. */
inline const char* const rawSampleExtension = ".rawsample";

/** True for a disk-cache file's name: a rendered sample key followed by ".rawsample". */
bool isRawSampleFileName (const juce::String& fileName);

/** The temporary name under which a cache file is written before it is renamed. */
juce::String unfinishedRawSampleFileName (const juce::String& fileName);

/** True for the temporary name of a cache file being written. */
bool isUnfinishedRawSampleFileName (const juce::String& fileName);
