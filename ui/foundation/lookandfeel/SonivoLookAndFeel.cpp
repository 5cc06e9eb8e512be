/*
 * Gives the framework's widgets a flat dark style with an orange accent and mono fonts. The
 * constructor stores the palette, and the drawing methods read much of it back through findColour,
 * either on the widget, whose own colours then win, or on this look. Popup menus and tooltips are
 * measured in one method and drawn in another, so both sides of each pair must keep the same font
 * and margins. Progress bars, file rows and title bar buttons are handed to helper functions.
 */
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/lookandfeel/DialogKeyboardFocus.h"
#include "ui/foundation/lookandfeel/DocumentWindowButtons.h"
#include "ui/foundation/lookandfeel/FrameworkDialogDrawing.h"

#include <cmath>

namespace
{
// The alert icon repeats this value with its own alpha as a literal, so a new accent has to be
// entered there too.
constexpr juce::uint32 orange = 0xffff5c00;
} // namespace

SonivoLookAndFeel::SonivoLookAndFeel ()
{
    // Several entries derive from this colour, so changing it moves dialogs, alert windows and
    // scroll bars together. The focused editor outline is the same colour at half alpha,
    // 0x80292a2b.
    const juce::Colour panel (0xff292a2b);
    const std::pair<int, juce::uint32> colours[] = {
        {juce::Label::textColourId, 0xffffffff},
        {juce::TextButton::textColourOffId, 0xffffffff},
        {juce::TextButton::textColourOnId, orange},
        {juce::TextButton::buttonOnColourId, 0xff222324},
        {juce::TextButton::buttonColourId, 0xff222324},
        {juce::TextEditor::textColourId, 0xffb9b9a4},
        {juce::TextEditor::highlightedTextColourId, 0xff000000},
        {juce::TextEditor::focusedOutlineColourId, panel.withAlpha ((juce::uint8)0x80).getARGB ()},
        {juce::ComboBox::backgroundColourId, 0xff222324},
        {juce::ComboBox::arrowColourId, 0xffbfbbb0},
        {juce::ComboBox::buttonColourId, 0xffbfbbb0},
        {juce::ComboBox::outlineColourId, 0x00000000},
        {juce::PopupMenu::backgroundColourId, 0xff0d0d0d},
        {juce::PopupMenu::textColourId, 0xffbfbbb0},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffbfbbb0},
        {juce::PopupMenu::highlightedTextColourId, 0xff0d0d0d},
        {juce::ListBox::outlineColourId, 0x00000000},
        // The device selector writes "(No MIDI inputs available)" into its empty MIDI list in a
        // fixed mid grey, which reads only on a nearly black ground; and it writes it under the
        // list's viewport, which an opaque background makes opaque too and so hides the text.
        // Hence nearly black with an alpha just short of opaque.
        {juce::ListBox::backgroundColourId, 0xfe0d0d0d},
        // Not the accent: the device selector's lists draw unticked channels and MIDI inputs at
        // 60 % of this colour, where the accent cannot be read.
        {juce::ListBox::textColourId, 0xffdfdfdf},
        {juce::ScrollBar::backgroundColourId, panel.getARGB ()},
        {juce::ScrollBar::thumbColourId, panel.brighter (0.4f).getARGB ()},
        {juce::AlertWindow::backgroundColourId, panel.getARGB ()},
        {juce::AlertWindow::textColourId, 0xffffffff},
        {juce::AlertWindow::outlineColourId, 0xff0d0d0d},
        {juce::ProgressBar::foregroundColourId, orange},
        {juce::ProgressBar::backgroundColourId, 0xff0d0d0d},
        {juce::TabbedButtonBar::frontTextColourId, 0xffffffff},
        {juce::TabbedButtonBar::tabTextColourId, 0xffbfbbb0},
        {juce::TabbedComponent::backgroundColourId, 0xff000000},
        {juce::TooltipWindow::textColourId, 0xffbfbbb0},
        {juce::TooltipWindow::backgroundColourId, 0xff191919},
        {juce::TooltipWindow::outlineColourId, orange},
        // The framework's own dialogs under this look (the Standalone's audio settings window,
        // the file chooser box): the base class leaves their texts black or their windows a mid
        // grey, which cannot be read beside the dark panels above.
        {juce::ResizableWindow::backgroundColourId, panel.getARGB ()},
        {juce::ComboBox::textColourId, 0xffdfdfdf},
        {juce::FileChooserDialogBox::titleTextColourId, 0xffffffff},
        {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0xff222324},
        {juce::FileBrowserComponent::currentPathBoxTextColourId, 0xffdfdfdf},
        {juce::FileBrowserComponent::currentPathBoxArrowColourId, 0xffbfbbb0},
        {juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0xff222324},
        {juce::FileBrowserComponent::filenameBoxTextColourId, 0xffdfdfdf},
        {juce::DirectoryContentsDisplayComponent::textColourId, 0xffdfdfdf},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffbfbbb0},
        {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 0xff0d0d0d},
    };
    // These are fallbacks: a component with its own colour for an id keeps it. Subclass
    // constructors run after this loop and can replace single entries. The top byte is alpha, so
    // an entry of 0x00000000 is a colour that is set but paints nothing.
    for (const auto& [id, argb] : colours)
        setColour (id, juce::Colour (argb));
    // Shared by the popup menu font, the menu item size and both tooltip methods, so a change
    // resizes menus and tooltips together.
    popupFontHeight = 14.0f;
}

