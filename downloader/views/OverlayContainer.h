#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The overlay layer: dims the whole window (0x80000000), takes every click outside its panel
    and centres one panel (Content) at the panel's preferred size, narrowed to the window less
    60 px when needed (then up to 30 % taller, never above the height less 60).

    It also holds the keyboard while it is shown: it takes the focus when brought to the front,
    keeps Tab among its own children, takes the focus back when something behind it grabs it,
    and ends every key that its panel does not use; Escape asks the panel to dismiss itself.

    Lifecycle: created and owned by MainWindow::MainComponent::setOverlay; closing only removes
    it from the window, so a panel may close itself from its own button handler.
    Threads: message thread only. */
class OverlayContainer : public juce::Component, private juce::FocusChangeListener
{
public:
    /** Base of every overlay panel. */
    class Content : public juce::Component
    {
    public:
        /** At (0, 0), the size the panel wants. */
        virtual juce::Rectangle<int> getPreferredBounds () = 0;

        /** Escape: the panel's own way out for the user (its close, No or Cancel button).
            False for a panel that only the program takes away. */
        virtual bool dismiss () { return false; }

        void setContainer (OverlayContainer* c) { container = c; }
        OverlayContainer* getContainer () const { return container; }

    protected:
        /** Runs the container's close action, when there is a container. */
        void close ();

    private:
        OverlayContainer* container = nullptr;
    };

    OverlayContainer (std::unique_ptr<Content> content, std::function<void ()> closeAction);
    ~OverlayContainer () override;

    void paint (juce::Graphics& g) override;
    void resized () override;
    bool keyPressed (const juce::KeyPress& key) override;

    void close ();
    Content& getContent () { return *content; }

    /** Where a panel of the preferred size goes in a container of the given size. */
    static juce::Rectangle<int> placePanel (juce::Rectangle<int> preferred, int containerWidth,
                                            int containerHeight);

private:
    void globalFocusChanged (juce::Component* focused) override;

    std::unique_ptr<Content> content;
    std::function<void ()> closeAction;
};
