/*
 * Builds the shared loop submenus from a fixed table of command IDs and keeps the key colour list.
 */
#include "plugin/export/LoopMenuItems.h"

namespace
{
juce::Array<juce::uint32> keyColourPalette;
} // namespace

void addLoopMenuItems (juce::PopupMenu& menu, juce::ApplicationCommandManager& commandManager)
{
    const struct
    {
        const char* title;
        std::initializer_list<juce::CommandID> commands;
    } submenus[] = {
        {"Clear", {10010, 10011, 10012}},
        {"Export", {10020, 10021}},
        {"Show", {10030}},
        {"Key Settings", {10040, 10041}},
    };
    for (const auto& submenu : submenus)
    {
        juce::PopupMenu items;
        // The commands must be registered beforehand: addCommandItem adds nothing for an ID the
        // manager doesn't know.
        for (auto id : submenu.commands)
            items.addCommandItem (&commandManager, id);
        menu.addSubMenu (submenu.title, items);
    }
}

const juce::Array<juce::uint32>& getKeyColourPalette ()
{
    // Later calls skip the filling, so indices stay stable: light grey is index 4, item 10104.
    if (keyColourPalette.isEmpty ())
        keyColourPalette.addArray ({0xff048c3au, 0xff009fd4u, 0xffb50489u, 0xffff0000u,
                                    0xffbfbbb0u}); // the last: the views' light-grey label text colour
    return keyColourPalette;
}
