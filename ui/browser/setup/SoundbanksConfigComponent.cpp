/*
 * Builds the soundbank page from layout markup and carries out its three actions. Files from a
 * drop or from the chooser pass the licence agreement, are imported one by one and are followed by
 * an optimisation; removal and export start from the table's selection. Each long operation runs
 * as a task that has ended when runTask returns, so tasks can live on the stack and their results
 * can be read straight afterwards. The library must be set before any action has an effect, and
 * the services before any import can be accepted.
 */
#include "ui/browser/setup/SoundbanksConfigComponent.h"

#include "engine/settings/SonivoSettings.h"
#include "library/database/AddSoundbankTask.h"
#include "ui/browser/setup/OptimizeTask.h"
#include "ui/browser/setup/RemoveSoundbanksTask.h"
#include "ui/foundation/toolkit/ComponentFactory.h"
#include "ui/foundation/toolkit/DialogWindow.h"
#include "ui/foundation/toolkit/PlatformServices.h"
#include "ui/player/SonivoMainComponent.h"

namespace
{
// The section names form the paths by which the constructor and the getters find their widgets.
// After a rename on one side only, the getters return null and the handlers give up early.
const char* const soundbankPageMarkup =
    "Table,\n"
    "ActionsSeparator height=5,\n"
    "Actions arrange=horizontal childSpacerPlacement=inBetween height=buttonHeight {\n"
    "    Left justification=bottom arrange=horizontal height=buttonHeight\n"
    "}";

// With a buttonHeight of 25 the width expressions give 50, 75 and 125.
const char* const soundbankActionsMarkup =
    "AddButton width=<buttonHeight * 2>, Separator1 width=separatorWidth, "
    "RemoveButton width=<buttonHeight * 3>, Separator2 width=separatorWidth, "
    "ExportButton width=<5*buttonHeight>, Separator3 width=separatorWidth";

const std::map<std::string, std::string> soundbankPageConstants{
    {"spacerSize", "4"}, {"buttonHeight", "25"}, {"separatorWidth", "2"}};

const juce::Colour pageBackground (0xff292a2b);

bool isSoundbankArchive (const juce::String& path)
{
    // Tests the name alone, ignoring case, without opening the file. The unchecked constructor
    // accepts any text as a path.
    return juce::File::createFileWithoutCheckingPath (path).hasFileExtension ("sonivo");
}
} // namespace

SoundbanksConfigComponent::SoundbanksConfigComponent () : layoutRoot (this)
{
    auto* content = layoutRoot.getContentRoot ();
    content->applyMarkup (soundbankPageMarkup, soundbankPageConstants);
    // The inner markup goes into a section that the page markup has just created, so the order of
    // the two calls matters.
    if (auto* left = content->findSection ("Actions/Left"))
        left->applyMarkup (soundbankActionsMarkup, soundbankPageConstants);

    auto* table = new juce::TableListBox ();
    table->setMultipleSelectionEnabled (true);
    table->setAutoSizeMenuOptionShown (false);
    table->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // An attached widget belongs to the layout; one that finds no section has no owner and must be
    // deleted here. The buttons below follow the same rule.
    if (auto* section = content->findSection ("Table"))
        section->attachComponent (table, true);
    else
        delete table;

    for (const char* path : {"ActionsSeparator", "Actions/Left/Separator1",
                             "Actions/Left/Separator2", "Actions/Left/Separator3"})
        if (auto* section = content->findSection (path))
            section->attachComponent (new ComponentFactory::RectComponent (pageBackground), true);

    struct ButtonSpec
    {
        const char* path;
        const char* text;
        const char* tooltip;
        bool enabled;
    };
    // Remove and export start disabled because nothing is selected yet; the table model enables
    // them when the selection changes. The paths must match those of the getters, since
    // buttonClicked tells the buttons apart by comparing pointers.
    for (const auto& spec :
         {ButtonSpec{"Actions/*/AddButton", "ADD", "Add Soundbank", true},
          ButtonSpec{"Actions/*/RemoveButton", "REMOVE", "Remove Soundbank", false},
          ButtonSpec{"Actions/*/ExportButton", "EXPORT WAV", "", false}})
    {
        auto* button = new juce::TextButton (spec.text, spec.tooltip);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb9b9a4));
        button->setEnabled (spec.enabled);
        button->addListener (this);
        if (auto* section = content->findSection (spec.path))
            section->attachComponent (button, true);
        else
            delete button;
    }

    setSize (600, 400);
}

SoundbanksConfigComponent::~SoundbanksConfigComponent ()
{
    // The table outlives the model by a moment and must not keep a pointer to it.
    if (auto* table = getTable ())
        table->setModel (nullptr);
    model.reset ();
    // The layout root goes with the members, deleting every widget.
}

