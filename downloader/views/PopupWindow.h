#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A small framed menu: one entry (normally a text button) per row, stacked top to bottom in
    equal shares of the height. Its caller fills it and hands it to
    MainWindow::MainComponent::showPopup, which owns, places and closes it. Never reused.
    Threads: message thread only. */
class PopupWindow : public juce::Component
{
public:
    PopupWindow () = default;
    ~PopupWindow () override;

    /** Takes the entry; an empty pointer still takes a (blank) share of the height. */
    void addItem (std::unique_ptr<juce::Component> item);

    /** The height a caller gives a popup of n entries: n × 37.5, truncated. */
    static int heightForEntries (int count) { return (int)(count * 37.5); }

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    std::vector<std::unique_ptr<juce::Component>> entries;
};