SonivoLookAndFeel::~SonivoLookAndFeel ()
{
    // Runs for every object of this class and its subclasses, so also when the look of one slider
    // or label goes while other looks live on.
    monoTypefaces::release ();
}

void SonivoLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y,
                                       int width, int height, bool isScrollbarVertical,
                                       int thumbStartPosition, int thumbSize, bool, bool)
{
    // Track first, then thumb, then grip lines, since each is painted over the one before.
    g.setColour (scrollBar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    const auto thumb = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (thumb);
    if (isScrollbarVertical)
        g.fillRect (0, thumbStartPosition, width, thumbSize);
    else
        g.fillRect (thumbStartPosition, 0, thumbSize, height);

    // Half the thumb, rounded ties-to-even: thumbs of 0 or 1 pixel get no grip lines.
    const int half = (int)std::nearbyint (thumbSize * 0.5);
    if (half <= 0)
        return;
    // At most ten lines, one on every second pixel around the thumb's middle. A thumb of 30
    // starting at 100 has its centre at 115 and lines from 105 to 123; a thumb of 8 gets four
    // lines, at 0, 2, 4 and 6 from its start.
    const int lines = juce::jmin (half, 10);
    const int centre = thumbStartPosition + thumbSize / 2;
    g.setColour (thumb.brighter (0.4f));
    for (int i = 0; i < lines; ++i)
    {
        const int at = centre - lines + 2 * i;
        if (isScrollbarVertical)
            g.fillRect (0, at, width, 1);
        else
            g.fillRect (at, 0, 1, height);
    }
}

int SonivoLookAndFeel::getDefaultScrollbarWidth ()
{
    return 10;
}

int SonivoLookAndFeel::getScrollbarButtonSize (juce::ScrollBar&)
{
    // No arrow buttons, so the thumb can travel over the bar's full length.
    return 0;
}

juce::Typeface::Ptr SonivoLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the style counts, not the font's name, so any font resolved through this look becomes
    // one of the three mono faces. "Bold Italic" contains the whole word and gets the bold face;
    // "SemiBold" does not and ends up regular, as does any style other than exactly "Medium".
    const auto style = font.getTypefaceStyle ();
    if (style.containsWholeWord ("Bold"))
        return monoTypefaces::bold ();
    if (style == "Medium")
        return monoTypefaces::medium ();
    return monoTypefaces::regular ();
}

void SonivoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button&,
                                              const juce::Colour& backgroundColour, bool, bool)
{
    // Hover and press are ignored, so a button that should react to them has to do so elsewhere.
    // The image button drawing here and in ImageButtonStyle also uses this fill.
    g.setColour (backgroundColour);
    g.fillAll ();
}

void SonivoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState () ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId);
    // Halves the alpha the colour already has, so a translucent text colour stays in proportion
    // when the button is disabled.
    if (!button.isEnabled ())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);

    const int w = button.getWidth (), h = button.getHeight ();
    g.setFont (getMonoFont (0.8f * (float)h));
    // The text box is the middle 80 % of the button both ways, and the font is as tall as the box:
    // a button of 100 x 30 gives a box at 10, 3 of 80 x 24 and a font height of 24.
    drawFittedLabelText (
        g, button.getButtonText (),
        juce::Rectangle<int> ((int)(0.1 * w), (int)(0.1 * h), (int)(0.8 * w), (int)(0.8 * h))
            .toFloat (),
        juce::Justification::centred, 1, 0.7f);
}

void SonivoLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float,
                                     float h, bool ticked, bool, bool, bool)
{
    // The box is text: runs without a font of their own take the framework's default font.
    juce::AttributedString box;
    box.append ("[", juce::Colour (0xffffffff));
    box.append (ticked ? "x" : " ", juce::Colour (orange));
    box.append ("]", juce::Colour (0xffffffff));
    box.setJustification (juce::Justification::centredLeft);
    // One line always: a blank mark is a break opportunity, and the box is exactly as wide as
    // its text, so wrapping would put the closing bracket on a line of its own.
    box.setWordWrap (juce::AttributedString::none);

    // Shifts the box five pixels left, but not past the component's edge: x = 9 gives 4, while x =
    // 4 gives 0.
    const auto left = (float)std::lround (juce::jmax (0.0f, x - 5.0f));
    const auto top = (float)std::lround (y);
    // Measured in the font that is current in the graphics context, so the width depends on what
    // the caller has set there.
    const float width = g.getCurrentFont ().getStringWidthFloat (ticked ? "[x]" : "[ ]");
    box.draw (g, {left, top, width, h});
}

void SonivoLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    // A window 300 high gives 110 + 20 = 130. With extra components or more than two buttons the
    // text height limits it too: a text area 40 high gives 90, which keeps the icon from reaching
    // far down into the controls.
    int iconSize = juce::jmin (110, alert.getHeight ()) + 20;
    if (alert.containsAnyExtraComponents () || alert.getNumButtons () > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight () + 50);

    int iconSpace = 0;
    const auto type = alert.getAlertType ();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The negative offset pushes a tenth of the icon out of the window at the top left: a size
        // of 130 starts at -13 and ends at 117.
        const juce::Rectangle<int> iconRect (-iconSize / 10, -iconSize / 10, iconSize, iconSize);
        juce::Path icon;
        juce::String character;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            juce::Path triangle;
            triangle.addTriangle ((float)iconRect.getX () + (float)iconSize * 0.5f,
                                  (float)iconRect.getY (), (float)iconRect.getRight (),
                                  (float)iconRect.getBottom (), (float)iconRect.getX (),
                                  (float)iconRect.getBottom ());
            icon = triangle.createPathWithRoundedCorners (5.0f);
            character = "!";
        }
        else
        {
            icon.addEllipse (iconRect.toFloat ());
            character = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        }

        // Even-odd filling cuts the glyph out of the shape.
        juce::GlyphArrangement glyph;
        glyph.addFittedText (getMonoBoldFont (0.9f * (float)iconSize), character,
                             (float)iconRect.getX (), (float)iconRect.getY (),
                             (float)iconRect.getWidth (), (float)iconRect.getHeight (),
                             juce::Justification::centred, 1);
        // Appends the glyph's outline to the shape already in the path; both have to be in one
        // path for the cut-out below to work.
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (0x40ff5c00));
        g.fillPath (icon);
        // Fixed, whatever the icon's size, so a large icon can reach under the text. The icon is
        // therefore painted first and at quarter alpha. Without an icon this stays 0 and the text
        // keeps its whole area.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g,
                     juce::Rectangle<int> (textArea.getX () + iconSpace, textArea.getY (),
                                           textArea.getWidth () - iconSpace, textArea.getHeight ())
                         .toFloat ());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds (), 1);
}

