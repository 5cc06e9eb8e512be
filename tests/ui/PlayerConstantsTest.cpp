/*
 * Pins the wording of the player's tooltips and the ARGB values of its palette, so that changing a
 * listed constant fails a test until the expected value is changed with it. Each test lays out a
 * table pairing a constant with a literal typed out by hand, then walks it and reports mismatches
 * without stopping at the first. The two tests share no state and create no component, as they
 * only read constants.
 */
#include "ui/player/SonivoPalette.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The comparison is character for character, so capitals, spaces and punctuation count: "Next
// Sample" and "Next sample" would differ. Rewording a listed tooltip in the header needs the same
// edit in this table.
TEST (PlayerConstants, TooltipTextsAreShownExactlyAsWritten)
{
    const std::vector<std::pair<juce::String, const char*>> cases{
        {SonivoTooltips::tooltipVivaroPool, "Open Vivaro browser to define Vivaro pool"},
        {SonivoTooltips::tooltipMasterTempo, "Master tempo. BPM turns red if realtime stretching is enabled"},
        {SonivoTooltips::tooltipHelp, "Introduction, Manual and Tutorials"},
        {SonivoTooltips::tooltipViewMode, "Wavelens / Browser view"},
        {SonivoTooltips::tooltipWindowSize, "Select window size"},
        {SonivoTooltips::tooltipPlay, "Play selected loops"},
        {SonivoTooltips::tooltipPadKeySwitch, "Switch between keyboard and pad view"},
        {SonivoTooltips::tooltipVivaro, "Randomly replace samples with samples from same instrument group"},
        {SonivoTooltips::tooltipSelectAll, "Select all mapped samples"},
        {SonivoTooltips::tooltipFollowMidi, "Follow MIDI: If active wavelens will display last triggered sample"},
        {SonivoTooltips::tooltipSnapGrid, "Choose snap grid"},
        {SonivoTooltips::tooltipMasterGain, "Control master output volume"},
        {SonivoTooltips::tooltipOutputBus, "Chose output for selected sample"},
        {SonivoTooltips::tooltipUndo, "Undo"},
        {SonivoTooltips::tooltipRedo, "Redo"},
        {SonivoTooltips::tooltipOctave, "Select displayed octave in pad view"},
        {SonivoTooltips::tooltipResetAll, "Reset all changes and restore original loop"},
        {SonivoTooltips::tooltipEditTab, "Edit selected sample"},
        {SonivoTooltips::tooltipWaveformTab, "View waveform of selected sample"},
        {SonivoTooltips::tooltipSequenceTab, "Edit selected sample on a per-slice basis"},
        {SonivoTooltips::tooltipResetParameter, "Reset settings of selected parameter"},
        {SonivoTooltips::tooltipTriggerSwitch, "Switch between loop and single mode"},
        {SonivoTooltips::tooltipLoopStart, "Select loop start point"},
        {SonivoTooltips::tooltipLoopEnd, "Select loop end point"},
        {SonivoTooltips::tooltipSyncBpm, "Sync BPM of samples played in browser"},
        {SonivoTooltips::tooltipSyncKey, "Sync key and scale of samples played in browser"},
        {SonivoTooltips::tooltipSyncIntonixKey, "Select Intonix sync key"},
        {SonivoTooltips::tooltipSyncIntonixScale, "Select Intonix sync scale"},
        {SonivoTooltips::tooltipNextSample, "Next Sample"},
        {SonivoTooltips::tooltipPreviousSample, "Previous samples"},
        {SonivoTooltips::tooltipPrelisten, "Play sample in browser"},
        {SonivoTooltips::tooltipMapSample, "Map sample to pad or keyboard"},
        {SonivoTooltips::tooltipMappingMode, "Select Mapping Mode"},
        {SonivoTooltips::tooltipSliceGrid, "Select grid for sliced mapping"},
        {SonivoTooltips::tooltipShowNames, "Toggle sample name display in browser"},
        {SonivoTooltips::tooltipMute, "Mute pad / key"},
        {SonivoTooltips::tooltipSolo, "Solo pad / key"},
    };
    // This counts the rows of the table above, not the tooltips in the header. A row added or
    // dropped here has to change the 37 too, and a new tooltip is covered only once it has a row.
    ASSERT_EQ (cases.size (), 37u);
    // The const char* constructor of juce::String expects 7-bit ASCII, so an expected text with
    // other characters would have to go in another way, such as through juce::CharPointer_UTF8.
    for (const auto& [constant, text] : cases)
        EXPECT_EQ (constant, juce::String (text));
}

