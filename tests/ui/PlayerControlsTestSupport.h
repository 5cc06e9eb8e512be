#pragma once

#include "ui/player/MainMenuSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonivo::test
{
/** Paints one component alone (not its children) into a new opaque-black image of its size. */
inline juce::Image paintAlone (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth ()),
                       juce::jmax (1, component.getHeight ()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paint (g);
    return image;
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB ();
}

/** A look-and-feel that notes every popup menu window drawn with it as JUCE builds the window,
    before showing it: a test waits on that event instead of watching for the window.

    Watching would race JUCE: it closes the menus of a program that is not the active one at
    the first tick of the menu's timer (50 ms), and on the tests' X server, which has no window
    manager, a test program is active only while one of its windows holds the keyboard focus,
    which any other program on that server may take. Must outlive the menus drawn with it
    (dismiss them and wait for their windows to go). Message thread only. */
class MenuWindowRecorder : public juce::LookAndFeel_V4
{
public:
    void preparePopupMenuWindow (juce::Component& window) override
    {
        windows.add (&window);
        onDesktop.add (window.isOnDesktop ());
    }

    /** Each window built, in order; null once the window is deleted. */
    juce::Array<juce::Component::SafePointer<juce::Component>> windows;
    /** Whether each was a window of its own on the desktop when it was built. */
    juce::Array<bool> onDesktop;
};

/** A menu source that records the names asked for and answers with a one-item menu, drawn
    with the given look-and-feel when there is one. */
class RecordingMenuSource : public MainMenuSource
{
public:
    explicit RecordingMenuSource (juce::StringArray& askedFor,
                                  juce::LookAndFeel* lookAndFeel = nullptr)
        : names (askedFor), menuLookAndFeel (lookAndFeel)
    {
    }

    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override
    {
        names.add (juce::String (index) + ":" + name);
        juce::PopupMenu menu;
        menu.addItem (1, "Item of " + name);
        menu.setLookAndFeel (menuLookAndFeel);
        return menu;
    }
    void setPlayerInstance (tvnControllableToolbox::ControllableComponentConnector&,
                            SonivoPlayerInstance* playerInstance) override
    {
        instance = playerInstance;
    }

    juce::StringArray& names;
    juce::LookAndFeel* menuLookAndFeel = nullptr;
    SonivoPlayerInstance* instance = nullptr;
};

/** A mouse event at a point of a component, as its own handlers receive it. */
inline juce::MouseEvent
mouseEventAt (juce::Component& component, juce::Point<float> at,
              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime ();
    return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, at, now, 1, false);
}

/** A press and release at a point of a window's peer, routed by JUCE to the component under
    it (the X pointer itself does not move). */
inline void clickThroughPeer (juce::Component& window, juce::Point<float> at)
{
    auto* peer = window.getPeer ();
    if (peer == nullptr)
        return;
    const auto type = juce::MouseInputSource::InputSourceType::mouse;
    const auto t = juce::Time::currentTimeMillis ();
    peer->handleMouseEvent (type, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, t);
    peer->handleMouseEvent (type, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, t + 1);
    peer->handleMouseEvent (type, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, t + 2);
}
} // namespace sonivo::test
