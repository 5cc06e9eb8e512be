#pragma once

#include "library/database/SonivoSampleLibrary.h"
#include "ui/browser/setup/SoundbankPageServices.h"
#include "ui/browser/setup/SoundbankTableModel.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SonivoMainComponent;

/** The "Soundbanks" page of the setup dialog: the table of installed soundbanks and the
    buttons "ADD", "REMOVE" and "EXPORT WAV". Adding (by chooser or by dropping ".sonivo"
    files) asks for the licence agreement, imports file after file and optimises the database;
    removing asks twice (remove? delete the files too?) and tells the user when the library
    could not do it all; exporting hands one available soundbank and a chosen folder to the
    export service.

    Its dialogs run modally over the main view (the first ancestor that is the main
    component); file choosers and revealing files go through tarvon::PlatformServices.

    Lifecycle: built empty (buttons "REMOVE" and "EXPORT WAV" disabled); setLibrary fills the
    table and setServices gives the licence, export and task services. The destructor deletes
    the table model, then the layout root with every widget.
    Threads: message thread only; the library is touched only before and after the progress
    windows' threads run. */
class SoundbanksConfigComponent : public juce::Component,
                                  public juce::FileDragAndDropTarget,
                                  public juce::Button::Listener
{
public:
    SoundbanksConfigComponent ();
    ~SoundbanksConfigComponent () override;

    void setLibrary (SonivoSampleLibrary* library);
    void setServices (SoundbankPageServices* services);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void buttonClicked (juce::Button* button) override;

    /** The agreement step: shows the licence viewer and then the question whether the user
        agrees; only when both are answered with yes does out become a copy of in. */
    static void confirmLicenseAgreement (SoundbanksConfigComponent& page,
                                         const juce::StringArray& in, juce::StringArray& out);

    /** The removal question for the titles of the selected soundbanks. */
    static juce::String makeRemovalQuestion (const juce::StringArray& titles);
    static std::unique_ptr<tarvon::ChoiceDialog>
    createRemovalQuestion (const juce::StringArray& titles);

    juce::TableListBox* getTable ();
    juce::TextButton* getAddButton ();
    juce::TextButton* getRemoveButton ();
    juce::TextButton* getExportButton ();
    SoundbankTableModel* getModel () const noexcept { return model.get (); }

private:
    juce::TextButton* findButton (const char* path);
    SonivoMainComponent* findMainComponent ();
    /** Shows the dialog modally over the main view, or as a window of its own when the page
        has none; returns the dialog's result. */
    int showDialog (std::unique_ptr<juce::Component> dialog, bool alwaysDim, int placement);
    /** Imports the files in order; false after the first failure, which is reported. */
    bool importAll (const juce::StringArray& files, bool reportInWindow, int& imported);
    void runTask (juce::ThreadWithProgressWindow& task);
    void addChosenFiles (const juce::Array<juce::File>& chosen, const juce::File& startFolder);
    void removeSelected (juce::TableListBox& table);
    void exportSelected (juce::TableListBox& table);

    SonivoSampleLibrary* library = nullptr;
    SoundbankPageServices* services = nullptr;
    tarvon::Layout::LayoutRoot layoutRoot;
    std::unique_ptr<SoundbankTableModel> model;
};
