#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A horizontal slider bound to one parameter. It moves continuously, along a two-segment
    mapping whose middle is the parameter's default (or a plain linear one when not centred),
    or in raster steps over the parameter's choices, evenly spaced along the track.

    While dragged it writes its parameter directly, sends a change message for every new
    position and, on release, tells its slider listeners that the drag ended. It follows the
    parameter's changes without writing back.

    Lifecycle: constructed unbound (position 0.5, continuous, centred); bound by setParameter;
    setRastered switches modes at any time. On destruction it leaves the parameter's listener
    list and drops its weak listener references.
    Threads: message thread only. */
class ContinuousIncrementalSlider : public juce::Component,
                                   public tvnControllableAPI::ParameterChangeListener,
                                   public juce::ChangeBroadcaster
{
public:
    /** Maps values to track positions in continuous mode. */
    class LinearModifier
    {
    public:
        virtual ~LinearModifier () = default;
        virtual float valueToPosition (float value);
        virtual float positionToValue (float position);

        float minimum = 0.0f;
        float maximum = 1.0f;
        float centreValue = 0.5f;
        float startPosition = 0.0f;
        float endPosition = 1.0f;
        float centrePosition = 0.5f;
        bool centred = true;
    };

    /** Maps values to track positions in raster mode: the choices spaced 1 / n apart from 0,
        n being the number of choices rounded down to an even number. */
    class RasteredModifier
    {
    public:
        virtual ~RasteredModifier () = default;
        virtual float valueToPosition (float value);
        virtual float positionToValue (float position);

        tvnControllableAPI::ParameterValueList::Ptr choices;
        int defaultIndex = -1;
        float startPosition = 0.0f;
        float endPosition = 1.0f;
        float centrePosition = 0.5f;

    private:
        int evenCount () const;
    };

    /** Told when a drag on the slider ends. Held weakly by the slider. */
    class SliderListener
    {
    public:
        virtual void sliderDragEnded (ContinuousIncrementalSlider* slider) = 0;
        virtual ~SliderListener () = default;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SliderListener)
    };

    ContinuousIncrementalSlider ();
    ~ContinuousIncrementalSlider () override;

    void setParameter (tvnControllableAPI::Parameter* newParameter);
    tvnControllableAPI::Parameter* getParameter () const noexcept { return parameter.get (); }

    void setRastered (bool shouldBeRastered);
    bool isRastered () const noexcept { return rastered; }

    /** Moves the knob; with writeParameter the mapped value is written and a change message
        sent, otherwise only the knob is repainted. Moves under 0.00001 do nothing. */
    void setPosition (bool writeParameter, float newPosition);
    float getPosition () const noexcept { return position; }

    /** Registers a listener once; a listener deleted later is skipped. */
    void addListener (SliderListener* listener);

    /** Clears the centred flag (plain linear mapping, no centre tick); takes effect with the
        next setParameter. */
    void setCentred (bool shouldBeCentred) noexcept { centred = shouldBeCentred; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& changed) override;

private:
    float knobRadius () const noexcept { return (float) getHeight () / 2.2f; }
    float positionForX (int x) const;
    float valueToPosition (float value);
    float positionToValue (float p);

    float position = 0.5f;
    bool rastered = false;
    tvnControllableAPI::Parameter::Ptr parameter;
    bool centred = true;
    LinearModifier linearModifier;
    RasteredModifier rasteredModifier;
    juce::Array<juce::WeakReference<SliderListener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContinuousIncrementalSlider)
};
