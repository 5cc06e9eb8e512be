#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Hides secrets in a text that is logged or shown to the user: every place where one stands
    becomes "[hidden]".

    A service may echo what it was sent in any form, so a secret is found in every spelling
    that a form body, an address, a JSON text or a header gives it, character by character
    and mixed:
    - as itself, or percent-encoded with upper- or lower-case hex digits (a character outside
      ASCII as the "%" triples of its UTF-8 bytes), with "+" for a blank ("p%40ss+w0rd");
    - JSON-escaped: "\u" and four hex digits, a character outside the Basic Multilingual Plane
      as a surrogate pair ("\ud83d\ude00"), and the short escapes ("\"", "\\", "\/", "\n"...);
      a surrogate pair that a decoder has left as two characters counts as its character;
    - in base64, standard or URL-safe, with or without padding, also inside a longer base64
      text at any of the three byte alignments (an "Authorization: Basic" value): there the
      whole run of base64 characters around it is hidden, as its edge characters carry bits
      of the secret too. Only the characters that the secret alone determines are looked
      for; a secret too short to give at least minBase64Core of them is not looked for in
      base64, so that short words are not taken for it.
    A secret marked caseless is found in any letter case ("DEMO@KESTROVA.TEST").

    No state; any thread.
*/
struct SecretMask
{
    struct Secret
    {
        juce::String text;     ///< empty: nothing to hide
        bool caseless = false; ///< letters match in either case (its base64 does not)
    };

    static constexpr const char* replacement = "[hidden]";
    static constexpr int minBase64Core = 4;

    static juce::String apply (const juce::String& text, const std::vector<Secret>& secrets);
};
