#pragma once

#include "ui/foundation/toolkit/LayoutRoot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarvon
{
/** Pairs tab buttons with content components. Owns contentComponent, laid out by its own
    layout root, and shows in its "Content" section the content of the selected tab. The tab
    buttons act as a radio group; the owner places them and contentComponent in its view.

    Lifecycle: no tab is selected until the first tab is added, which selects it; the
    destructor deletes the buttons (and contents a tab owns).
    Threads: message thread only. */
class TabManager : public juce::Button::Listener
{
public:
    struct Tab
    {
        std::unique_ptr<juce::Button> button;
        juce::Component* content = nullptr;
        bool ownsContent = false;
    };

    explicit TabManager (int radioGroupId);
    ~TabManager () override;

    void addTab (juce::Component* content);
    void selectTab (int index);

    void buttonClicked (juce::Button* button) override;

    /** A new button owned by the caller; by default a toggle button without text. */
    virtual juce::Button* createTabButton ();

    int radioGroupId;
    juce::OwnedArray<Tab> tabs;
    int currentTabIndex = -1;
    std::unique_ptr<juce::Component> contentComponent;
    std::unique_ptr<tarvon::Layout::LayoutRoot> layoutRoot;
};
} // namespace tarvon
