#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The downloader's one look and feel: the framework's dark scheme with the downloader's text,
    progress-bar and scroll-bar colours, every font served by the embedded Roboto Mono Regular,
    and its own drawing of scroll bars, text buttons, progress bars, text editors and popup
    menus.

    Lifecycle: one instance per process, held through juce::SharedResourcePointer by the main
    window, which installs it as the framework's default while it lives.
    Threads: message thread only.
*/
class KestrovaDownloaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestrovaDownloaderLookAndFeel ();
    ~KestrovaDownloaderLookAndFeel () override;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width,
                        int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar& scrollBar) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button,
                               const juce::Colour& backgroundColour, bool isMouseOverButton,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton,
                         bool isButtonDown) override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                          double progress, const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                   juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                juce::TextEditor& editor) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** The embedded typeface; empty when the platform rejected the font data. */
    juce::Typeface::Ptr getEmbeddedTypeface () const { return typeface; }

    /** The palette that the downloader's views paint with. */
    struct Colours
    {
        static constexpr juce::uint32 ground = 0xff191919;
        static constexpr juce::uint32 panel = 0xff292a2b;
        static constexpr juce::uint32 titleStrip = 0xff363739;
        static constexpr juce::uint32 accent = 0xffff5c00;
        static constexpr juce::uint32 dimming = 0x80000000;
        static constexpr juce::uint32 olive = 0xff929a86;
        static constexpr juce::uint32 text = 0xffb9b9a4;
        static constexpr juce::uint32 progressFill = 0xff8c3b0c;
    };

private:
    juce::Typeface::Ptr typeface;
};
