/*
 * Builds the About panel and its credits. The constructor fills and adds the child components
 * once; the credits come from a static method as plain text, laid out with blanks and empty lines.
 * Sizing is left to resized, which nests flex boxes, while paint draws the strip behind the
 * heading row, so the two must agree on its height of 30.
 */
#include "downloader/views/AboutOverlay.h"

namespace
{
/** Blanks that centre the line in a field of the given number of characters. */
juce::String centred (const juce::String& line, int field = 56)
{
    // "Concept & Idea" has 14 characters, so it gets (56 - 14) / 2 = 21 blanks in front. A line
    // longer than the field gets none and is not cut.
    return juce::String::repeatedString (" ", juce::jmax (0, (field - line.length ()) / 2)) + line;
}

// The archive library's own notice, as its Debian package installs it.
const char* const libarchiveNotice =
    "Copyright (c) 2003-2018 Tim Kientzle\n"
    "All rights reserved.\n"
    "\n"
    "Redistribution and use in source and binary forms, with or without\n"
    "modification, are permitted provided that the following conditions\n"
    "are met:\n"
    "1. Redistributions of source code must retain the above copyright\n"
    "   notice, this list of conditions and the following disclaimer.\n"
    "2. Redistributions in binary form must reproduce the above copyright\n"
    "   notice, this list of conditions and the following disclaimer in the\n"
    "   documentation and/or other materials provided with the distribution.\n"
    "\n"
    "THIS SOFTWARE IS PROVIDED BY THE AUTHOR(S) ``AS IS'' AND ANY EXPRESS OR\n"
    "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES\n"
    "OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED.\n"
    "IN NO EVENT SHALL THE AUTHOR(S) BE LIABLE FOR ANY DIRECT, INDIRECT,\n"
    "INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT\n"
    "NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,\n"
    "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY\n"
    "THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT\n"
    "(INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF\n"
    "THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.";
} // namespace

juce::String AboutOverlay::getCreditsText ()
{
    juce::StringArray lines{"", ""};
    const std::pair<const char*, const char*> blocks[] = {
        {"Concept & Idea", "Kestrova product team"},
        {"Software Development", "tarvon software team"},
        {"Interface Design", "Kestrova design team"},
    };
    for (size_t i = 0; i < std::size (blocks); ++i)
    {
        // The first block already has the two empty lines from the list's start, so only later
        // blocks add their own.
        if (i > 0)
            lines.addArray ({"", ""});
        lines.add (centred (blocks[i].first));
        lines.add (centred (blocks[i].second));
    }
    lines.addArray ({"", ""});

    juce::StringArray acknowledgement{"Soundbank decompression : libarchive",
                                      "https://www.libarchive.org/", ""};
    // The notice is split into single lines here so that the loop can indent each one; empty lines
    // stay empty instead of becoming three blanks.
    acknowledgement.addLines (libarchiveNotice);
    for (const auto& line : acknowledgement)
        lines.add (line.isEmpty () ? line : "   " + line);
    return lines.joinIntoString ("\n");
}

AboutOverlay::AboutOverlay ()
{
    headingLabel.setText ("ABOUT", juce::dontSendNotification);
    nameLabel.setText ("Kestrova Downloader", juce::dontSendNotification);
    nameLabel.setFont (juce::Font (40.0f));
    nameLabel.setJustificationType (juce::Justification::centred);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff5c00));
    // The button is a member of this panel, so its callback cannot outlive the captured pointer.
    closeButton.onClick = [this] { close (); };

    creditsEditor.setMultiLine (true, true);
    creditsEditor.setReadOnly (true);
    creditsEditor.setJustification (juce::Justification::left);
    // The editor gives text its colour as it is inserted, so the colour has to be set before
    // setText; set afterwards, it would leave the credits in the old one.
    creditsEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    creditsEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33ffffff));
    // The false keeps the editor from sending a change message for this first filling.
    creditsEditor.setText (getCreditsText (), false);

    addAndMakeVisible (headingLabel);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (creditsEditor);
    addAndMakeVisible (closeButton);
}

juce::Rectangle<int> AboutOverlay::getPreferredBounds ()
{
    auto* parent = getParentComponent ();
    // The size derives from the parent, so before the panel is added to one the result is empty. A
    // parent of 800 by 600 gives 400 by 580.
    if (parent == nullptr)
        return {};
    return {0, 0, parent->getWidth () / 2, parent->getHeight () - 20};
}

void AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff292a2b));
    g.setColour (juce::Colour (0xff363739));
    // The height matches the heading row in resized; change both together.
    g.fillRect (0, 0, getWidth (), 30);
}

void AboutOverlay::resized ()
{
    using juce::FlexBox;
    using juce::FlexItem;

    FlexBox heading;
    heading.items.add (FlexItem (headingLabel).withFlex (0.0f, 1.0f, 0.0f).withWidth (50.0f));
    // The empty item takes all spare width and so pushes the close button to the right edge: at a
    // width of 400 it gets 400 - 50 - 30 = 320.
    heading.items.add (FlexItem ().withFlex (1.0f, 1.0f, 0.0f));
    heading.items.add (FlexItem (closeButton).withFlex (0.0f, 1.0f, 0.0f).withWidth (30.0f));

    FlexBox body;
    body.flexDirection = FlexBox::Direction::column;
    body.items.add (FlexItem (nameLabel).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    body.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (20.0f));
    // The credits are the only growing item in the body, so they take the height that the name and
    // the gap leave.
    body.items.add (FlexItem (creditsEditor)
                        .withFlex (1.0f, 1.0f, 0.0f)
                        .withMargin ({0.0f, 10.0f, 10.0f, 10.0f}));

    FlexBox column;
    column.flexDirection = FlexBox::Direction::column;
    // The items refer to the nested boxes rather than copying them, so heading and body must live
    // until performLayout, which lays them out as well. At a height of 580 the strip and gap take
    // 60 and the body gets 520.
    column.items.add (FlexItem (heading).withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.items.add (FlexItem ().withFlex (0.0f, 1.0f, 0.0f).withHeight (30.0f));
    column.items.add (FlexItem (body).withFlex (1.0f, 1.0f, 0.0f));
    column.performLayout (getLocalBounds ().toFloat ());
}

bool AboutOverlay::dismiss ()
{
    close ();
    return true;
}
