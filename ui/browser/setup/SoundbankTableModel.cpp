/*
 * Serves the table straight from the library's list: a row number is an index into that list,
 * looked up anew on every call and never cached. A row without a soundbank therefore gives empty
 * text, no painting and no action. When the list changes, the page has to call updateContent on
 * the table so that its row count follows.
 */
#include "ui/browser/setup/SoundbankTableModel.h"

#include "ui/browser/setup/SoundbanksConfigComponent.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/PlatformServices.h"

SoundbankTableModel::SoundbankTableModel (SonivoSampleLibrary& libraryToShow,
                                          SoundbanksConfigComponent& owningPage,
                                          juce::TableListBox& tableToServe)
    : library (libraryToShow), page (owningPage), table (tableToServe)
{
}

juce::String SoundbankTableModel::getStatusText (const SonivoSoundbank& soundbank)
{
    return soundbank.available ? juce::String () : juce::String ("missing");
}

juce::String SoundbankTableModel::getCellText (int row, int columnId) const
{
    auto* soundbank = library.getSoundbank (row);
    if (soundbank == nullptr)
        return {};
    if (columnId == statusColumn)
        return getStatusText (*soundbank);
    if (columnId == nameColumn)
        return soundbank->getTitle ();
    return soundbank->getFullPathName ();
}

void SoundbankTableModel::openSoundbankLocation (int row)
{
    if (auto* soundbank = library.getSoundbank (row))
        tarvon::PlatformServices::get ().revealToUser (juce::File (soundbank->getFullPathName ()));
}

int SoundbankTableModel::getNumRows ()
{
    return library.getNumSoundbanks ();
}

void SoundbankTableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0x66b9b9a4));
}

void SoundbankTableModel::paintCell (juce::Graphics& g, int row, int columnId, int width,
                                     int height, bool rowIsSelected)
{
    auto* soundbank = library.getSoundbank (row);
    if (soundbank == nullptr)
        return;

    // The missing colour is applied last, so it wins over the selection colour, but only in the
    // status cell.
    auto colour = rowIsSelected ? juce::Colour (0xffb9b9a4).brighter (0.4f) : juce::Colours::white;
    if (columnId == statusColumn && !soundbank->available)
        colour = juce::Colour (0xffff5c00);

    g.setColour (colour);
    // The font follows the row height: a row 20 high gets a font of height 15.
    g.setFont (getMonoFont (0.75f * (float)height));
    g.drawText (getCellText (row, columnId), 2, 4, width, height, juce::Justification::topLeft,
                true);
}

void SoundbankTableModel::cellClicked (int row, int, const juce::MouseEvent& event)
{
    if (!event.mods.isRightButtonDown ())
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Open soundbank location");
    // The menu answers later, when the page may be gone. The page's destructor deletes the model
    // and then its widgets, so a table that still exists shows that the captured model does too.
    juce::Component::SafePointer<juce::TableListBox> safeTable (&table);
    menu.showMenuAsync (juce::PopupMenu::Options (),
                        [this, safeTable, row] (int chosen)
                        {
                            if (chosen == 1 && safeTable != nullptr)
                                openSoundbankLocation (row);
                        });
}

int SoundbankTableModel::getColumnAutoSizeWidth (int columnId)
{
    // Status and name return 80; for the location, id 4, the 0 tells the table not to auto-size
    // the column.
    return columnId < 3 ? 80 : 0;
}

juce::String SoundbankTableModel::getCellTooltip (int row, int)
{
    auto* soundbank = library.getSoundbank (row);
    return soundbank == nullptr ? juce::String ()
                                : soundbank->getTitle () + ": " + soundbank->getFullPathName ();
}

void SoundbankTableModel::selectedRowsChanged (int)
{
    // The argument is ignored in favour of the table's whole selection. Removal needs at least one
    // row, export exactly one whose archive is available: with two rows selected, "REMOVE" is
    // enabled and "EXPORT WAV" is not.
    const int selected = table.getNumSelectedRows ();
    if (auto* remove = page.getRemoveButton ())
        remove->setEnabled (selected > 0);

    bool exportable = false;
    if (selected == 1)
        if (auto* soundbank = library.getSoundbank (table.getSelectedRow (0)))
            exportable = isExportable (*soundbank);
    if (auto* exportButton = page.getExportButton ())
        exportButton->setEnabled (exportable);
}
