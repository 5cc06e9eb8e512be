#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The loop commands as menu items, shared by the loops view's context menu and the
    editor's "Edit" menu: four submenus of command items, in this order: "Clear" (10010,
    10011, 10012), "Export" (10020, 10021), "Show" (10030) and "Key Settings" (10040,
    10041). Each item takes its text and enabled state from the command's registered
    information (the loops view's commands) and is carried out through the command manager.
    Message thread only. */
void addLoopMenuItems (juce::PopupMenu& menu, juce::ApplicationCommandManager& commandManager);

/** The key colours the loops view offers as colour items 10100 + index, in order: green,
    blue, magenta, red and the interface's light grey (which stands for black: a key given it
    is painted black). Filled on the first call and never changed afterwards; the list lives
    for the process. Message thread only (it is not locked). */
const juce::Array<juce::uint32>& getKeyColourPalette ();
