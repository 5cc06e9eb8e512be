#include "ui/foundation/lookandfeel/DialogKeyboardFocus.h"

namespace dialogKeyboardFocus
{
namespace
{
bool isUsable (juce::Component& component)
{
    return component.isShowing () && component.isEnabled ();
}

/** Appends the components inside parent that want the keyboard focus, in the framework's
    focus order (explicit order, then top to bottom, left to right), descending into every
    child: the framework's own traverser stops at nested focus containers such as a file
    browser. */
void collectFocusable (juce::Component& parent, std::vector<juce::Component*>& found)
{
    std::vector<juce::Component*> children (parent.getChildren ().begin (),
                                            parent.getChildren ().end ());
    const auto orderOf = [] (const juce::Component* c)
    {
        const int order = c->getExplicitFocusOrder ();
        return std::make_tuple (order > 0 ? order : std::numeric_limits<int>::max (), c->getY (),
                                c->getX ());
    };
    std::stable_sort (children.begin (), children.end (),
                      [&] (auto* a, auto* b) { return orderOf (a) < orderOf (b); });
    for (auto* child : children)
    {
        if (!child->isVisible () || !child->isEnabled ())
            continue;
        if (child->getWantsKeyboardFocus ())
            found.push_back (child);
        collectFocusable (*child, found);
    }
}

class TypingTargetTraverser : public juce::KeyboardFocusTraverser
{
public:
    explicit TypingTargetTraverser (juce::Component& owner) : window (&owner) {}

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override
    {
        if (window != nullptr && parentComponent == window.getComponent ())
            if (auto* target = findTypingTarget (*window))
                return target;
        return juce::KeyboardFocusTraverser::getDefaultComponent (parentComponent);
    }

private:
    juce::Component::SafePointer<juce::Component> window;
};

/** Hands the keys that reach a file chooser box itself to the box's file list. Deletes itself
    with the box. */
class FileChooserBoxKeyRouter : public juce::KeyListener, private juce::ComponentListener
{
public:
    FileChooserBoxKeyRouter (juce::Component& chooserBox, juce::FileBrowserComponent& browser)
        : box (chooserBox), fileBrowser (&browser)
    {
        box.addKeyListener (this);
        box.addComponentListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        // Keys of the box's own children have been offered to them already; Escape is left
        // to the box, which closes on it.
        if (origin != &box || key.isKeyCode (juce::KeyPress::escapeKey))
            return false;
        auto* list = fileBrowser != nullptr
                         ? dynamic_cast<juce::Component*> (fileBrowser->getDisplayComponent ())
                         : nullptr;
        return deliverStrayKey (box, list, key);
    }

private:
    void componentBeingDeleted (juce::Component&) override
    {
        box.removeKeyListener (this);
        box.removeComponentListener (this);
        delete this;
    }

    juce::Component& box;
    juce::Component::SafePointer<juce::FileBrowserComponent> fileBrowser;
};

constexpr const char* routedProperty = "routesStrayKeys";
} // namespace

juce::Component* findTypingTarget (juce::Component& window)
{
    juce::Component* firstList = nullptr;
    std::vector<juce::Component*> focusable;
    collectFocusable (window, focusable);
    for (auto* component : focusable)
    {
        if (!isUsable (*component))
            continue;
        if (auto* field = dynamic_cast<juce::TextEditor*> (component))
            if (!field->isReadOnly ())
                return field;
        if (firstList == nullptr && dynamic_cast<juce::ListBox*> (component) != nullptr)
            firstList = component;
    }
    return firstList;
}

std::unique_ptr<juce::ComponentTraverser> createTraverser (juce::Component& window)
{
    return std::make_unique<TypingTargetTraverser> (window);
}

bool deliverStrayKey (juce::Component& window, juce::Component* target, const juce::KeyPress& key)
{
    if (window.hasKeyboardFocus (true) || target == nullptr || !isUsable (*target))
        return false;
    juce::Component::SafePointer<juce::Component> safeTarget (target);
    target->grabKeyboardFocus ();
    return safeTarget != nullptr && safeTarget->keyPressed (key);
}

void routeStrayKeysOfFileChooserBox (juce::FileBrowserComponent& browser)
{
    auto* box = browser.findParentComponentOfClass<juce::FileChooserDialogBox> ();
    if (box == nullptr || box->getProperties ().contains (routedProperty))
        return;
    box->getProperties ().set (routedProperty, true);
    new FileChooserBoxKeyRouter (*box, browser); // deletes itself with the box
}
} // namespace dialogKeyboardFocus