juce::Font SonivoLookAndFeel::getAlertWindowMessageFont ()
{
    // The style becomes "Bold", so the typeface resolves to the bold face through the default
    // look and feel.
    auto font = getMonoFontSecondary (16.0f);
    font.setBold (true);
    return font;
}

void SonivoLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // No menu component is passed in, so the colours come from this look itself. The frame uses
    // the text colour.
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillAll ();
    g.setColour (findColour (juce::PopupMenu::textColourId));
    g.drawRect (0, 0, width, height, 1);
}

void SonivoLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool, bool isHighlighted,
                                           bool isTicked, bool, const juce::String& text,
                                           const juce::String&, const juce::Drawable*,
                                           const juce::Colour* textColour)
{
    // An item's own colour holds only while its row is plain; a highlighted or ticked row replaces
    // it below, so that the text stays readable on the light fill.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    // A ticked row is filled just like the one under the mouse, because no tick mark is drawn.
    // Shortcut text, icons and submenu arrows are not drawn either.
    if ((isHighlighted || isTicked) && !isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (area.getX () + 1, area.getY () + 1, juce::jmax (0, area.getWidth () - 2),
                    juce::jmax (0, area.getHeight () - 2));
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);
    if (isSeparator)
    {
        // A one pixel line at half height; returning here keeps separators free of text.
        g.fillRect (area.getX (), area.getY () + area.getHeight () / 2, area.getWidth (), 1);
        return;
    }
    g.setFont (getPopupMenuFont ());
    drawFittedLabelText (g, text,
                         juce::Rectangle<int> (area.getX () + 7, area.getY (),
                                               juce::jmax (0, area.getWidth () - 14),
                                               juce::jmax (0, area.getHeight ()))
                             .toFloat (),
                         juce::Justification::centredLeft, 1, 0.7f);
}

juce::Font SonivoLookAndFeel::getPopupMenuFont ()
{
    return getMonoBoldFont (popupFontHeight);
}

void SonivoLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    const auto font = getPopupMenuFont ();
    const float height = font.getHeight ();
    // The added font height is the side room. At 14 it equals the 7 pixels that drawPopupMenuItem
    // keeps free on each side, so change both together. A text 50.3 wide then asks for 51 + 14 =
    // 65.
    idealWidth = (int)(std::ceil (font.getStringWidthFloat (text)) + height);
    // A font height of 14 gives 15.4, cut to 15, and a separator gets half of that, 7. The
    // standard item height the menu offers is ignored.
    const int itemHeight = (int)(height * 1.1f);
    idealHeight = isSeparator ? (int)(itemHeight * 0.5) : itemHeight;
}

juce::Font SonivoLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int,
                                              const juce::String&)
{
    // Follows the bar's height, so 24 gives about 16. The framework's base class also measures
    // item widths with this font, which keeps the measured and the drawn text alike.
    return getMonoBoldFont ((float)menuBar.getHeight () * 0.67f);
}

void SonivoLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                         const juce::String& itemText, bool isMouseOverItem,
                                         bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    juce::Colour colour;
    // Tested first, so a disabled bar shows no highlight even with the mouse over it.
    if (!menuBar.isEnabled ())
        colour = menuBar.findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (0.5f);
    else if (isMouseOverItem || isMenuOpen)
    {
        g.setColour (menuBar.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillAll ();
        colour = menuBar.findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
        colour = menuBar.findColour (juce::PopupMenu::textColourId);

    g.setColour (colour);
    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    drawFittedLabelText (g, itemText, {0.0f, 0.0f, (float)width, (float)height},
                         juce::Justification::centred, 1, 0.7f);
}

void SonivoLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // An empty text stands for the label's own text.
    drawLabel (g, label, {});
}

