/*
 * Implements the helpers that drive the setup dialog in tests: running page tasks, answering modal
 * components, opening and closing the overlay, and searching component trees. runTask blocks while
 * a task's window is up, and a ModalScript that is alive at that time keeps working through its
 * timer, because the modal loop still delivers timer callbacks. The script takes its answers from
 * a queue in order and finds the button for each with findButton.
 */
#include "tests/ui/SetupTestSupport.h"

#include "library/database/AddSoundbankTask.h"
#include "ui/browser/setup/OptimizeTask.h"
#include "ui/browser/setup/RemoveSoundbanksTask.h"
#include "ui/foundation/toolkit/DialogWindow.h"

namespace setupTest
{
// The kind is noted before the task runs, so the list follows the order in which tasks were
// started, even when one is cancelled.
void ScriptedPageServices::runTask (juce::ThreadWithProgressWindow& task)
{
    if (dynamic_cast<AddSoundbankTask*> (&task) != nullptr)
        tasks.push_back ("import");
    else if (dynamic_cast<OptimizeTask*> (&task) != nullptr)
        tasks.push_back ("optimize");
    else if (dynamic_cast<RemoveSoundbanksTask*> (&task) != nullptr)
        tasks.push_back ("remove");
    else
        tasks.push_back ("other");
    task.runThread ();
}

ModalScript::ModalScript (std::vector<juce::String> answersToGive)
    : answers (answersToGive.begin (), answersToGive.end ())
{
    startTimer (5);
}

namespace
{
// Gives an empty string when the path leads nowhere or the section holds no label.
juce::String sectionLabelText (tarvon::Layout::LayoutRoot& root, const char* path)
{
    if (auto* section = root.getContentRoot ()->findSection (path))
        if (auto* label = dynamic_cast<juce::Label*> (section->getComponent ()))
            return label->getText ();
    return {};
}
} // namespace

void ModalScript::timerCallback ()
{
    auto* modal = juce::Component::getCurrentlyModalComponent ();
    // Each new modal component is handled once, though the timer fires many times while it is
    // open. lastSeen is a SafePointer and turns null on deletion, so a later component at the same
    // address still counts as new.
    if (modal == nullptr || lastSeen.getComponent () == modal)
        return;
    lastSeen = modal;

    SeenModal seen;
    if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
    {
        seen.title = alert->getName ();
        // Keeps what follows the first ". " of the description: "Title. Message" gives "Message".
        // Without that separator the text is empty.
        seen.text = alert->getDescription ().fromFirstOccurrenceOf (". ", false, false);
        seen.buttons = alert->getNumButtons ();
        for (auto* child : alert->getChildren ())
            seen.progressBar |= dynamic_cast<juce::ProgressBar*> (child) != nullptr;
        // A window without buttons counts as progress. Returning here leaves the answer queue
        // untouched for the next real dialog.
        if (seen.buttons == 0)
        {
            seen.kind = "progress";
            progressWindows.push_back (seen);
            return;
        }
        seen.kind = "alert";
    }
    else if (auto* choice = dynamic_cast<tarvon::ChoiceDialog*> (modal))
    {
        seen.kind = "choice";
        seen.title = sectionLabelText (choice->layoutRoot, "*/Title");
        seen.text = sectionLabelText (choice->layoutRoot, "*/Text");
    }
    else if (dynamic_cast<tarvon::DialogWindow*> (modal) != nullptr)
    {
        seen.kind = "window";
        seen.text = labelTexts (*modal).joinIntoString ("|");
    }
    else
    {
        seen.kind = "other";
    }
    dialogs.push_back (seen);

    juce::Button* button = nullptr;
    if (!answers.empty ())
    {
        button = findButton (*modal, answers.front ());
        // The answer is used up even when no button has its text; such a dialog then counts as
        // unexpected.
        answers.pop_front ();
    }
    if (button != nullptr)
    {
        // The click is posted as a message, so this callback returns before the dialog reacts to
        // it.
        button->triggerClick ();
    }
    else
    {
        ++unexpected;
        // Ends the dialog so that a test with too few answers does not wait forever.
        modal->exitModalState (0);
    }
}

SetupFixture::SetupFixture ()
{
    host = new TestHost (main, commands, *library, pageServices);
}

SetupFixture::~SetupFixture ()
{
    // The order matters: the dialog goes while the host and the settings it uses still exist, and
    // the settings singleton is deleted last.
    close ();
    host = nullptr;
    SonivoSettings::deleteInstance ();
}

SetupDialogComponent* SetupFixture::open (int pageIndex, juce::AudioDeviceManager* devices)
{
    auto* dialog = SetupDialogComponent::showSetupDialog (*host, devices, pageIndex);
    // Lets messages posted while the dialog was being shown arrive before a test looks at it.
    sonivo::test::pumpMessagesFor (30);
    return dialog;
}

void SetupFixture::close ()
{
    // A new content root replaces the one that holds the dialog. The destructor calls this again
    // after a test has closed the dialog itself, so it must also work on an empty overlay.
    main.overlayRoot.createContentRoot ();
    main.overlayRoot.setHostComponent (nullptr);
}

juce::File SetupFixture::writeArchive (const sonivo::test::ArchiveTree& tree,
                                       const juce::String& name)
{
    const auto file = files.file (name);
    // EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE (tree.writeTo (file));
    return file;
}

juce::StringArray labelTexts (juce::Component& root)
{
    juce::StringArray texts;
    // A std::function captured by reference lets the lambda call itself. A parent's text is added
    // before those of its children.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText ());
        for (auto* child : c.getChildren ())
            visit (*child);
    };
    visit (root);
    return texts;
}

// Searches depth first in child order and tests the root itself too.
juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    if (auto* button = dynamic_cast<juce::Button*> (&root))
        if (button->getButtonText () == text)
            return button;
    for (auto* child : root.getChildren ())
        if (auto* found = findButton (*child, text))
            return found;
    return nullptr;
}
} // namespace setupTest
