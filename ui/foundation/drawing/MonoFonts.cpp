/*
 * Makes the program's fonts from embedded bytes. A font request goes through one of three global
 * handles, which creates its typeface on first use and reuses it until release empties the
 * handles.
 */
#include "ui/foundation/drawing/MonoFonts.h"

#include "ui/fonts/EmbeddedFonts.h"

namespace monoTypefaces
{
juce::Typeface::Ptr regularTypeface;
juce::Typeface::Ptr mediumTypeface;
juce::Typeface::Ptr boldTypeface;

namespace
{
// Taking the handle by reference lets the new typeface stay in the global for later calls.
juce::Typeface::Ptr filled (juce::Typeface::Ptr& handle, sonivo::fonts::FontData data)
{
    if (handle == nullptr)
        handle = juce::Typeface::createSystemTypefaceFor (data.data, data.size);
    return handle;
}
} // namespace

juce::Typeface::Ptr regular ()
{
    return filled (regularTypeface, sonivo::fonts::robotoMonoRegular ());
}

juce::Typeface::Ptr medium ()
{
    // Same bytes as regular, but kept in a separate handle.
    return filled (mediumTypeface, sonivo::fonts::robotoMonoRegular ());
}

juce::Typeface::Ptr bold ()
{
    return filled (boldTypeface, sonivo::fonts::robotoMonoBold ());
}

void release ()
{
    boldTypeface = nullptr;
    mediumTypeface = nullptr;
    regularTypeface = nullptr;
}
} // namespace monoTypefaces

juce::Font makeFontOn (const juce::Typeface::Ptr& typeface, float height)
{
    // withHeight returns a changed copy, so the typeface itself can serve all heights.
    return juce::Font (typeface).withHeight (height);
}

juce::Font getMonoFont (float height)
{
    return makeFontOn (monoTypefaces::medium (), height);
}

juce::Font getMonoFontSecondary (float height)
{
    return makeFontOn (monoTypefaces::regular (), height);
}

juce::Font getMonoBoldFont (float height)
{
    return makeFontOn (monoTypefaces::bold (), height);
}
