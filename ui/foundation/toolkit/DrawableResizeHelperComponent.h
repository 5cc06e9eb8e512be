#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Shows one drawable scaled to the component's size: one factor for both axes, the smaller
    of width and height over the drawable's own bounds, centred. Nothing happens while the
    component has no area. Owns the drawable. Message thread only. */
template <typename T> class DrawableResizeHelperComponent : public juce::Component
{
public:
    explicit DrawableResizeHelperComponent (T* drawableToOwn) : drawable (drawableToOwn)
    {
        addAndMakeVisible (drawable.get ());
        setOpaque (false);
    }

    void resized () override
    {
        if (getWidth () <= 0 || getHeight () <= 0)
            return;
        drawable->setTransformToFit (getLocalBounds ().toFloat (),
                                     juce::RectanglePlacement (juce::RectanglePlacement::centred));
    }

    const std::unique_ptr<T> drawable;
};
