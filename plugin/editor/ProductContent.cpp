/*
 * Turns data embedded in the program into the agreement's text and PDF, and draws the introduction
 * pages in code instead of loading them.
 */
#include "plugin/editor/ProductContent.h"

#include <SonivoPlayerContentData.h>

namespace productContent
{
// Passes the size explicitly, so the length does not depend on a terminating zero.
juce::String getAgreementText ()
{
    return juce::String::fromUTF8 (SonivoPlayerContentData::LicenseAgreement_txt,
                                   SonivoPlayerContentData::LicenseAgreement_txtSize);
}

juce::MemoryBlock getAgreementPdf ()
{
    return {SonivoPlayerContentData::LicenseAgreement_pdf,
            (size_t) SonivoPlayerContentData::LicenseAgreement_pdfSize};
}

juce::Image createIntroPage (int index)
{
    if (index < 0 || index >= introPageCount)
        return {};

    // One title per page: raising introPageCount without adding a title would leave a null pointer
    // at the end.
    static const char* const titles[introPageCount] = {
        "Browse the library and pre-listen", "Drop loops on the keys", "Shape a loop in Wavelens"};

    juce::Image page (juce::Image::RGB, introPageWidth, introPageHeight, true);
    juce::Graphics g (page);
    const auto bounds = page.getBounds ().toFloat ();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff292a2b), bounds.getTopLeft (),
                                             juce::Colour (0xff191919), bounds.getBottomRight (),
                                             false));
    g.fillAll ();

    // The part of the window the page explains, as a lighter frame on a sketch of the view.
    const auto view = bounds.reduced (bounds.getWidth () * 0.08f, bounds.getHeight () * 0.18f);
    g.setColour (juce::Colour (0xff353838));
    g.fillRoundedRectangle (view, 24.0f);
    const float thirdWidth = view.getWidth () / 3.0f;
    // Frames the third that belongs to the page. The view is 2540.16 wide (3024 less 8 percent on
    // both sides), so a third is 846.72 and page 1 starts at 241.92 + 846.72 = 1088.64.
    const auto highlighted = view.withWidth (thirdWidth).translated (thirdWidth * (float) index, 0.0f);
    g.setColour (juce::Colour (0xffbfbbb0));
    // The inset of 20 exceeds half the 12-wide stroke, which keeps the frame within its third.
    g.drawRoundedRectangle (highlighted.reduced (20.0f), 24.0f, 12.0f);

    g.setFont (juce::Font (150.0f, juce::Font::bold));
    // The title strip takes the top 16 percent, about 316 pixels, and the sketch starts at 18
    // percent, so they do not overlap. Page numbers count from 1.
    g.drawText (juce::String (index + 1) + " / " + juce::String (introPageCount) + "  " +
                    titles[index],
                bounds.withHeight (bounds.getHeight () * 0.16f).toNearestInt (),
                juce::Justification::centred);
    g.setFont (juce::Font (90.0f));
    g.setColour (juce::Colour (0xffffffff).withAlpha (0.6f));
    // Mirrors the title strip: the lowest 16 percent, below the sketch that ends at 82 percent.
    g.drawText ("Placeholder introduction page made by the Sonivo project",
                bounds.withTrimmedTop (bounds.getHeight () * 0.84f).toNearestInt (),
                juce::Justification::centred);
    return page;
}
} // namespace productContent
