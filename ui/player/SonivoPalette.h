/*
 * Defines the player's shared colours and tooltip texts as inline constants, so the program holds
 * one object of each however many sources include the header. The colours are written as
 * 0xAARRGGBB. Some table entries copy a named colour and follow it when it changes, while others
 * repeat its number and must be edited separately. TopBarComponent and VivaroImageState likewise
 * keep their own numbers for shades that also appear here, so a new shade has to be entered in
 * both places.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The colours that the player's views share. Several entries share a value and are still
    separate constants, each naming a role. Program-wide, fixed from load to unload. */
namespace SonivoPalette
{
inline const juce::Colour backgroundColour{0xff222324u};
inline const juce::Colour keyAreaBackgroundColour{0xff222324u};
inline const juce::Colour accentColour{0xffff5c00u};
inline const juce::Colour accentDarkColour{0xffb64100u};
// Alpha 0x40 is 64 of 255, so the orange covers about a quarter of what lies beneath. The RGB part
// repeats accentColour by number and has to be changed with it.
inline const juce::Colour accentTranslucentColour{0x40ff5c00u};
inline const juce::Colour octaveFrameColour{0xffff5c00u};
inline const juce::Colour textColour{0xffbfbbb0u};
inline const juce::Colour labelTextColour{0xffbfbbb0u};
// One step above textColour in red (0xc0 against 0xbf) and in blue (0xb1 against 0xb0), so merging
// the two would alter a shade.
inline const juce::Colour tempoTextColour{0xffc0bbb1u};
inline const juce::Colour brightTextColour{0xffdfdfdfu};
inline const juce::Colour iconColour{0xffb9b9a4u};
inline const juce::Colour frameColour{0xff353838u};
inline const juce::Colour greyColour{0xff838484u};
inline const juce::Colour barColour{0xff292a2bu};
inline const juce::Colour darkColour{0xff191919u};
inline const juce::Colour blackColour{0xff0d0d0du};
// White at alpha 0x1a, 26 of 255: it moves the pixels beneath about a tenth of the way to white.
inline const juce::Colour shadeColour{0x1affffffu};
inline const juce::Colour lookAndFeelGreyColour{0xff8c8c8cu};
inline const juce::Colour soloColour{0xffdf1379u};
inline const juce::Colour muteColour{0xff2bf02du};
// Entries 0 and 2 repeat the number of barColour and entry 3 that of darkColour, so a change to
// those names does not reach this table.
inline const std::array<juce::Colour, 4> browserColours{
    juce::Colour{0xff292a2bu}, juce::Colour{0xff363739u}, juce::Colour{0xff292a2bu}, juce::Colour{0xff191919u}};
inline const std::array<juce::Colour, 3> libraryRowColours{
    juce::Colour{0xffb9b9a4u}, juce::Colour{0xffb9b9a4u}, juce::Colour{0xff191919u}};
// These four must stay above keyColours, which copies them: the constants are initialised in the
// order of their definitions. In that table the index is the state plus 4 for a black key, so an
// empty black key is 2 + 4 = 6, blackKeyEmptyColour.
inline const juce::Colour whiteKeyEmptyColour{0xff2a2b2du};
inline const juce::Colour whiteKeyUsedColour{0xff414444u};
inline const juce::Colour blackKeyEmptyColour{0xff363739u};
inline const juce::Colour blackKeyUsedColour{0xffadaba2u};
/** Per key kind (white: 0-3, black: 4-7): edit loop, triggered or playing, empty, holding a
    sample. */
inline const std::array<juce::Colour, 8> keyColours{
    juce::Colour{0xffff5c00u}, juce::Colour{0xff96948cu}, whiteKeyEmptyColour, whiteKeyUsedColour,
    juce::Colour{0xffff5c00u}, juce::Colour{0xff1c1c1cu}, blackKeyEmptyColour, blackKeyUsedColour};
/** Pad square, ring, selected ring outline, ring outline, waveform, letters, title. */
inline const std::array<juce::Colour, 7> padColours{
    backgroundColour, juce::Colour{0xff191919u}, juce::Colour{0xffffffffu}, juce::Colour{0xff4b4b4bu},
    iconColour, juce::Colour{0xff8c8c8cu}, iconColour};
} // namespace SonivoPalette

/** The tooltip texts of the player's controls, exactly as shown. */
namespace SonivoTooltips
{
// A juce::String built from a plain literal expects ASCII and asserts otherwise in debug builds,
// so a text with other characters needs an explicit encoding such as juce::CharPointer_UTF8.
inline const juce::String tooltipVivaroPool{"Open Vivaro browser to define Vivaro pool"};
// TopBarComponent.cpp sets the same wording from its own literals for the master tempo, help, view
// mode and window size, so an edit to one of these four texts must be made there too.
inline const juce::String tooltipMasterTempo{"Master tempo. BPM turns red if realtime stretching is enabled"};
inline const juce::String tooltipHelp{"Introduction, Manual and Tutorials"};
inline const juce::String tooltipViewMode{"Wavelens / Browser view"};
inline const juce::String tooltipWindowSize{"Select window size"};
inline const juce::String tooltipPlay{"Play selected loops"};
inline const juce::String tooltipPadKeySwitch{"Switch between keyboard and pad view"};
inline const juce::String tooltipVivaro{"Randomly replace samples with samples from same instrument group"};
inline const juce::String tooltipSelectAll{"Select all mapped samples"};
inline const juce::String tooltipFollowMidi{"Follow MIDI: If active wavelens will display last triggered sample"};
inline const juce::String tooltipSnapGrid{"Choose snap grid"};
inline const juce::String tooltipMasterGain{"Control master output volume"};
inline const juce::String tooltipOutputBus{"Chose output for selected sample"};
inline const juce::String tooltipUndo{"Undo"};
inline const juce::String tooltipRedo{"Redo"};
inline const juce::String tooltipOctave{"Select displayed octave in pad view"};
inline const juce::String tooltipResetAll{"Reset all changes and restore original loop"};
inline const juce::String tooltipEditTab{"Edit selected sample"};
inline const juce::String tooltipWaveformTab{"View waveform of selected sample"};
inline const juce::String tooltipSequenceTab{"Edit selected sample on a per-slice basis"};
inline const juce::String tooltipResetParameter{"Reset settings of selected parameter"};
inline const juce::String tooltipTriggerSwitch{"Switch between loop and single mode"};
inline const juce::String tooltipLoopStart{"Select loop start point"};
inline const juce::String tooltipLoopEnd{"Select loop end point"};
inline const juce::String tooltipSyncBpm{"Sync BPM of samples played in browser"};
inline const juce::String tooltipSyncKey{"Sync key and scale of samples played in browser"};
inline const juce::String tooltipSyncIntonixKey{"Select Intonix sync key"};
inline const juce::String tooltipSyncIntonixScale{"Select Intonix sync scale"};
inline const juce::String tooltipNextSample{"Next Sample"};
inline const juce::String tooltipPreviousSample{"Previous samples"};
inline const juce::String tooltipPrelisten{"Play sample in browser"};
inline const juce::String tooltipMapSample{"Map sample to pad or keyboard"};
inline const juce::String tooltipMappingMode{"Select Mapping Mode"};
inline const juce::String tooltipSliceGrid{"Select grid for sliced mapping"};
inline const juce::String tooltipShowNames{"Toggle sample name display in browser"};
inline const juce::String tooltipMute{"Mute pad / key"};
inline const juce::String tooltipSolo{"Solo pad / key"};
} // namespace SonivoTooltips
