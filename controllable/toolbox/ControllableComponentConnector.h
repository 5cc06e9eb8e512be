#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/toolbox/ParameterComponentListener.h"
#include "controllable/toolbox/SliderBindings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvnControllableToolbox
{
/** Ties widgets to parameters in both directions. connectTree walks a component tree and
    binds every component whose name, seen from the root (container names joined with "."),
    is a parameter path; a trailing "[k]" selects element k of a value list. Each binding has
    a widget listener (user edits to the parameter, or to the host when automated) and a
    change listener (parameter changes to the widget, delivered on the message thread).

    Lifecycle: reference counted; bindings live until disconnectAll or destruction. It keeps
    plain pointers to the widgets: call disconnectAll before deleting them.
    Threads: message thread only.
*/
class ControllableComponentConnector : public virtual juce::ReferenceCountedObject
{
public:
    using Controllable = tvnControllableAPI::Controllable;
    using Parameter = tvnControllableAPI::Parameter;
    using Ptr = juce::ReferenceCountedObjectPtr<ControllableComponentConnector>;

    ControllableComponentConnector();
    ~ControllableComponentConnector() override;

    void connectTree (Controllable* root, juce::Component* parent, const juce::String& prefix);

    /** index -1 binds the current value; k >= 0 element k of the value list (sliders and
        toggle buttons only). Does nothing for null pointers or unknown component kinds. */
    void connectComponent (Parameter* parameter, juce::Component* component, int index);

    /** Hook for subclasses that bind special components themselves; return true when done. */
    virtual bool connectCustomComponent (Controllable* root, juce::Component* component,
                                         const juce::String& prefix, Parameter* parameter);

    /** Records one binding for disconnectAll: the change listener (any parameter listener) is
        removed from the parameter and deleted only when owned. */
    void addBinding (juce::Component* component, WidgetListener* widgetListener, Parameter* parameter,
                     tvnControllableAPI::ParameterChangeListener* changeListener, bool ownsChangeListener,
                     SliderResetMouseListener* mouseListener);

    /** Removes and deletes everything attached; a second call finds nothing. */
    void disconnectAll();

    int getNumBindings() const noexcept { return components.size(); }
    /** The widget and the parameter of recorded binding index (null for bindings without one). */
    juce::Component* getBoundComponent (int index) const noexcept { return components[index]; }
    Parameter* getBoundParameter (int index) const noexcept { return parameters[index].get(); }

private:
    template <class WidgetL, class ChangeL, class Widget>
    void bind (Parameter* parameter, Widget& widget, int index, SliderResetMouseListener* mouseListener);

    juce::Array<juce::Component*> components;
    juce::Array<WidgetListener*> widgetListeners;
    juce::ReferenceCountedArray<Parameter> parameters;
    juce::Array<tvnControllableAPI::ParameterChangeListener*> changeListeners;
    juce::OwnedArray<SliderResetMouseListener> mouseListeners;
    juce::Array<bool> ownsChangeListener;
};
} // namespace tvnControllableToolbox
