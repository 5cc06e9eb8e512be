/*
 * Binds a tree of JUCE components to the parameters of a Controllable and later undoes it.
 * connectTree walks the tree, builds a dotted path from the component names and looks it up; a
 * match that connectCustomComponent does not claim goes to connectComponent, which picks the
 * listeners by widget type and records them through addBinding. disconnectAll walks those records
 * to unregister and delete the listeners. Components are recorded as plain pointers, so they must
 * still exist when disconnectAll or the destructor runs.
 */
#include "controllable/toolbox/ControllableComponentConnector.h"

#include "controllable/lib/ParameterNameIndex.h"
#include "controllable/toolbox/ButtonBindings.h"
#include "controllable/toolbox/FileChooserTextEditor.h"
#include "controllable/toolbox/TextBindings.h"

#include <cstdlib>

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

ControllableComponentConnector::ControllableComponentConnector() = default;

ControllableComponentConnector::~ControllableComponentConnector()
{
    disconnectAll();
}

namespace
{
/** connectTree below parent, looking paths up in the root's index: a player's view tree has
    thousands of components and its root thousands of parameters, and a scan of them per
    component made connecting take most of a player's construction. */
void connectSubtree (ControllableComponentConnector& connector, const tvnControllableLib::ParameterNameIndex& rootIndex,
                     Controllable* root, juce::Component* parent, const juce::String& prefix)
{
    for (auto* child : parent->getChildren())
    {
        // An unnamed component adds nothing to the path, so its children are looked up as if they
        // sat directly in its parent. A bracketed name keeps its brackets in the prefix: children
        // of "gain[2]" get "gain[2]." in front of their names.
        const auto name = child->getName();
        const auto childPrefix = name.isNotEmpty() ? prefix + name + "." : prefix;
        connectSubtree (connector, rootIndex, root, child, childPrefix);

        int index = -1;
        auto path = prefix + name;
        // The brackets carry an index and are cut from the path: with prefix "osc.", the name
        // "gain[2]" gives path "osc.gain" and index 2. Without brackets the index stays -1; text
        // that is not a number gives 0, because atoi does.
        if (name.containsChar ('[') && name.containsChar (']'))
        {
            const auto inside = name.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
            index = std::atoi (inside.toRawUTF8());
            path = prefix + name.upToFirstOccurrenceOf ("[", false, false);
        }

        const Parameter::Ptr parameter (rootIndex.find (path));
        // The hook runs for every component in the walk, with a null parameter when the path
        // matches nothing, so an override must allow for null. If it returns true, the default
        // binding is skipped.
        if (! connector.connectCustomComponent (root, child, prefix, parameter.get()) && parameter != nullptr)
            connector.connectComponent (parameter.get(), child, index);
    }
}
} // namespace

void ControllableComponentConnector::connectTree (Controllable* root, juce::Component* parent, const juce::String& prefix)
{
    // Built once per call and shared by the whole recursion; it is gone when connectTree returns.
    const tvnControllableLib::ParameterNameIndex rootIndex (*root);
    connectSubtree (*this, rootIndex, root, parent, prefix);
}

// The default claims nothing. An override that returns true takes over the component, including
// any cleanup, unless it records its listeners with addBinding.
bool ControllableComponentConnector::connectCustomComponent (Controllable*, juce::Component*, const juce::String&, Parameter*)
{
    return false;
}

// Creates one listener per direction, registers both and records them as an owned pair, so
// disconnectAll deletes each one separately. Widget is deduced from the argument's static type,
// which also decides the Label branch.
template <class WidgetL, class ChangeL, class Widget>
void ControllableComponentConnector::bind (Parameter* parameter, Widget& widget, int index,
                                          SliderResetMouseListener* mouseListener)
{
    auto* widgetListener = new WidgetL (parameter, index, widget);
    auto* changeListener = new ChangeL (parameter, index, widget);
    if constexpr (std::is_same_v<Widget, juce::Label>)
    {
        parameter->addListener (changeListener, false);
        widget.addListener (widgetListener);
    }
    else
    {
        widget.addListener (widgetListener);
        parameter->addListener (changeListener, false);
    }
    addBinding (&widget, widgetListener, parameter, changeListener, true, mouseListener);
    // Comes after registration so that the new change listener is among those notified.
    parameter->notifyListeners (false);
}

