/*
 * Shows one framework dialog per view by opening it through a member function pointer and painting
 * a snapshot of it, so a single view class serves the five functions below. The dialog itself is
 * not added as a child.
 */
#include "screenshots/player/FrameworkDialogViews.h"

#include "tests/plugin/FrameworkDialogs.h"

namespace sonivo::screenshots
{
namespace
{
using sonivo::test::FrameworkDialogs;

/** Opens one framework dialog and draws what its window shows. */
struct FrameworkDialogView : public juce::Component
{
    using Opener = juce::Component* (FrameworkDialogs::*)();

    // The opener runs on the dialogs member, which is already constructed when the body starts.
    explicit FrameworkDialogView (Opener open) { shown = (dialogs.*open) (); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff101010));
        // The safe pointer turns null if the dialog is deleted in the meantime, or is null from
        // the start if the opener returned none. Only the backdrop is drawn then.
        if (shown == nullptr)
            return;
        // Taken afresh at each paint, so it shows the dialog's current state. A picture 400 wide
        // in a view of 600 starts at x = 100; a wider one gets a negative offset and is cut
        // equally on both sides.
        const auto picture = shown->createComponentSnapshot (shown->getLocalBounds ());
        g.drawImageAt (picture, (getWidth () - picture.getWidth ()) / 2,
                       (getHeight () - picture.getHeight ()) / 2);
    }

    FrameworkDialogs dialogs;
    juce::Component::SafePointer<juce::Component> shown;
};
} // namespace

std::unique_ptr<juce::Component> createStandaloneOptionsMenuView ()
{
    return std::make_unique<FrameworkDialogView> (&FrameworkDialogs::openOptionsMenu);
}

std::unique_ptr<juce::Component> createStandaloneAudioSettingsView ()
{
    return std::make_unique<FrameworkDialogView> (&FrameworkDialogs::openAudioSettings);
}

std::unique_ptr<juce::Component> createFileChooserBoxView ()
{
    return std::make_unique<FrameworkDialogView> (&FrameworkDialogs::openFileChooser);
}

std::unique_ptr<juce::Component> createMessageBoxView ()
{
    return std::make_unique<FrameworkDialogView> (&FrameworkDialogs::openMessageBox);
}

std::unique_ptr<juce::Component> createProgressWindowView ()
{
    return std::make_unique<FrameworkDialogView> (&FrameworkDialogs::openProgressWindow);
}
} // namespace sonivo::screenshots
