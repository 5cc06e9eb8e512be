/*
 * Fills a combo box with a menu for creating, loading, renaming and deleting pools, and uses the
 * box's own label as the input field for names. A chosen item runs its callback, which either
 * calls the library at once or starts an input object that owns itself and later hands the label
 * with the entered text back to the manager. Change messages of the library lead to a complete
 * refill, so the menu is never edited item by item. The box, its label and the manager can go
 * between a click and its result, so callbacks hold them weakly and test them.
 */
#include "ui/browser/VivaroPoolUIComponentManager.h"

#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

namespace
{
const char* const workingPoolName = "WorkingPool";

// A juce::ComboBox gives no public access to its text label, so the first child of that type is
// taken; null means there is none.
juce::Label* findLabelOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren ())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

//==============================================================================
GenericComboBoxMenuItemCallBack::GenericComboBoxMenuItemCallBack (juce::Component::SafePointer<juce::ComboBox> box,
                                                                  Action actionToRun)
    : comboBox (box), action (std::move (actionToRun))
{
}

GenericComboBoxMenuItemCallBack::~GenericComboBoxMenuItemCallBack () = default;

bool GenericComboBoxMenuItemCallBack::menuItemTriggered ()
{
    return action != nullptr && action (comboBox);
}

//==============================================================================
int GenericScopedComboBoxInputAction::numActive = 0;

GenericScopedComboBoxInputAction::GenericScopedComboBoxInputAction (juce::Component::SafePointer<juce::ComboBox> box,
                                                                    Action actionToRun)
    : comboBox (box), action (std::move (actionToRun))
{
    // Counted before the early exits, because end() takes one off again: an input without a box
    // goes from 1 back to 0 and still schedules its own deletion.
    ++numActive;
    if (comboBox == nullptr)
    {
        end ();
        return;
    }

    if (!comboBox->isTextEditable ())
        comboBox->setEditableText (true);

    label = findLabelOf (*comboBox);
    if (label == nullptr)
    {
        end ();
        return;
    }
    comboBox->addComponentListener (this);
    label->addListener (this);
    label->showEditor ();
}

GenericScopedComboBoxInputAction::~GenericScopedComboBoxInputAction ()
{
    if (!ended)
        --numActive;
    if (comboBox != nullptr)
        comboBox->removeComponentListener (this);
    if (label != nullptr)
        label->removeListener (this);
}

void GenericScopedComboBoxInputAction::end ()
{
    // Several events can end the same input; a second pass would lower the count twice and post a
    // second deleter for one object.
    if (ended)
        return;
    ended = true;
    --numActive;

    if (comboBox != nullptr)
    {
        // Listening stops here and not just in the destructor, since the object lives on until the
        // deleter's message arrives.
        comboBox->removeComponentListener (this);
        comboBox->setEditableText (false);
    }
    if (label != nullptr)
        label->removeListener (this);
    (new tarvon::AsyncDeleter<GenericScopedComboBoxInputAction> (this))->post ();
}

void GenericScopedComboBoxInputAction::componentBeingDeleted (juce::Component&)
{
    // The combo box's own parts are gone already: nothing of it may be touched now.
    comboBox = nullptr;
    label = nullptr;
    end ();
}

void GenericScopedComboBoxInputAction::labelTextChanged (juce::Label*)
{
    if (ended)
        return;
    // Copied because the action may show a modal dialog: if messages are delivered meanwhile, the
    // deleter posted by end() can destroy this object while the action still runs.
    const auto target = label;
    const auto toRun = action;
    end ();
    if (toRun != nullptr)
        toRun (target);
}

void GenericScopedComboBoxInputAction::editorHidden (juce::Label* labelOfEditor, juce::TextEditor&)
{
    // The label reports a text the user entered right after hiding its editor, in the same
    // call; a message posted now arrives after that report (and before the deleter that end()
    // posts, messages being delivered in order). By then an input that brought no new text
    // ends, unless the program replaced the label's text silently (which closes the editor,
    // as the menu does when it delivers the chosen id): the editor then opens again.
    if (ended || labelOfEditor == nullptr)
        return;
    const auto textWhenHidden = labelOfEditor->getText ();
    // With "Kit" in the label when the editor closes: a new name has already ended the input
    // through labelTextChanged, Escape leaves "Kit" and ends it here, and a silent replacement by
    // "Rename" differs from "Kit" and reopens the editor.
    juce::MessageManager::callAsync ([this, textWhenHidden]
    {
        if (ended)
            return;
        if (label != nullptr && label->getText () != textWhenHidden && !label->isBeingEdited ())
            label->showEditor ();
        else
            end ();
    });
}

//==============================================================================
VivaroPoolUIComponentManager::~VivaroPoolUIComponentManager ()
{
    if (library != nullptr)
        library->removeChangeListener (this);
}

void VivaroPoolUIComponentManager::setLibrary (SonivoSampleLibrary* libraryToUse, BrowserHost* hostToUse)
{
    // The old library is left before the pointer changes, and null just unbinds. The library is
    // not owned and must outlive the binding, as the destructor still calls it.
    if (library != nullptr)
        library->removeChangeListener (this);
    library = libraryToUse;
    host = hostToUse;
    if (library != nullptr)
        library->addChangeListener (this);
}

void VivaroPoolUIComponentManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (comboBox != nullptr)
        manageComboBox (comboBox);
}

void VivaroPoolUIComponentManager::manageComboBox (juce::Component::SafePointer<juce::ComboBox> box)
{
    if (box == nullptr || library == nullptr)
        return;

    const auto pools = library->getVivaroPools ();
    // Emptied silently, so that listeners of the box do not take a refill for a choice. The items
    // then go straight into the root menu, because ComboBox::addItem carries no callback.
    box->clear (juce::dontSendNotification);
    auto* menu = box->getRootMenu ();

    const juce::WeakReference<VivaroPoolUIComponentManager> self (this);

    juce::PopupMenu::Item create ("Create new pool");
    create.itemID = createId;
    create.isEnabled = true;
    create.customCallback = new GenericComboBoxMenuItemCallBack (box, [self] (juce::Component::SafePointer<juce::ComboBox> b)
    {
        if (self == nullptr || self->library == nullptr)
            return false;
        new GenericScopedComboBoxInputAction (b, [self, b] (juce::Component::SafePointer<juce::Label> label)
        {
            if (self == nullptr || label == nullptr)
                return;
            if (!self->createPool (label->getText ()))
            {
                self->showNameTakenMessage ();
                self->showActiveName (label);
            }
            self->manageComboBox (b);
        });
        // False keeps id 1000 back; delivered, it would put "Create new pool" into the label and
        // close the editor just opened.
        return false;
    });
    menu->addItem (create);
    menu->addSeparator ();

    for (auto* pool : pools)
    {
        // Callbacks copy the name and not the pool pointer, since the pool may be gone when the
        // item is clicked. The ids 1 to 3 repeat in each submenu, so only this name tells which
        // pool is meant.
        const auto name = pool->getName ();
        juce::PopupMenu poolMenu;

        auto addEntry = [&] (int id, const char* text, GenericComboBoxMenuItemCallBack::Action action)
        {
            juce::PopupMenu::Item item (text);
            item.itemID = id;
            item.isEnabled = true;
            item.customCallback = new GenericComboBoxMenuItemCallBack (box, std::move (action));
            poolMenu.addItem (item);
        };

        addEntry (loadId, "Load", [self, name] (juce::Component::SafePointer<juce::ComboBox>)
        {
            return self != nullptr && self->library != nullptr && self->library->setVivaroPoolActive (name);
        });
        addEntry (renameId, "Rename", [self, name] (juce::Component::SafePointer<juce::ComboBox> b)
        {
            if (self == nullptr || self->library == nullptr)
                return true;
            new GenericScopedComboBoxInputAction (b, [self, name] (juce::Component::SafePointer<juce::Label> label)
            {
                if (self == nullptr || label == nullptr)
                    return;
                if (!self->renamePool (name, label->getText ()))
                    self->showNameTakenMessage ();
                // Needed after a success too: with "Drums" active, renaming "Bass" to "Low" leaves
                // "Low" in the label until this restores the active name.
                self->showActiveName (label);
            });
            // Here id 2 does reach the box, which replaces the label's text and closes the editor;
            // editorHidden then opens it again.
            return true;
        });
        addEntry (deleteId, "Delete", [self, name] (juce::Component::SafePointer<juce::ComboBox>)
        {
            return self != nullptr && self->library != nullptr && self->library->removeVivaroPool (name);
        });

        menu->addSubMenu (name, poolMenu);
    }

    box->setText (library->getActiveVivaroPoolName (), juce::sendNotificationAsync);
}

// Makes no check of its own: the library alone accepts or refuses a new name.
bool VivaroPoolUIComponentManager::createPool (const juce::String& name)
{
    return library->createVivaroPool (name, true);
}

bool VivaroPoolUIComponentManager::renamePool (const juce::String& oldName, const juce::String& newName)
{
    if (newName.isEmpty () || newName.equalsIgnoreCase (workingPoolName))
        return false;
    // Case is ignored, but the renamed pool itself is left out: with "Drums" and "Bass", "Bass" to
    // "DRUMS" fails while "Bass" to "BASS" goes on to the library.
    for (auto* pool : library->getVivaroPools ())
        if (pool->getName ().equalsIgnoreCase (newName) && !pool->getName ().equalsIgnoreCase (oldName))
            return false;
    return library->renameVivaroPool (oldName, newName);
}

void VivaroPoolUIComponentManager::showNameTakenMessage ()
{
    if (host == nullptr)
        return;
    auto dialog = tarvon::ChoiceDialog::createOkDialog ("Attention", "This name exits already!");
    host->runModalDialog (*dialog);
}

void VivaroPoolUIComponentManager::showActiveName (juce::Component::SafePointer<juce::Label> label)
{
    if (label != nullptr && library != nullptr)
        label->setText (library->getActiveVivaroPoolName (), juce::dontSendNotification);
}
