/*
 * Builds the text keys that identify prepared samples and recognises the file names derived from
 * them. The checks nest: an unfinished name must contain a cache file name, which must contain a
 * two-digest key.
 */
#include "engine/samples/PreparedSampleKey.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String md5Hex (const juce::String& text)
{
    return juce::MD5 (text.toUTF8()).toHexString().toLowerCase();
}

bool isLowerHex (const juce::String& text)
{
    return text.containsOnly ("0123456789abcdef");
}
} // namespace

juce::String makePreparedSampleKey (const juce::String& url, const juce::String& keyText)
{
    auto key = md5Hex (url);
    if (keyText.isNotEmpty())
        key << "-" << md5Hex (keyText);
    return key;
}

bool isRenderedSampleKey (const juce::String& text)
{
    // The length, 32 + 1 + 32, is tested first so that the index and both substrings stay in
    // range. A key made without render text has 32 characters and fails here.
    return text.length() == 65 && text[32] == '-' && isLowerHex (text.substring (0, 32)) && isLowerHex (text.substring (33));
}

bool isRawSampleFileName (const juce::String& fileName)
{
    return fileName.endsWith (rawSampleExtension) && isRenderedSampleKey (fileName.dropLastCharacters ((int) strlen (rawSampleExtension)));
}

juce::String unfinishedRawSampleFileName (const juce::String& fileName)
{
    return fileName + ".partial";
}

bool isUnfinishedRawSampleFileName (const juce::String& fileName)
{
    return fileName.endsWith (".partial") && isRawSampleFileName (fileName.dropLastCharacters (8));
}
