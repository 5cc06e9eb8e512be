/*
 * Links buttons and contents by their position in one array. A click is turned into an index by
 * searching for the button, and selectTab attaches that tab's content to the "Content" section
 * made in the constructor.
 */
#include "ui/foundation/toolkit/TabManager.h"

namespace tarvon
{
TabManager::TabManager (int groupId)
    : radioGroupId (groupId), contentComponent (std::make_unique<juce::Component> ())
{
    contentComponent->setName ("Tabs::m_ContentComponent");
    layoutRoot = std::make_unique<tarvon::Layout::LayoutRoot> (contentComponent.get ());
    if (auto* contentRoot = layoutRoot->getContentRoot ())
        contentRoot->addChildSection ("Content");
}

TabManager::~TabManager ()
{
    // The layout root is unhosted and deleted first, because it was built on contentComponent.
    layoutRoot->setHostComponent (nullptr);
    layoutRoot.reset ();
    contentComponent.reset ();
    for (int i = tabs.size (); --i >= 0;)
    {
        std::unique_ptr<Tab> tab (tabs.removeAndReturn (i));
        if (tab->ownsContent)
            delete tab->content;
        tab->button.reset ();
    }
}

juce::Button* TabManager::createTabButton ()
{
    return new juce::ToggleButton ();
}

void TabManager::addTab (juce::Component* content)
{
    auto* tab = tabs.add (new Tab ());
    tab->button.reset (createTabButton ());
    tab->content = content;

    auto* button = tab->button.get ();
    button->addListener (this);
    button->setRadioGroupId (radioGroupId);
    button->setClickingTogglesState (true);

    // Holds only for the first tab, so index 0 is the new one. The notification also reaches
    // buttonClicked, which selects the tab again.
    if (currentTabIndex == -1)
    {
        selectTab (0);
        button->setToggleState (true, juce::sendNotification);
    }
}

void TabManager::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < tabs.size (); ++i)
        if (tabs[i]->button.get () == button)
            selectTab (i);
}

// An index out of range changes nothing. The buttons' toggle states are not touched here.
void TabManager::selectTab (int index)
{
    if (index < 0 || index >= tabs.size ())
        return;
    currentTabIndex = index;
    auto* contentRoot = layoutRoot->rootSection.getSection ("contentRoot");
    auto* content = contentRoot != nullptr ? contentRoot->getSection ("Content") : nullptr;
    // Passing false leaves ownership of the content with the tab or its maker, so switching tabs
    // does not delete the old content.
    if (content != nullptr)
        content->attachComponent (tabs[index]->content, false);
}
} // namespace tarvon
