#pragma once

#include <juce_core/juce_core.h>

/** Reads text the way C's atoi does, without its undefined overflow: optional blanks, an
    optional sign, then decimal digits up to the first other character; 0 when there are no
    digits. Values beyond the 32-bit range are clamped to it. */
inline int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((juce::int64) 1 << 32, value * 10 + (*p - '0'));

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}