// Lets a caller show another text with the label's colours, font and border. An empty text cannot
// blank the label, since it falls back to the label's own.
void SonivoLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label, const juce::String& text)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillAll ();

    const bool enabled = label.isEnabled ();
    // While editing, the text editor on top shows the text; drawing it here as well would put a
    // second copy behind it.
    if (label.isBeingEdited ())
    {
        if (enabled)
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
            g.drawRect (label.getLocalBounds ());
        }
        return;
    }

    // Fades text and outline of a disabled label; the background above keeps its full colour.
    const float alpha = enabled ? 1.0f : 0.5f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (getLabelFont (label));

    const auto border = label.getBorderSize ();
    const juce::Rectangle<int> textArea (border.getLeft (), border.getTop (),
                                         label.getWidth () - border.getLeft () - border.getRight (),
                                         label.getHeight () - border.getTop () -
                                             border.getBottom ());
    // Counted with the label's own font, not with the font drawn, which is as tall as the text
    // area. An area 40 high with a label font of 15 gives 2.67, so 3 lines; a label font at least
    // as tall as the area gives one. The lower limit covers an area without height.
    const int lines = juce::jmax (
        1, (int)std::ceil ((float)textArea.getHeight () / label.getFont ().getHeight ()));
    drawFittedLabelText (g, text.isNotEmpty () ? text : label.getText (), textArea.toFloat (),
                         label.getJustificationType (), lines, label.getMinimumHorizontalScale ());

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds ());
}

juce::Font SonivoLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto border = label.getBorderSize ();
    // The label's height less its upper and lower border: 30 with borders of 1 gives 28. The size
    // set in the label's own font has no effect here. The framework asks for this font when it
    // opens the label's editor too, so the text keeps its size.
    return getMonoFont ((float)(label.getHeight () - border.getTop () - border.getBottom ()));
}

juce::TextLayout SonivoLookAndFeel::layoutTooltipText (float fontHeight, const juce::String& text,
                                                       juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (text, getMonoFontSecondary (fontHeight), colour);

    juce::TextLayout layout;
    // Bounds and drawing both come through here, so lines break at the same words in both. Another
    // width limit in one of them would make the text miss its window. Short texts take less than
    // the 400 pixels.
    layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

juce::Rectangle<int> SonivoLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                          juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Only the size is used, so the colour does not matter.
    const auto layout = layoutTooltipText (popupFontHeight, tipText, juce::Colours::black);
    // The extra 14 and 6 become margins of about 7 at the sides and 3 above and below, because the
    // text is drawn centred. A layout 100.5 wide gives 114.
    const int w = (int)(layout.getWidth () + 14.0f);
    const int h = (int)(layout.getHeight () + 6.0f);

    const int centreX = parentArea.getX () + parentArea.getWidth () / 2;
    const int centreY = parentArea.getY () + parentArea.getHeight () / 2;
    // Opens towards the side with more room. In a parent from 0 to 1000, a tip 114 wide goes to
    // 900 - 12 - 114 = 774 for a pointer at 900, and to 224 for a pointer at 200. The last step
    // moves whatever still sticks out back inside the parent.
    const int x = screenPos.x > centreX ? screenPos.x - 12 - w : screenPos.x + 24;
    const int y = screenPos.y > centreY ? screenPos.y - 6 - h : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void SonivoLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width,
                                     int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
    layoutTooltipText (popupFontHeight, text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, {0.0f, 0.0f, (float)width, (float)height});
}

void SonivoLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                    int w, int h, int, int, const juce::Image*,
                                                    bool)
{
    g.fillAll (window.findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xff8c8c8c));
    g.setFont (getMonoFont ((float)(int)(0.8 * h)));
    // A bar 30 high gives a margin of 12, a font of 24 and a text box from 3 to 27. The window
    // icon and the text space the framework proposes are ignored.
    const int margin = (int)(h * 0.4);
    g.drawFittedText (window.getName (), margin, (int)(0.1 * h), juce::jmax (0, w - margin),
                      (int)(0.8 * h), juce::Justification::centredLeft, 1);
}

