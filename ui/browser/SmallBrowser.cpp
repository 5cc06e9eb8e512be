/*
 * Shows a sample path as a row of clickable segments. A change of the followed parameter reaches
 * setPath, which splits the text, reuses or creates a button for each token and starts a layout.
 * The buttons do not place themselves: they ask the strip for their index, hand it the hovered one
 * and let it lay out the row. expandedIndex and the button order are the shared state behind that.
 * Resizing places the segments at once, while path and hover changes animate them.
 */
#include "ui/browser/SmallBrowser.h"

#include "ui/browser/BrowserListArea.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
juce::Font segmentFont (int height)
{
    return getMonoFontSecondary (0.74f * (float)height);
}

/** Splits at every "/", keeping empty tokens (a leading "/" gives an empty first one). */
juce::StringArray splitAtSlashes (const juce::String& text)
{
    juce::StringArray tokens;
    int start = 0;
    for (;;)
    {
        // The text "a//b" gives "a", an empty token and "b". Once no slash is left the rest is
        // added, so the result holds at least one token, even for an empty text.
        const int slash = text.indexOfChar (start, '/');
        if (slash < 0)
        {
            tokens.add (text.substring (start));
            return tokens;
        }
        tokens.add (text.substring (start, slash));
        start = slash + 1;
    }
}
} // namespace

SmallBrowserButton::SmallBrowserButton (const juce::String& segmentUrl,
                                        const juce::String& segmentLabel,
                                        BrowserListArea* area, SmallBrowser& strip)
    : url (segmentUrl), label (segmentLabel), listArea (area), owner (strip)
{
    setOpaque (false);
}

SmallBrowserButton::~SmallBrowserButton () = default;

void SmallBrowserButton::setSegment (const juce::String& newUrl, const juce::String& newLabel)
{
    url = newUrl;
    label = newLabel;
    repaint ();
}

bool SmallBrowserButton::isLast () const
{
    const int n = owner.getNumButtons ();
    return n > 0 && owner.indexOfButton (this) == n - 1;
}

int SmallBrowserButton::getPreferredWidth () const
{
    // With a height of 20 the margin is 2 and the separator unit 5, so a label 40.3 wide needs 41
    // + 4 + 15 = 60, or 55 as the last segment. The button must have its final height before this
    // is asked.
    const int h = getHeight ();
    const float textWidth = segmentFont (h).getStringWidthFloat (label);
    const int separator = juce::roundToInt (0.24f * (float)h);
    int width = (int)std::ceil (textWidth) + 2 * juce::roundToInt (0.1f * (float)h) + 3 * separator;
    if (isLast ())
        width -= separator;
    return width;
}

void SmallBrowserButton::mouseEnter (const juce::MouseEvent&)
{
    // The index goes in first, because the layout reads it to decide which segment gets its
    // preferred width.
    owner.setExpandedIndex (owner.indexOfButton (this));
    owner.layoutButtons (true);
    repaint ();
}

void SmallBrowserButton::mouseExit (const juce::MouseEvent&)
{
    // The width is not reset here. The strip listens to its children's mouse events, so its own
    // mouseExit runs for this exit too and does that.
    repaint ();
}

void SmallBrowserButton::mouseDown (const juce::MouseEvent&)
{
    if (listArea != nullptr)
        listArea->getContainer ().revealItem (url);
}

