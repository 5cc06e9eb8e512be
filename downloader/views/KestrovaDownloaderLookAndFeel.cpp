/*
 * Gives the framework's widgets a flat look: default colours and one embedded typeface are set up
 * in the constructor, and the drawing overrides paint from them. The framework calls the overrides
 * during painting, and they change none of this object's state. Text is dimmed to half alpha for
 * disabled buttons and inactive menu items. Where widgets can be very small, sizes are clamped so
 * that no negative width or height reaches a drawing call.
 */
#include "downloader/views/KestrovaDownloaderLookAndFeel.h"

#include "ui/fonts/EmbeddedFonts.h"

#include <algorithm>

namespace
{
using Colours = KestrovaDownloaderLookAndFeel::Colours;

/** True when the component or one of its parents is disabled. */
bool isDisabledInTree (const juce::Component& component)
{
    // The framework's isEnabled already takes the parents into account, so no walk up the tree is
    // needed.
    return !component.isEnabled ();
}

juce::Colour withAlphaFactor (juce::Colour colour, float factor)
{
    const auto alpha = std::min (255, juce::roundToInt ((float)colour.getAlpha () * factor));
    return colour.withAlpha ((juce::uint8)alpha);
}
} // namespace

KestrovaDownloaderLookAndFeel::KestrovaDownloaderLookAndFeel ()
{
    // These are defaults: a colour set on a component itself wins, as with the header's logout
    // button.
    setColour (juce::TextEditor::textColourId, juce::Colour (Colours::text));
    setColour (juce::PopupMenu::textColourId, juce::Colour (Colours::text));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (Colours::text));
    setColour (juce::Label::textColourId, juce::Colour (Colours::text));
    setColour (juce::TextButton::textColourOffId, juce::Colour (Colours::text));
    setColour (juce::TextButton::textColourOnId, juce::Colour (Colours::text));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (Colours::ground));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (Colours::progressFill));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (Colours::titleStrip));

    // FreeType copies the bytes. A face it could not read comes back without a name.
    const auto font = sonivo::fonts::robotoMonoRegular ();
    if (font.data != nullptr && font.size > 0)
    {
        auto created = juce::Typeface::createSystemTypefaceFor (font.data, font.size);
        // On failure the typeface member stays null, and getTypefaceForFont then returns null.
        if (created != nullptr && created->getName ().isNotEmpty ())
            typeface = created;
    }
}

KestrovaDownloaderLookAndFeel::~KestrovaDownloaderLookAndFeel ()
{
    typeface = nullptr;
}

juce::Typeface::Ptr KestrovaDownloaderLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // The requested name and style are ignored, so text in any font uses the one embedded face.
    return typeface;
}

int KestrovaDownloaderLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)
{
    // Keeps the thumb of a very long list easy to grab and leaves room for its grip lines, which
    // span about 14 px at normal scale.
    return 50;
}

void KestrovaDownloaderLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar,
                                                   int x, int, int width, int, bool,
                                                   int thumbStartPosition, int thumbSize, bool,
                                                   bool)
{
    g.setColour (juce::Colour (Colours::panel));
    // Fills the whole bar first, which also wipes the thumb's previous position.
    g.fillRect (0, 0, scrollBar.getWidth (), scrollBar.getHeight ());

    g.setColour (findColour (juce::ScrollBar::thumbColourId));
    g.fillRect ((float)x, (float)thumbStartPosition, (float)width, (float)thumbSize);

    // Thin lines on a down-scaled desktop would vanish: they grow as the scale shrinks.
    const auto scale = juce::Desktop::getInstance ().getGlobalScaleFactor ();
    // At scale 0.5 the lines are 4 units thick, which is 2 px on screen; at scale 1 and above they
    // stay at 2 units.
    const auto thickness = 2.0f / std::min (scale, 1.0f);
    const auto centre = (float)thumbStartPosition + (float)thumbSize * 0.5f;
    g.setColour (juce::Colour (Colours::olive));
    // Five lines, 3 units apart, around the thumb's middle: a thumb at 100 with size 50 has its
    // centre at 125 and lines starting at 119, 122, 125, 128 and 131.
    for (int k = -6; k <= 6; k += 3)
        g.fillRect ((float)(x + 1), centre + (float)k, (float)width, thickness);
}

void KestrovaDownloaderLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                          const juce::Colour&, bool, bool)
{
    const auto w = (float)button.getWidth ();
    const auto h = (float)button.getHeight ();
    g.setColour (juce::Colour (Colours::ground));
    // Only edges marked as connected get a 3-px strip, so a button without connections has no
    // background at all. Hover and pressed states are not shown. The strips share one colour, so
    // their overlap in the corners does not show.
    if (button.isConnectedOnLeft ())
        g.fillRect (0.0f, 0.0f, 3.0f, h);
    if (button.isConnectedOnBottom ())
        g.fillRect (0.0f, h - 3.0f, w, 3.0f);
    if (button.isConnectedOnTop ())
        g.fillRect (0.0f, 0.0f, w, 3.0f);
    if (button.isConnectedOnRight ())
        g.fillRect (w - 3.0f, 0.0f, 3.0f, h);
}

void KestrovaDownloaderLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                    bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight ());
    g.setFont (font);

    const auto colourId = button.getToggleState () ? juce::TextButton::textColourOnId
                                                   : juce::TextButton::textColourOffId;
    g.setColour (
        withAlphaFactor (button.findColour (colourId), isDisabledInTree (button) ? 0.5f : 1.0f));

    // Half the shorter side limits the indent, and an unconnected side uses half of that again.
    // For a 100 by 30 button with a 15-px font, the corner is 15, the font limit 9 and the
    // unconnected indent 2 + 7 = 9, which leaves 82 px for text.
    const int cornerSize = std::min (button.getWidth (), button.getHeight ()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight () * 0.6f);
    const int leftIndent =
        std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft () ? 1 : 2));
    const int rightIndent =
        std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight () ? 1 : 2));
    const int textWidth = button.getWidth () - leftIndent - rightIndent;
    // Indents can use up a narrow button's whole width; nothing is drawn then.
    if (textWidth <= 0)
        return;

    // At most 4 px, less on low buttons: a height of 10 gives 3 and leaves 4 px for the text.
    const int yIndent = std::min (4, juce::roundToInt ((float)button.getHeight () * 0.3f));
    g.drawFittedText (button.getButtonText (), leftIndent, yIndent, textWidth,
                      button.getHeight () - yIndent * 2, juce::Justification::centred, 2);
}

void KestrovaDownloaderLookAndFeel::drawProgressBar (juce::Graphics& g,
                                                     juce::ProgressBar& progressBar, int width,
                                                     int height, double progress,
                                                     const juce::String& textToShow)
{
    // Asked of the bar, so colours set on a single progress bar take precedence over the defaults.
    const auto track = progressBar.findColour (juce::ProgressBar::backgroundColourId);
    const auto fill = progressBar.findColour (juce::ProgressBar::foregroundColourId);
    const auto w = (float)progressBar.getWidth ();
    const auto h = (float)progressBar.getHeight ();
    const auto corner = h * 0.5f;

    g.setColour (track);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    // Indeterminate (negative) and out-of-range values show only the track.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, corner);
        // Keeps the fill inside the track's round ends even when it is too short to have round
        // ends of its own. The clip is not undone, so the text below is confined to the track as
        // well.
        g.reduceClipRegion (clip);
        g.setColour (fill);
        // The fill keeps 3 px of track around it: 200 px at 0.5 gives 94 px, from 3 to 97, and
        // full progress ends at 197. Up to 6 px of progress the width is zero and no fill shows.
        g.fillRoundedRectangle (3.0f, 3.0f, std::max (0.0f, (float)progress * w - 6.0f),
                                std::max (0.0f, h - 6.0f), corner);
    }

    if (textToShow.isNotEmpty ())
    {
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont ((float)height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void KestrovaDownloaderLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int,
                                                              juce::TextEditor& editor)
{
    g.setColour (juce::Colour (Colours::ground));
    g.fillRect (0, 0, editor.getWidth (), editor.getHeight ());
}

// Empty on purpose of the override: it replaces the framework's outline, so editors show none,
// focused or not.
void KestrovaDownloaderLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int,
                                                           juce::TextEditor&)
{
}

void KestrovaDownloaderLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width,
                                                             int height)
{
    g.setColour (juce::Colour (Colours::panel));
    g.fillAll ();
    g.setColour (juce::Colour (Colours::olive));
    // Drawn after the fill, which would otherwise cover it; the 3-px frame lies inside the menu's
    // bounds.
    g.drawRect (0, 0, width, height, 3);
}

void KestrovaDownloaderLookAndFeel::drawPopupMenuItem (
    juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool isActive, bool, bool, bool,
    const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // Of the item's states only active or inactive has an effect; highlight, tick, submenu,
    // shortcut, icon and custom colour are ignored.
    g.setColour (
        withAlphaFactor (findColour (juce::PopupMenu::textColourId), isActive ? 1.0f : 0.5f));

    auto font = getPopupMenuFont ();
    const auto innerHeight = std::max (0, area.getHeight () - 2);
    // Limits the font so the line fits with some air: a 28-px item has 26 px inside and allows 20.
    // A larger font is reduced to that, a smaller one is kept.
    const auto maxHeight = (float)innerHeight / 1.3f;
    if (font.getHeight () > maxHeight)
        font.setHeight (maxHeight);
    g.setFont (font);

    g.drawFittedText (text, area.getX () + 1, area.getY () + 1, std::max (0, area.getWidth () - 2),
                      innerHeight, juce::Justification::centred, 1);
}