juce::TableListBox* SoundbanksConfigComponent::getTable ()
{
    auto* section = layoutRoot.getContentRoot ()->findSection ("Table");
    // The cast also gives null when the section holds no component or one of another type, so
    // callers have a single case to check.
    return section == nullptr ? nullptr
                              : dynamic_cast<juce::TableListBox*> (section->getComponent ());
}

juce::TextButton* SoundbanksConfigComponent::findButton (const char* path)
{
    auto* section = layoutRoot.getContentRoot ()->findSection (path);
    return section == nullptr ? nullptr
                              : dynamic_cast<juce::TextButton*> (section->getComponent ());
}

juce::TextButton* SoundbanksConfigComponent::getAddButton ()
{
    return findButton ("Actions/*/AddButton");
}

juce::TextButton* SoundbanksConfigComponent::getRemoveButton ()
{
    return findButton ("Actions/*/RemoveButton");
}

juce::TextButton* SoundbanksConfigComponent::getExportButton ()
{
    return findButton ("Actions/*/ExportButton");
}

// Call this once per page with a library: each such call adds the columns, and column ids must be
// unique within a header. A null library leaves the table without a model and makes drops and
// button clicks do nothing.
void SoundbanksConfigComponent::setLibrary (SonivoSampleLibrary* libraryToShow)
{
    library = libraryToShow;
    auto* table = getTable ();
    if (table == nullptr || library == nullptr)
        return;

    auto& header = table->getHeader ();
    header.setStretchToFitActive (true);
    header.setPopupMenuActive (false);
    // Visible is the only flag, so the user can't resize, drag or sort the columns. Each starts at
    // its first width, may not shrink below 80 and has no upper limit (-1).
    const int flags = juce::TableHeaderComponent::visible;
    header.addColumn ("Status", SoundbankTableModel::statusColumn, 80, 80, -1, flags);
    header.addColumn ("Name", SoundbankTableModel::nameColumn, 80, 80, -1, flags);
    header.addColumn ("Location", SoundbankTableModel::locationColumn, 280, 80, -1, flags);

    // The assignment below deletes any earlier model, so the table has to let go of it first.
    table->setModel (nullptr);
    model = std::make_unique<SoundbankTableModel> (*library, *this, *table);
    table->setModel (model.get ());
    table->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
}

void SoundbanksConfigComponent::setServices (SoundbankPageServices* servicesToUse)
{
    services = servicesToUse;
}

//==============================================================================
bool SoundbanksConfigComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One foreign file rejects the whole drag: two archives and a text file give false.
    for (const auto& path : files)
        if (!isSoundbankArchive (path))
            return false;
    return true;
}

void SoundbanksConfigComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    setMouseCursor (juce::MouseCursor::CopyingCursor);
}