void SmallBrowserButton::paint (juce::Graphics& g)
{
    const int w = getWidth (), h = getHeight ();
    const int m = juce::roundToInt (0.1f * (float)h);
    g.setColour (juce::Colour (SmallBrowser::fillColour));
    g.fillRect (m, m, w - 2 * m, h - 2 * m);

    g.setColour (juce::Colour (SmallBrowser::textColour));
    g.setFont (segmentFont (h));
    drawFittedLabelText (g, label,
                         {(float)(m + 2), (float)m, (float)(w - 2 * m - 6), (float)(h - 2 * m)},
                         juce::Justification::centredLeft, 1, 1.0f);

    if (isLast ())
        return;
    // For a height of 20 and a width of 60, d is 5, e is 51 and f is 6.5, so the arrow runs from
    // (51, 6.5) over (56, 10) to (51, 13.5).
    const float d = (float)juce::roundToInt (0.24f * (float)h);
    const float e = (float)w - d - (float)m - 2.0f;
    const float f = 0.35f * (float)h - 0.5f;
    juce::Path separator;
    separator.startNewSubPath (e, f);
    separator.lineTo (e + d, 0.5f * (float)h);
    separator.lineTo (e, (float)h - f);
    g.strokePath (separator, juce::PathStrokeType (0.1f * (float)h, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
}

SmallBrowser::SmallBrowser ()
{
    setOpaque (true);
    // Also hears the mouse leaving a segment, which brings the last segment back to width.
    addMouseListener (this, true);
}

SmallBrowser::~SmallBrowser ()
{
    if (fileNameParameter != nullptr)
        fileNameParameter->removeListener (this, false);
    for (auto* button : buttons)
        animator.cancelAnimation (button, false);
    removeMouseListener (this);
    buttons.clear ();
}

void SmallBrowser::connect (tvnControllableAPI::Controllable& root)
{
    // A second call must not register the listener twice. When the lookup below fails the pointer
    // stays null, so a later call can try again.
    if (fileNameParameter != nullptr)
        return;
    fileNameParameter = root.findParameter ("editLoop.fileName");
    if (fileNameParameter == nullptr)
        return;
    fileNameParameter->addListener (this, false);
    setPath (fileNameParameter->getValue ()->toString ());
}

void SmallBrowser::setListArea (BrowserListArea* area)
{
    listArea = area;
    for (auto* button : buttons)
        button->setListArea (area);
}

void SmallBrowser::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    if (parameter == fileNameParameter)
        setPath (parameter->getValue ()->toString ());
}

void SmallBrowser::setPath (const juce::String& text)
{
    path = text;
    if (text.isNotEmpty ())
    {
        const auto tokens = splitAtSlashes (text);
        const int n = tokens.size ();
        for (int i = 0; i < n; ++i)
        {
            // Each URL is the path up to and including its token: "x:Pack/Loops/Kick.wav" gives
            // "x:Pack", "x:Pack/Loops" and the full text, with the labels "Pack", "Loops" and
            // "Kick".
            const auto segmentUrl = tokens.joinIntoString ("/", 0, i + 1);
            juce::String segmentLabel = tokens[i];
            if (i == 0)
                segmentLabel = segmentLabel.contains (":")
                                   ? segmentLabel.fromFirstOccurrenceOf (":", false, false)
                                   : juce::String ();
            if (i == n - 1)
            {
                // The search runs on a lower-case copy so that ".WAV" matches too, while the cut
                // is made in the original and keeps its capitals.
                const int wav = segmentLabel.toLowerCase ().lastIndexOf (".wav");
                if (wav >= 0)
                    segmentLabel = segmentLabel.substring (0, wav);
            }

            // OwnedArray gives null for an index past its end, which is how a missing button is
            // noticed. A reused button keeps its bounds, so it slides from its old place.
            if (auto* existing = buttons[i])
            {
                existing->setSegment (segmentUrl, segmentLabel);
                continue;
            }
            auto* button = buttons.add (
                new SmallBrowserButton (segmentUrl, segmentLabel, listArea, *this));
            // Starts as a zero-wide strip at the right edge, so that it grows in from there.
            button->setBounds (getWidth (), 0, 0, getHeight ());
            addAndMakeVisible (button);
        }
        while (buttons.size () > n)
        {
            animator.cancelAnimation (buttons.getLast (), false);
            buttons.removeLast ();
        }
    }

    expandedIndex = buttons.size () - 1;
    layoutButtons (true);
    layoutButtons (true);
    repaint ();
}

void SmallBrowser::layoutButtons (bool animate)
{
    const int n = buttons.size ();
    const int w = getWidth (), h = getHeight ();
    auto place = [this, animate] (SmallBrowserButton& button, juce::Rectangle<int> bounds) {
        if (animate)
            animator.animateComponent (&button, bounds, 1.0f, 250, false, 0.1, 1.0);
        else
            button.setBounds (bounds);
    };

    if (n == 1)
    {
        // A path of one segment still shows, at its preferred width within the strip.
        auto& only = *buttons[0];
        if (only.getHeight () != h)
            only.setBounds (only.getX (), 0, only.getWidth (), h);
        place (only, {0, 0, juce::jmin (w, only.getPreferredWidth ()), h});
        return;
    }
    if (n < 2)
        return;

    // Preferred widths depend on the height, so every segment takes the strip's height first.
    for (auto* button : buttons)
        if (button->getHeight () != h)
            button->setBounds (button->getX (), 0, button->getWidth (), h);

    juce::Array<int> preferred;
    int sum = 0, max = 0;
    for (auto* button : buttons)
    {
        preferred.add (button->getPreferredWidth ());
        sum += preferred.getLast ();
        max = juce::jmax (max, preferred.getLast ());
    }
    // The widest preferred width is set aside and the other segments split the rest. With w = 300,
    // four segments and max = 120 the share is 60; hovering a first segment that prefers 90 gives
    // 90, 60, 60 and 90. The last segment takes what is left, which also absorbs the remainder of
    // the division.
    const int share = (w - max) / (n - 1);
    const bool validExpanded = juce::isPositiveAndBelow (expandedIndex, n);
    const int expandedWidth = validExpanded ? preferred[expandedIndex] : share;

    int x = 0;
    for (int j = 0; j < n; ++j)
    {
        int width;
        if (sum < w)
            width = preferred[j];
        else if (j == n - 1)
            width = w - x;
        else if (j == expandedIndex)
            width = expandedWidth;
        else
            width = share;
        place (*buttons[j], {x, 0, width, h});
        x += width;
    }
}

void SmallBrowser::mouseExit (const juce::MouseEvent&)
{
    expandedIndex = buttons.size () - 1;
    layoutButtons (true);
}

void SmallBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}

void SmallBrowser::resized ()
{
    layoutButtons (false);
}
