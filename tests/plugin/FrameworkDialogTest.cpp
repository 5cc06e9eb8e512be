// The framework's own dialogs that the player's programs open take the player's default look:
// every text they show must stay readable in it.

#include "tests/plugin/FrameworkDialogs.h"
#include "tests/support/TextContrast.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

using sonivo::test::contrastRatio;
using sonivo::test::FrameworkDialogs;
using sonivo::test::measureShownTexts;

namespace
{
/** WCAG's least contrast for body text, and for icons and other graphics. */
constexpr float readableContrast = 4.5f;
constexpr float visibleGraphicContrast = 3.0f;

/** Every text of the window is readable; the texts that must be there are among them. */
void expectReadable (juce::Component* window, const std::vector<const char*>& mustShow)
{
    ASSERT_NE (window, nullptr) << "the window did not come up";
    const auto texts = measureShownTexts (*window);
    for (const auto& text : texts)
        EXPECT_GE (text.contrast, text.graphic ? visibleGraphicContrast : readableContrast)
            << text.description;
    for (const char* wanted : mustShow)
    {
        const bool found =
            std::any_of (texts.begin (), texts.end (),
                         [&] (const auto& text) { return text.description.contains (wanted); });
        EXPECT_TRUE (found) << "no text " << wanted;
    }
}
} // namespace

TEST (TextContrast, RatiosFollowTheRelativeLuminanceOfBothColours)
{
    struct Case
    {
        juce::uint32 a, b;
        float ratio;
    };
    const Case cases[] = {
        {0xff000000, 0xffffffff, 21.0f},
        {0xffffffff, 0xff000000, 21.0f}, // either order
        {0xff222324, 0xff222324, 1.0f},
        {0xff000000, 0xff222324, 1.33f}, // black text on the panel colour
        {0xffffffff, 0xff777777, 4.48f}, // white on the framework's grey window
        {0xffff5c00, 0xff222324, 5.08f}, // the accent on the panel colour
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64)c.a) + " on " +
                      juce::String::toHexString ((juce::int64)c.b));
        EXPECT_NEAR (contrastRatio (juce::Colour (c.a), juce::Colour (c.b)), c.ratio, 0.01f);
    }
}

TEST (TextContrast, FindsTextDrawnInAColourCloseToItsBackground)
{
    // The faults the measure is there for: a label whose text colour nearly is its background,
    // and a dim text beside a bright one.
    juce::Component window;
    window.setSize (200, 60);
    juce::Label dim ("dim", "JACK"), clear ("clear", "48000 Hz");
    for (auto [label, colour] : {std::pair{&dim, 0xff000000u}, std::pair{&clear, 0xffdfdfdfu}})
    {
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff222324));
        label->setColour (juce::Label::textColourId, juce::Colour (colour));
        window.addAndMakeVisible (label);
    }
    dim.setBounds (0, 0, 200, 30);
    clear.setBounds (0, 30, 200, 30);

    // A list row with a bright tick box and a dim name: the name counts on its own.
    struct TickedRows : public juce::ListBoxModel
    {
        int getNumRows () override { return 1; }
        void paintListBoxItem (int, juce::Graphics& g, int width, int height, bool) override
        {
            g.setFont (16.0f);
            g.setColour (juce::Colours::white);
            g.drawText ("[x]", 0, 0, 30, height, juce::Justification::centredLeft);
            g.setColour (juce::Colour (0xff4a4a4a));
            g.drawText ("Out 3 + 4", 40, 0, width - 40, height, juce::Justification::centredLeft);
        }
    } rows;
    juce::ListBox list ("channels", &rows);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff222324));
    window.setSize (200, 120);
    window.addAndMakeVisible (list);
    list.setBounds (0, 60, 200, 60);

    const auto texts = measureShownTexts (window);
    ASSERT_EQ (texts.size (), 3u);
    EXPECT_LT (texts[0].contrast, 1.5f) << texts[0].description;
    EXPECT_GT (texts[1].contrast, 10.0f) << texts[1].description;
    EXPECT_LT (texts[2].contrast, 2.0f) << texts[2].description;
}

class FrameworkDialog : public ::testing::Test
{
protected:
    FrameworkDialogs dialogs;
};

TEST_F (FrameworkDialog, TheStandalonesAudioSettingsAreReadable)
{
    std::vector<const char*> mustShow{"\"Silent Card\"", "\"44100 Hz\"", "\"Output:\"",
                                      "\"Test\"", "row 0"};
    // Without a MIDI input the MIDI list writes that it has none, in the list's upper half.
    if (juce::MidiInput::getAvailableDevices ().isEmpty ())
        mustShow.push_back ("empty list \"Active MIDI inputs:\"");
    expectReadable (dialogs.openAudioSettings (), mustShow);
}

TEST_F (FrameworkDialog, TheStandalonesOptionsMenuIsReadable)
{
    expectReadable (dialogs.openOptionsMenu (),
                    {"\"Audio/MIDI Settings...\"", "\"Reset to default state\""});
}

TEST_F (FrameworkDialog, TheFileChooserBoxIsReadable)
{
    expectReadable (dialogs.openFileChooser (),
                    {"header of", "\"Cancel\"", "\"Groove Set.xml\"", "\"Userbanks\"",
                     "icon of button \"up\""});
}

TEST_F (FrameworkDialog, MessageAndProgressWindowsAreReadable)
{
    // An alert window draws its title and message itself, under a label of the same text that
    // it lays over them for screen readers: the label's area is where they are measured.
    expectReadable (dialogs.openMessageBox (),
                    {"Error whilst saving. Couldn't write to the specified file!", "\"OK\""});
    expectReadable (dialogs.openProgressWindow (),
                    {"Exporting Loops. Exporting loop C1", "\"Cancel\""});
}