void ControllableComponentConnector::connectComponent (Parameter* parameter, juce::Component* component, int index)
{
    if (parameter == nullptr || component == nullptr)
        return;

    // One object serves as both text editor listener and parameter listener, so it is recorded
    // twice in the same binding with owns false; otherwise disconnectAll would delete it twice.
    // The recorded component may be the wrapper around the editor rather than the editor itself.
    auto bindTextEditor = [this, parameter] (juce::TextEditor& editor, juce::Component& recorded)
    {
        auto* listener = new CombinedTextEditorListener (parameter, editor);
        editor.addListener (listener);
        parameter->addListener (static_cast<ParameterToolboxListener*> (listener), false);
        addBinding (&recorded, listener, parameter, listener, false, nullptr);
        parameter->notifyListeners (false);
    };

    const bool hasChoices = parameter->getChoices()->size() > 0;
    // The order of the casts matters where one type derives from another: a ToggleButton is also a
    // Button, so it must be tested first. A component of none of these types is left unbound.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (component))
    {
        bindTextEditor (*editor, *editor);
    }
    else if (auto* slider = dynamic_cast<juce::Slider*> (component))
    {
        // The reset listener is recorded with the slider's binding, which hands it to
        // mouseListeners for later deletion.
        auto* reset = new SliderResetMouseListener (parameter);
        slider->addMouseListener (reset, false);
        if (hasChoices)
            bind<ParameteChoiceSliderListener, ChoiceSliderChangeListener> (parameter, *slider, index, reset);
        else
            bind<ParameterSliderListener, SliderChangeListener> (parameter, *slider, index, reset);
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (component))
    {
        bind<ParameterToggleButtonListener, ToggleButtonChangeListener> (parameter, *static_cast<juce::Button*> (toggle), index, nullptr);
    }
    else if (auto* button = dynamic_cast<juce::Button*> (component))
    {
        // Here the parameter decides the behaviour: a bool flips and a parameter with choices
        // steps through them. Otherwise the button is only recorded, with null listeners that
        // disconnectAll passes over.
        if (parameter->getType()->isBool())
            bind<ParameterButtonListener, ButtonChangeListener> (parameter, *button, -1, nullptr);
        else if (hasChoices)
            bind<ParameterChoiceButtonListener, ChoiceButtonChangeListener> (parameter, *button, -1, nullptr);
        else
            addBinding (button, nullptr, parameter, nullptr, false, nullptr);
    }
    else if (auto* box = dynamic_cast<juce::ComboBox*> (component))
    {
        bind<ParameterComboBoxListener, ComboBoxChangeListener> (parameter, *box, -1, nullptr);
    }
    else if (auto* chooser = dynamic_cast<FileChooserTextEditor*> (component))
    {
        // Listens to the inner editor but records the chooser, so disconnectAll has to reach the
        // editor through the chooser again.
        bindTextEditor (*chooser->textEditor, *chooser);
    }
    else if (auto* label = dynamic_cast<juce::Label*> (component))
    {
        bind<ParameterLabelListener, LabelChangeListener> (parameter, *label, -1, nullptr);
    }
}

// Appends to all six arrays, nulls included, because entry i of each array belongs to the same
// binding. Adding to just one of them would pair listeners with the wrong components.
void ControllableComponentConnector::addBinding (juce::Component* component, WidgetListener* widgetListener,
                                                 Parameter* parameter, tvnControllableAPI::ParameterChangeListener* changeListener,
                                                 bool owns, SliderResetMouseListener* mouseListener)
{
    components.add (component);
    widgetListeners.add (widgetListener);
    parameters.add (parameter);
    changeListeners.add (changeListener);
    mouseListeners.add (mouseListener);
    ownsChangeListener.add (owns);
}

// Can be called repeatedly: the arrays end up empty, so a second call, such as the destructor's,
// does nothing, and new bindings can be added afterwards.
void ControllableComponentConnector::disconnectAll()
{
    for (int i = 0; i < components.size(); ++i)
    {
        auto* component = components.getUnchecked (i);
        auto* widgetListener = widgetListeners.getUnchecked (i);
        auto* changeListener = changeListeners.getUnchecked (i);

        // Must come before any deletion below, since for a text editor the change listener is the
        // same object as the widget listener.
        if (changeListener != nullptr)
            parameters.getObjectPointerUnchecked (i)->removeListener (changeListener, false);

        if (widgetListener != nullptr && component != nullptr)
        {
            // Each widget type takes its own listener interface, so the common WidgetListener
            // pointer is cast across to the matching one. The types mirror those in
            // connectComponent; a newly supported widget needs a branch in both places.
            bool removed = true;
            if (auto* editor = dynamic_cast<juce::TextEditor*> (component))
                editor->removeListener (dynamic_cast<juce::TextEditor::Listener*> (widgetListener));
            else if (auto* slider = dynamic_cast<juce::Slider*> (component))
                slider->removeListener (dynamic_cast<juce::Slider::Listener*> (widgetListener));
            else if (auto* button = dynamic_cast<juce::Button*> (component))
                button->removeListener (dynamic_cast<juce::Button::Listener*> (widgetListener));
            else if (auto* box = dynamic_cast<juce::ComboBox*> (component))
                box->removeListener (dynamic_cast<juce::ComboBox::Listener*> (widgetListener));
            else if (auto* chooser = dynamic_cast<FileChooserTextEditor*> (component))
                chooser->textEditor->removeListener (dynamic_cast<juce::TextEditor::Listener*> (widgetListener));
            else if (auto* label = dynamic_cast<juce::Label*> (component))
                label->removeListener (dynamic_cast<juce::Label::Listener*> (widgetListener));
            else
                removed = false;
            if (removed)
                delete widgetListener; // for the text editor this is also its change listener
        }

        if (auto* mouseListener = mouseListeners.getUnchecked (i))
            component->removeMouseListener (mouseListener);

        // Owned change listeners are separate objects from the widget listener; the shared text
        // editor listener has already been deleted above and is skipped by its false flag.
        if (changeListener != nullptr && ownsChangeListener.getUnchecked (i))
            delete changeListener;
    }

    components.clear();
    widgetListeners.clear();
    parameters.clear();
    changeListeners.clear();
    // Deletes the slider reset listeners, which the loop has already detached from their sliders.
    mouseListeners.clear (true);
    ownsChangeListener.clear();
}
} // namespace tvnControllableToolbox
