#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Hides secrets in a text that is logged or shown to the user: every place where one stands
    becomes "[hidden]".

    A service may echo what it was sent in any form, so a secret is found also when it is
    percent-encoded, wholly or in part, with upper- or lower-case hex digits (as a form body or
    an address carries it, "p@ss%20w0rd%26x%3D1"), and with "+" for a blank. A secret marked
    caseless (an e-mail address) is found in any letter case ("DEMO@KESTROVA.TEST").

    No state; any thread.
*/
struct SecretMask
{
    struct Secret
    {
        juce::String text;     ///< empty: nothing to hide
        bool caseless = false; ///< ASCII letters match in either case
    };

    static constexpr const char* replacement = "[hidden]";

    static juce::String apply (const juce::String& text, const std::vector<Secret>& secrets);
};
