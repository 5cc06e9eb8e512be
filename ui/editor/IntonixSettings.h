#pragma once

#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace IntonixComponents
{
/** The pitch correction settings of the edited loop: five rows of caption, slider and value
    text (sensitivity, transients, smoothing, pitch correct, dry/wet). It only builds and lays
    out its rows; whoever binds the loop finds each row's slider and value label by section
    path ("<name>/Value/Slider", "<name>/Value/Label") and binds them to the row's path.

    Lifecycle: built complete; the rows' components belong to their layout sections and go
    with the panel.
    Threads: message thread only. */
class Settings : public juce::Component
{
public:
    struct SettingsRow
    {
        juce::String name;
        juce::String caption;
        juce::String path;
    };

    Settings ();
    ~Settings () override;

    void resized () override;

    const juce::Array<SettingsRow>& getRows () const noexcept { return rows; }
    tarvon::Layout::LayoutRoot& getLayout () noexcept { return *layout; }

private:
    std::unique_ptr<tarvon::Layout::LayoutRoot> layout;
    juce::Array<SettingsRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
} // namespace IntonixComponents
