#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product look and feel: a dark palette with an orange accent, all text in the embedded
    Roboto Mono faces, flat fills in place of the framework's shaded shapes.

    Every look-and-feel class of the player derives from it and overrides only the few drawing
    operations that differ; whatever it does not override is juce::LookAndFeel_V1's behaviour.
    As the framework's default it also styles the framework's own dialogs that the player opens
    (the Standalone's audio settings, file chooser boxes, message boxes, progress windows):
    their windows, drop-down texts, file lists and progress texts get colours of the palette
    that read on its dark panels.
    One instance is the process-wide framework default (ScopedDefaultLookAndFeel); views make
    their own instances for their widgets.

    Lifecycle: the constructor sets the colour table and popupFontHeight; typefaces are made
    on first use. The destructor of every instance, derived ones included, empties the three
    process-wide typeface handles (MonoFonts.h); fonts made before stay drawable.
    Threads: message thread only, like all drawing and measuring of components. */
class SonivoLookAndFeel : public juce::LookAndFeel_V1
{
public:
    SonivoLookAndFeel ();
    ~SonivoLookAndFeel () override;

    /** Height of the popup-menu and tooltip fonts; the main view scales it on the default
        instance with the window. */
    float popupFontHeight;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth () override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowMessageFont () override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont () override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                    int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex,
                               const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex,
                          const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
                          bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    /** Draws the label with text in place of its own text when text is not empty. */
    void drawLabel (juce::Graphics&, juce::Label&, const juce::String& text);
    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    /** 1: "minimise", 2: "maximise", 4: "close"; any other type: null. */
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW,
                          int imageH, const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton&) override;

    /** The framework's progress bar with its text readable over both of its colours. */
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
    /** The framework's file list row with the size and date in the colour of the name. */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&,
                             const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory,
                             bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;

    /** The framework's "up one folder" button with its arrow in the light icon colour. */
    juce::Button* createFileBrowserGoUpButton () override;
    /** The framework's layout; the file chooser box around the browser then hands keys that
        reach it while the focus lies outside it to its file list. */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&,
                                     juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox,
                                     juce::Button* goUpButton) override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&,
                                const juce::String& columnName, int columnId, int width, int height,
                                bool isMouseOver, bool isMouseDown, int columnFlags) override;

private:
    juce::TextLayout layoutTooltipText (float fontHeight, const juce::String& text,
                                        juce::Colour colour);
};