juce::Button* SonivoLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Gives up ownership, because the framework's window takes the raw pointer and deletes the
    // button itself.
    return createSonivoWindowButton (buttonType).release ();
}

void SonivoLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX,
                                                       int titleBarY, int titleBarW, int titleBarH,
                                                       juce::Button*, juce::Button*,
                                                       juce::Button* closeButton, bool)
{
    // Only the close button is placed, at the right whatever side the framework asks for; a window
    // without one needs nothing.
    if (closeButton == nullptr)
        return;
    const int s = juce::jmin (titleBarW, titleBarH);
    // In a bar of 400 x 40 at the origin, s is 40 and the button becomes 16 x 16 at 371, 11. The
    // square of side s at the right end keeps the button's distance from the edge in step with the
    // bar's height.
    closeButton->setBounds (titleBarX + titleBarW - s + (int)(s * 0.275),
                            titleBarY + (int)(titleBarH * 0.275), (int)(s * 0.4),
                            (int)(titleBarH * 0.4));
}

void SonivoLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX,
                                         int imageY, int imageW, int imageH,
                                         const juce::Colour& overlayColour, float imageOpacity,
                                         juce::ImageButton& button)
{
    drawButtonBackground (g, button, button.findColour (juce::DrawableButton::backgroundColourId),
                          button.isMouseOver (), button.isMouseButtonDown ());
    // Comes after the fill, so only the image moves by a pixel while the button is held and the
    // background stays put.
    if (button.isMouseButtonDown ())
        g.setOrigin (1, 1);
    juce::LookAndFeel_V2::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour,
                                           imageOpacity, button);
}

void SonivoLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width,
                                         int height, double progress,
                                         const juce::String& textToShow)
{
    // The look passes itself along so that the helper can use the framework's drawing for a bar
    // that only spins.
    drawProductProgressBar (*this, g, bar, width, height, progress, textToShow);
}

void SonivoLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height,
                                            const juce::File& file, const juce::String& filename,
                                            juce::Image* icon, const juce::String& size,
                                            const juce::String& time, bool isDirectory,
                                            bool isItemSelected, int itemIndex,
                                            juce::DirectoryContentsDisplayComponent& list)
{
    drawProductFileBrowserRow (*this, g, width, height, file, filename, icon, size, time,
                               isDirectory, isItemSelected, itemIndex, list);
}

// Deliberately paints nothing, so whatever lies behind the header shows through.
void SonivoLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) {}

void SonivoLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                               const juce::String& columnName, int, int width,
                                               int height, bool, bool, int)
{
    g.setColour (juce::Colour (0xffbfbbb0));
    g.setFont (getMonoBoldFont ((float)height * 0.5f));
    // Four pixels stay free on each side of the column. Sort direction and hover are not shown.
    g.drawFittedText (columnName.toUpperCase (), 4, 0, width - 8, height,
                      juce::Justification::centredLeft, 1);
}

juce::Button* SonivoLookAndFeel::createFileBrowserGoUpButton ()
{
    // The framework's arrow, in the palette's light icon colour instead of a translucent black
    // that vanishes on the dark button.
    auto* button = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrow;
    // Points upwards, from y = 100 to y = 0. The size is only nominal, as the button scales the
    // image to fit.
    arrow.addArrow ({50.0f, 100.0f, 50.0f, 0.0f}, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath image;
    image.setFill (juce::Colour (0xffbfbbb0));
    image.setPath (arrow);
    // The button keeps its own copy, so the local image may go out of scope. The caller takes
    // ownership of the returned button.
    button->setImages (&image);
    return button;
}

void SonivoLookAndFeel::layoutFileBrowserComponent (
    juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* fileList,
    juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
    juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // The framework calls this on each resize of the browser, so the routing call below is
    // repeated for the same browser.
    juce::LookAndFeel_V1::layoutFileBrowserComponent (browser, fileList, preview, currentPathBox,
                                                      filenameBox, goUpButton);
    // Laid out once it sits in its box: from then on keys that reach the box go to its list.
    dialogKeyboardFocus::routeStrayKeysOfFileChooserBox (browser);
}
