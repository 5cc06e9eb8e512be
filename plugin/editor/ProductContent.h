#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Product content the player carries in the program: the end-user licence agreement as
    text and as a PDF document, and the pages of the introduction. The shipped content is
    project-made placeholder material, each piece saying so in its own content, until the
    publisher supplies the real one. Threads: any (each call builds its own copy). */
namespace productContent
{
/** The agreement text shown by "Show License Agreement". */
juce::String getAgreementText ();

/** The agreement's PDF document, byte for byte as "SAVE AS PDF" writes it. */
juce::MemoryBlock getAgreementPdf ();

/** The number of introduction pages and their size in pixels. */
constexpr int introPageCount = 3;
constexpr int introPageWidth = 3024;
constexpr int introPageHeight = 1974;

/** Introduction page 0 .. introPageCount - 1, drawn on demand; an invalid image for any
    other index. */
juce::Image createIntroPage (int index);
} // namespace productContent