// A colour in an array is tied to its index, so inserting an entry into keyColours or padColours
// shifts the later ones and fails here even though no colour was edited.
TEST (PlayerConstants, PaletteHoldsTheListedColours)
{
    // The literals read 0xAARRGGBB, so alpha is checked along with the colour:
    // accentTranslucentColour is the ff5c00 of accentColour with alpha 0x40, 64 of 255 or about a
    // quarter. Near neighbours stay apart as well: textColour bfbbb0 and tempoTextColour c0bbb1
    // differ by one step in red and one in blue.
    const std::vector<std::pair<juce::Colour, juce::uint32>> cases{
        {SonivoPalette::backgroundColour, 0xff222324u},
        {SonivoPalette::keyAreaBackgroundColour, 0xff222324u},
        {SonivoPalette::accentColour, 0xffff5c00u},
        {SonivoPalette::accentDarkColour, 0xffb64100u},
        {SonivoPalette::accentTranslucentColour, 0x40ff5c00u},
        {SonivoPalette::octaveFrameColour, 0xffff5c00u},
        {SonivoPalette::textColour, 0xffbfbbb0u},
        {SonivoPalette::labelTextColour, 0xffbfbbb0u},
        {SonivoPalette::tempoTextColour, 0xffc0bbb1u},
        {SonivoPalette::brightTextColour, 0xffdfdfdfu},
        {SonivoPalette::iconColour, 0xffb9b9a4u},
        {SonivoPalette::frameColour, 0xff353838u},
        {SonivoPalette::greyColour, 0xff838484u},
        {SonivoPalette::barColour, 0xff292a2bu},
        {SonivoPalette::darkColour, 0xff191919u},
        {SonivoPalette::blackColour, 0xff0d0d0du},
        {SonivoPalette::shadeColour, 0x1affffffu},
        {SonivoPalette::lookAndFeelGreyColour, 0xff8c8c8cu},
        {SonivoPalette::soloColour, 0xffdf1379u},
        {SonivoPalette::muteColour, 0xff2bf02du},
        {SonivoPalette::keyColours[0], 0xffff5c00u},
        {SonivoPalette::keyColours[1], 0xff96948cu},
        {SonivoPalette::keyColours[2], 0xff2a2b2du},
        {SonivoPalette::keyColours[3], 0xff414444u},
        {SonivoPalette::keyColours[4], 0xffff5c00u},
        {SonivoPalette::keyColours[5], 0xff1c1c1cu},
        {SonivoPalette::keyColours[6], 0xff363739u},
        {SonivoPalette::keyColours[7], 0xffadaba2u},
        {SonivoPalette::padColours[0], 0xff222324u},
        {SonivoPalette::padColours[1], 0xff191919u},
        {SonivoPalette::padColours[2], 0xffffffffu},
        {SonivoPalette::padColours[3], 0xff4b4b4bu},
        {SonivoPalette::padColours[4], 0xffb9b9a4u},
        {SonivoPalette::padColours[5], 0xff8c8c8cu},
        {SonivoPalette::padColours[6], 0xffb9b9a4u},
        {SonivoPalette::browserColours[1], 0xff363739u},
        {SonivoPalette::libraryRowColours[2], 0xff191919u},
    };
    // The zero-based index goes into the message because several rows share a value, so the
    // numbers alone would not tell which constant failed. Entry 20 is keyColours[0], after twenty
    // single colours, and entry 28 is padColours[0].
    for (size_t i = 0; i < cases.size (); ++i)
        EXPECT_EQ (cases[i].first.getARGB (), cases[i].second) << "entry " << i;
}
} // namespace
