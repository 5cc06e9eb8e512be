/*
 * Shows two fixed texts side by side, set once at construction and only laid out again on
 * resizing. The credit is assembled from the version constants by a static function, so it can be
 * read without a footer.
 */
#include "downloader/views/Footer.h"

#include "downloader/views/BuildVersion.h"

Footer::Footer ()
{
    company.setText ("kestrova", juce::dontSendNotification);
    company.setJustificationType (juce::Justification::centredLeft);
    // The extra spacing is a share of the font height: 16 * 0.2 adds 3.2 px per character.
    company.setFont (juce::Font (16.0f, juce::Font::plain).withExtraKerningFactor (0.2f));
    company.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));

    credit.setText (getCreditText (), juce::dontSendNotification);
    credit.setJustificationType (juce::Justification::centredRight);
    credit.setFont (juce::Font (12.3f, juce::Font::plain));

    addAndMakeVisible (company);
    addAndMakeVisible (credit);
}

juce::String Footer::getCreditText ()
{
    return "v" + juce::String (KestrovaVersion::major) + "." +
           juce::String (KestrovaVersion::minor) + "." + juce::String (KestrovaVersion::patch) +
           " | developed by tarvon";
}

void Footer::paint (juce::Graphics&) {}

void Footer::resized ()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    // With a zero basis and equal growth, text length has no influence: 800 px gives each label
    // 400.
    box.items.add (juce::FlexItem (company).withFlex (1.0f, 1.0f, 0.0f));
    box.items.add (juce::FlexItem (credit).withFlex (1.0f, 1.0f, 0.0f));
    box.performLayout (getLocalBounds ().toFloat ());
}
