#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SonivoEngine;
class WavelensComponent;

/** Measures and prints one row: before runs ahead of each repaint (the cursor moves anyway);
    the repaint covers clip in the editor's coordinates, the whole editor when it is empty. */
using BenchRow = std::function<void (const char* name, const std::function<void ()>& before,
                                     juce::Rectangle<int> clip)>;

/** The rows of the sound editors and of the Intonix editor, each open over loop 0 (edited,
    loaded and playing). Leaves the editor with nothing open. */
void measureSoundEditorRows (WavelensComponent& editor, SonivoEngine& engine, const BenchRow& row);
