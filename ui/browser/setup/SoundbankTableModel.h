#pragma once

#include "library/database/SonivoSampleLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SoundbanksConfigComponent;

/** The rows of the soundbank page's table: one per soundbank of the library's list, in the
    library's order, with the columns 1 "Status", 2 "Name" and 4 "Location" (any other column
    id shows the location too). Enables the page's "REMOVE" and "EXPORT WAV" buttons as the
    selection changes.

    Lifecycle: made by the page's setLibrary and deleted by the page; holds the library, the
    page and the table without owning them.
    Threads: message thread only. */
class SoundbankTableModel : public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        statusColumn = 1,
        nameColumn = 2,
        locationColumn = 4
    };

    SoundbankTableModel (SonivoSampleLibrary& library, SoundbanksConfigComponent& page,
                         juce::TableListBox& table);

    /** "missing" when the soundbank's archive file was missing when the list was loaded,
        else the empty text. */
    static juce::String getStatusText (const SonivoSoundbank& soundbank);
    /** Only a soundbank whose archive is available can be exported. */
    static bool isExportable (const SonivoSoundbank& soundbank) { return soundbank.available; }
    /** The text of a cell, empty without a soundbank at the row. */
    juce::String getCellText (int row, int columnId) const;
    /** Reveals the archive file of the row's soundbank in the system's file browser. */
    void openSoundbankLocation (int row);

    int getNumRows () override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height,
                             bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height,
                    bool rowIsSelected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    int getColumnAutoSizeWidth (int columnId) override;
    juce::String getCellTooltip (int row, int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    SonivoSampleLibrary& library;
    SoundbanksConfigComponent& page;
    juce::TableListBox& table;
};
