#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded monospaced faces (Roboto Mono Regular and Bold) in which all of the player's
// text is set, and the three process-wide typeface handles that share them.
//
// Each handle is empty until first use and is then made from the embedded font data. Every
// product look and feel empties all three when it is destroyed (releaseMonoTypefaces); fonts
// made before keep their own typeface references and stay usable, and the next request makes
// fresh typefaces. Message thread only: the handles are not guarded by a lock.

namespace monoTypefaces
{
/** Regular data: the face of getMonoFontSecondary and of styles that are neither bold nor
    "Medium". */
extern juce::Typeface::Ptr regularTypeface;
/** Also Regular data: the face of getMonoFont and of the style "Medium". */
extern juce::Typeface::Ptr mediumTypeface;
/** Bold data: the face of getMonoBoldFont and of bold styles. */
extern juce::Typeface::Ptr boldTypeface;

/** The handles, each filled first when it is empty. */
juce::Typeface::Ptr regular ();
juce::Typeface::Ptr medium ();
juce::Typeface::Ptr bold ();

/** Empties the handles (bold, medium, regular), dropping this cache's references. */
void release ();
} // namespace monoTypefaces

/** The one way fonts on a typeface are made here: the typeface at the given height. */
juce::Font makeFontOn (const juce::Typeface::Ptr& typeface, float height);

/** Fonts of the given height on mediumTypeface, regularTypeface and boldTypeface. */
juce::Font getMonoFont (float height);
juce::Font getMonoFontSecondary (float height);
juce::Font getMonoBoldFont (float height);