void SoundbanksConfigComponent::fileDragExit (const juce::StringArray&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void SoundbanksConfigComponent::filesDropped (const juce::StringArray& files, int, int)
{
    auto* table = getTable ();
    if (table == nullptr || library == nullptr)
        return;

    // The drop filters again by itself and does not rely on the drag check having been made.
    juce::StringArray archives;
    for (const auto& path : files)
        if (isSoundbankArchive (path))
            archives.add (path);

    juce::StringArray accepted;
    confirmLicenseAgreement (*this, archives, accepted);

    int imported = 0;
    // Optimising needs a full success with at least one import. If the second of three files
    // fails, the first stays in the library but no optimisation follows; after a declined
    // agreement the list is empty, importAll returns true and the count of 0 skips it.
    if (importAll (accepted, false, imported) && imported > 0)
    {
        OptimizeTask optimize (*library);
        runTask (optimize);
    }
    // The update picks up a changed row count, and the repaint redraws rows whose text changed
    // while the count did not.
    table->updateContent ();
    table->repaint ();
}

//==============================================================================
void SoundbanksConfigComponent::buttonClicked (juce::Button* button)
{
    auto* table = getTable ();
    if (table == nullptr || library == nullptr)
        return;

    if (button == getAddButton ())
    {
        const auto startFolder = SonivoSettings::getSampleFolder ();
        tarvon::PlatformServices::ChooserRequest request;
        request.title = "Add Soundbanks";
        request.initialLocation = startFolder;
        request.filePatterns = "*.sonivo";
        request.allowMultiple = true;
        // The chooser's answer may come after the page has been deleted, so the callback holds a
        // pointer that turns null with it. An empty list means that nothing was chosen.
        juce::Component::SafePointer<SoundbanksConfigComponent> safeThis (this);
        tarvon::PlatformServices::get ().chooseFiles (
            request,
            [safeThis, startFolder] (const juce::Array<juce::File>& chosen)
            {
                if (safeThis != nullptr && !chosen.isEmpty ())
                    safeThis->addChosenFiles (chosen, startFolder);
            });
    }
    else if (button == getRemoveButton ())
    {
        removeSelected (*table);
    }
    else if (button == getExportButton ())
    {
        exportSelected (*table);
    }
}

// Runs from the chooser's callback, so the table and library are checked again here. Unlike a
// drop, it passes on each chosen file without filtering by extension.
void SoundbanksConfigComponent::addChosenFiles (const juce::Array<juce::File>& chosen,
                                                const juce::File& startFolder)
{
    auto* table = getTable ();
    if (table == nullptr || library == nullptr)
        return;

    juce::StringArray offered;
    for (const auto& file : chosen)
        offered.add (file.getFullPathName ());
    juce::StringArray accepted;
    confirmLicenseAgreement (*this, offered, accepted);

    int imported = 0;
    if (!importAll (accepted, true, imported))
    {
        // The soundbanks imported before the failure stay: the table shows them.
        table->updateContent ();
        return;
    }

    // Also after a declined agreement, as the button always did.
    OptimizeTask optimize (*library);
    runTask (optimize);
    table->updateContent ();
    SonivoSettings::setSampleFolder (startFolder);
}

// Imports in the given order and stops at the first failure, leaving earlier imports in place and
// later files untried. The count is only ever increased, so the caller must start it at 0. An
// empty list succeeds.
bool SoundbanksConfigComponent::importAll (const juce::StringArray& files, bool reportInWindow,
                                           int& imported)
{
    for (const auto& path : files)
    {
        AddSoundbankTask task (*library, juce::File (path));
        runTask (task);
        // There are three outcomes: no result means the import did not finish, a string is the
        // error text, and any other value is success.
        auto outcome = task.takeResult ();
        const auto* error = outcome.has_value () ? std::get_if<juce::String> (&*outcome) : nullptr;
        const juce::String text = outcome.has_value ()
                                      ? (error != nullptr ? *error : juce::String ())
                                      : juce::String ("The import did not finish.");
        if (outcome.has_value () && error == nullptr)
        {
            ++imported;
            continue;
        }

        // The in-window dialog is modal, so the function waits for the answer. The other message
        // box is asynchronous: the table is refreshed and false returned while it is still open.
        if (reportInWindow)
        {
            showDialog (tarvon::ChoiceDialog::createOkDialog ("Failed to add Soundbank", text),
                        true, SonivoMainComponent::wholeView);
        }
        else
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    "Failed to add Soundbank", text, "OK");
            if (auto* table = getTable ())
            {
                table->updateContent ();
                table->repaint ();
            }
        }
        return false;
    }
    return true;
}

// Must not return before the task's run() has ended, because callers read its results and destroy
// it right after. Without services the framework's own modal run gives the same guarantee.
void SoundbanksConfigComponent::runTask (juce::ThreadWithProgressWindow& task)
{
    if (services != nullptr)
        services->runTask (task);
    else
        task.runThread ();
}

//==============================================================================
juce::String SoundbanksConfigComponent::makeRemovalQuestion (const juce::StringArray& titles)
{
    // A single title is named, as in "the soundbank 'Drums'"; three titles become "the 3 selected
    // soundbanks". The caller makes sure that the list is not empty.
    juce::String question = "Are you sure you want to remove ";
    if (titles.size () == 1)
        question << "the soundbank '" << titles[0] << "'";
    else
        question << "the " << titles.size () << " selected soundbanks";
    question << " from your library? "
             << "This will permanently delete your tags and rating for the contained samples and "
                "can not be undone.\n";
    return question;
}

std::unique_ptr<tarvon::ChoiceDialog>
SoundbanksConfigComponent::createRemovalQuestion (const juce::StringArray& titles)
{
    return tarvon::ChoiceDialog::createTwoChoiceDialog ("Remove Soundbanks",
                                                        makeRemovalQuestion (titles), "Yes", "No");
}

void SoundbanksConfigComponent::removeSelected (juce::TableListBox& table)
{
    const auto rows = table.getSelectedRows ();
    if (rows.size () == 0)
        return;

    // The rows are turned into ids before any dialog opens, so a later change in the list's order
    // cannot redirect the removal. With rows 2 and 5 selected, rows[0] is 2 and rows[1] is 5; a
    // row without a soundbank is skipped in both arrays.
    juce::Array<juce::int64> ids;
    juce::StringArray titles;
    for (int i = 0; i < rows.size (); ++i)
        if (auto* soundbank = library->getSoundbank (rows[i]))
        {
            ids.add (soundbank->getId ());
            titles.add (soundbank->getTitle ());
        }

    // Only 1 counts as consent; any other result, including the 0 for a missing dialog, leaves the
    // library untouched.
    if (!ids.isEmpty () &&
        showDialog (createRemovalQuestion (titles), true, SonivoMainComponent::wholeView) == 1)
    {
        // This answer decides only about the files: anything but 1 keeps them, and the soundbanks
        // are still removed from the library.
        const bool deleteFiles =
            showDialog (tarvon::ChoiceDialog::createTwoChoiceDialog (
                            "Delete Soundbank Files",
                            "Do you also want to delete the soundbank files from your computer?",
                            "Yes", "No"),
                        true, SonivoMainComponent::wholeView) == 1;

        // The task refers to the id array instead of copying it, so the array has to stay in scope
        // until runTask returns.
        RemoveSoundbanksTask task (*library, ids, deleteFiles);
        runTask (task);
        // The library's errors used to be dropped, so that a failure looked like success.
        if (task.getErrors ().isNotEmpty ())
            showDialog (tarvon::ChoiceDialog::createOkDialog (
                            "Remove Soundbanks",
                            "Removing the soundbanks did not succeed:\n" + task.getErrors ()),
                        true, SonivoMainComponent::wholeView);
    }

    table.updateContent ();
    table.repaint ();
}

