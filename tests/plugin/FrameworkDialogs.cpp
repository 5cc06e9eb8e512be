#include "tests/plugin/FrameworkDialogs.h"

#include "tests/support/MessagePump.h"
#include "tests/ui/SilentAudioDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>

// JUCE's Standalone window and its settings dialog are header-only classes of the plug-in
// client module: the same code the Standalone program runs.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace sonivo::test
{
namespace
{
/** A task that holds its progress window open at 40 % until it is told to stop, made with the
    arguments of the player's loop export. */
class HeldTask : public juce::ThreadWithProgressWindow
{
public:
    HeldTask () : juce::ThreadWithProgressWindow ("Exporting Loops", true, true)
    {
        setStatusMessage ("Exporting loop C1");
    }
    ~HeldTask () override { stopThread (2000); }

    void run () override
    {
        setProgress (0.4);
        while (!threadShouldExit ())
            wait (20);
    }
};

juce::Array<juce::Component*> desktopWindows ()
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance ();
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        windows.add (desktop.getComponent (i));
    return windows;
}

/** Runs open and then the message loop until a new window that isIt accepts shows on the
    desktop; that window, or null after two seconds. isIt tells the window by its kind (other
    windows, such as a tooltip, may come and go meanwhile) and may also wait for its content. */
juce::Component* openNewWindow (const std::function<void ()>& open,
                                const std::function<bool (juce::Component&)>& isIt)
{
    const auto before = desktopWindows ();
    open ();
    juce::Component* found = nullptr;
    pumpMessagesUntil (
        [&]
        {
            for (auto* window : desktopWindows ())
                if (!before.contains (window) && window->isVisible () && isIt (*window))
                    found = window;
            return found != nullptr;
        },
        2000);
    if (found == nullptr)
        return nullptr;
    // The window lays itself out and shows posted changes (list rows, texts) in a few messages.
    juce::Component::SafePointer<juce::Component> window (found);
    pumpMessagesFor (50);
    return window.getComponent ();
}

template <typename Kind> std::function<bool (juce::Component&)> isWindow (const juce::String& name)
{
    return [name] (juce::Component& window)
    { return dynamic_cast<Kind*> (&window) != nullptr && window.getName () == name; };
}

/** Whether a list box inside the component shows at least rows rows. */
bool listsRows (juce::Component& component, int rows)
{
    if (auto* list = dynamic_cast<juce::ListBox*> (&component))
        if (list->getModel () != nullptr && list->getModel ()->getNumRows () >= rows)
            return true;
    for (auto* child : component.getChildren ())
        if (listsRows (*child, rows))
            return true;
    return false;
}
} // namespace

struct FrameworkDialogs::Impl
{
    Impl ()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("framework-dialogs", ""))
    {
        // As JUCE's standalone application makes it: the window's colour is the framework
        // default's from before the player (and with it the player's look) exists.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            "Sonivo",
            juce::LookAndFeel::getDefaultLookAndFeel ().findColour (
                juce::ResizableWindow::backgroundColourId),
            nullptr, false);
        auto& devices = window->getDeviceManager ();
        devices.closeAudioDevice (); // a device that the machine offered, if any
        devices.addAudioDeviceType (std::make_unique<setupTest::SilentDeviceType> ());
        devices.setCurrentAudioDeviceType ("Silent", true);

        folder.createDirectory ();
        for (auto name : {"Groove Set.xml", "Loop Set 1.xml", "Loop Set 2.xml"})
            folder.getChildFile (name).replaceWithText ("<Userbank/>");
        folder.getChildFile ("Userbanks").createDirectory ();
    }

    ~Impl ()
    {
        juce::PopupMenu::dismissAllActiveMenus ();
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating ())
            modal->cancelAllModalComponents ();
        pumpMessagesFor (50); // the dismissed windows are deleted by posted messages
        task.reset ();
        chooser.reset ();
        window.reset ();
        pumpMessagesFor (20);
        folder.deleteRecursively ();
    }

    juce::File folder;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<HeldTask> task;
};

FrameworkDialogs::FrameworkDialogs () : impl (std::make_unique<Impl> ()) {}

FrameworkDialogs::~FrameworkDialogs () = default;

juce::Component* FrameworkDialogs::openOptionsMenu ()
{
    juce::Button* options = nullptr;
    for (auto* child : impl->window->getChildren ())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText () == "Options")
                options = button;
    if (options == nullptr)
        return nullptr;
    // The menu stays open only while this program has the keyboard focus.
    impl->window->toFront (true);
    return openNewWindow ([options] { options->triggerClick (); },
                          [] (juce::Component& window)
                          {
                              auto* handler = window.getAccessibilityHandler ();
                              return handler != nullptr &&
                                     handler->getRole () == juce::AccessibilityRole::popupMenu;
                          });
}

juce::Component* FrameworkDialogs::openAudioSettings ()
{
    // What choosing the Options menu's first item, "Audio/MIDI Settings...", does.
    return openNewWindow ([this] { impl->window->handleMenuResult (1); },
                          isWindow<juce::DialogWindow> ("Audio/MIDI Settings"));
}

juce::Component* FrameworkDialogs::openFileChooser ()
{
    // The Standalone's "Save current state..." with the framework's own chooser box.
    impl->chooser = std::make_unique<juce::FileChooser> ("Save current state", impl->folder,
                                                         juce::String (), false);
    return openNewWindow (
        [this]
        {
            impl->chooser->launchAsync (juce::FileBrowserComponent::saveMode |
                                            juce::FileBrowserComponent::canSelectFiles |
                                            juce::FileBrowserComponent::warnAboutOverwriting,
                                        [] (const juce::FileChooser&) {});
        },
        [] (juce::Component& window)
        {
            return dynamic_cast<juce::FileChooserDialogBox*> (&window) != nullptr &&
                   listsRows (window, 4);
        });
}

juce::Component* FrameworkDialogs::openMessageBox ()
{
    return openNewWindow (
        []
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    "Error whilst saving",
                                                    "Couldn't write to the specified file!");
        },
        isWindow<juce::AlertWindow> ("Error whilst saving"));
}

juce::Component* FrameworkDialogs::openProgressWindow ()
{
    auto* window = openNewWindow (
        [this]
        {
            impl->task = std::make_unique<HeldTask> ();
            impl->task->launchThread ();
        },
        isWindow<juce::AlertWindow> ("Exporting Loops"));
    juce::Component::SafePointer<juce::Component> shown (window);
    pumpMessagesFor (600); // the bar moves towards its value at 0.08 % a millisecond
    return shown.getComponent ();
}
} // namespace sonivo::test
