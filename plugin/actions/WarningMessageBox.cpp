/*
 * Sends each warning to a replaceable runner, or to the real alert window while the runner is
 * empty. Scoped runners swap themselves into the one shared slot and restore what they found
 * there.
 */
#include "plugin/actions/WarningMessageBox.h"

WarningMessageBox::Runner& WarningMessageBox::currentRunner ()
{
    // Created empty on first use, so it is ready whatever the order of static initialisation.
    static Runner runner;
    return runner;
}

void WarningMessageBox::show (const juce::String& title, const juce::String& message)
{
    if (auto& runner = currentRunner ())
        runner (title, message);
    else
        showAlertWindow (title, message);
}

void WarningMessageBox::showAlertWindow (const juce::String& title, const juce::String& message)
{
    // A host without a display (a command-line render) has nowhere to show it.
    if (juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay () == nullptr)
        return;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message,
                                            "OK");
}

WarningMessageBox::ScopedRunner::ScopedRunner (Runner runner)
    : previous (std::exchange (currentRunner (), std::move (runner)))
{
}

WarningMessageBox::ScopedRunner::~ScopedRunner ()
{
    // Nested scopes must end in reverse order, or an outer runner's replacement is put back too
    // late.
    currentRunner () = std::move (previous);
}