void SoundbanksConfigComponent::exportSelected (juce::TableListBox& table)
{
    if (table.getNumSelectedRows () != 1)
        return;
    // The counted pointer is copied into the callback and keeps the soundbank alive while the
    // chooser is open, even if the library drops it from its list meanwhile.
    SonivoSoundbank::Ptr soundbank = library->getSoundbank (table.getSelectedRow (0));
    // The button's state dates from the last selection change, so availability is tested again at
    // the click.
    if (soundbank == nullptr || !SoundbankTableModel::isExportable (*soundbank))
        return;

    tarvon::PlatformServices::ChooserRequest request;
    request.title =
        "Select target location for exporting soundbank '" + soundbank->getTitle () + "'";
    request.initialLocation = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    request.chooseFolders = true;
    juce::Component::SafePointer<SoundbanksConfigComponent> safeThis (this);
    tarvon::PlatformServices::get ().chooseFiles (
        request,
        [safeThis, soundbank] (const juce::Array<juce::File>& chosen)
        {
            // Services and library are read when the answer arrives, not when the chooser opened,
            // as either may have been set to null in between.
            if (safeThis != nullptr && !chosen.isEmpty () && safeThis->services != nullptr &&
                safeThis->library != nullptr)
                safeThis->services->exportSoundbank (*soundbank, chosen.getFirst (),
                                                     *safeThis->library);
        });
}

//==============================================================================
SonivoMainComponent* SoundbanksConfigComponent::findMainComponent ()
{
    return findParentComponentOfClass<SonivoMainComponent> ();
}

// Returns the dialog's modal result, or 0 without a dialog, which callers treat as a refusal.
// Blocks until the dialog is answered. The dimming and placement arguments matter only when there
// is a main view.
int SoundbanksConfigComponent::showDialog (std::unique_ptr<juce::Component> dialog, bool alwaysDim,
                                           int placement)
{
    if (dialog == nullptr)
        return 0;
    // The main view takes over the released dialog. On the path below it stays with this function,
    // which deletes it after the modal loop.
    if (auto* main = findMainComponent ())
        return main->showModalDialog (dialog.release (), true, alwaysDim, placement);

    // A page shown in a window of its own (the soundbank manager) has no main view to dim:
    // the dialog becomes a window of its own over it, so that its question is still asked.
    dialog->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    dialog->centreWithSize (dialog->getWidth (), dialog->getHeight ());
    dialog->setVisible (true);
    return dialog->runModalLoop ();
}

// Copies the offered files to the output only after two consents: the agreement window must end
// with 1 and so must the question after it. Every other path returns without touching the output,
// so callers pass a separate, empty array and read "still empty" as not accepted.
void SoundbanksConfigComponent::confirmLicenseAgreement (SoundbanksConfigComponent& page,
                                                         const juce::StringArray& in,
                                                         juce::StringArray& out)
{
    if (page.services == nullptr)
        return;
    auto viewer = page.services->createLicenseViewer (
        "Please review the license agreement for the soundbanks being added");
    if (viewer == nullptr)
        return;

    auto window = std::make_unique<tarvon::DialogWindow> ("LICENSE AGREEMENT", true);
    window->setContentComponent (viewer.release (), true);
    // Agreement can be given only inside a main view; a page in a window of its own accepts
    // nothing, although showDialog could display a dialog there.
    if (page.findMainComponent () == nullptr)
        return;

    if (page.showDialog (std::move (window), false, SonivoMainComponent::withoutBrowserSide) != 1)
        return;
    const int agreed =
        page.showDialog (tarvon::ChoiceDialog::createTwoChoiceDialog (
                             "LICENSE AGREEMENT",
                             "I have read the terms and conditions and I agree to it", "YES", "NO"),
                         true, SonivoMainComponent::wholeView);
    // All files are accepted together or none; there is no choice per soundbank.
    if (agreed == 1 && &in != &out)
        out = in;
}
