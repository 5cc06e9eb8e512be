#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tarvon
{
/** A framework message that owns one object and deletes it when the message is released:
    after delivery, or at once when posting fails (no message manager, quitting, refused).
    Delivery itself does nothing. */
template <typename T> class AsyncDeleter : public juce::MessageManager::MessageBase
{
public:
    explicit AsyncDeleter (T* objectToDelete) : object (objectToDelete) {}

    void messageCallback () override {}

    std::unique_ptr<T> object;
};

/** Ties the life of one private helper object to the component it serves.

    Registered as a component listener on the owner; when the owner is being deleted it tells
    the optional listener, then deletes the object at once or hands it to an AsyncDeleter
    (deleted after one more pass of the message loop), and finally deletes itself.

    Lifecycle: owns itself from registration on; nobody keeps a pointer to it and it is never
    unregistered. An owner that is never deleted keeps its object forever.
    Threads: message thread only (the only thread that deletes components). */
template <typename T> class ComponentOwnedObjectDeleteHelper : public juce::ComponentListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener () = default;
        /** Called during the owner's deletion, before the object goes or is handed on. */
        virtual void objectAboutToBeDeleted (juce::Component& owner, T* object) = 0;
    };

    ComponentOwnedObjectDeleteHelper (T* objectToOwn, bool deleteLater,
                                      Listener* listenerToOwn = nullptr)
        : deleteAsynchronously (deleteLater), object (objectToOwn), listener (listenerToOwn)
    {
    }

    /** Makes a helper and registers it on the owner in one step. */
    static void attach (juce::Component& owner, T* objectToOwn, bool deleteLater,
                        Listener* listenerToOwn = nullptr)
    {
        owner.addComponentListener (
            new ComponentOwnedObjectDeleteHelper (objectToOwn, deleteLater, listenerToOwn));
    }

    ~ComponentOwnedObjectDeleteHelper () override
    {
        listener.reset ();
        object.reset ();
    }

    void componentBeingDeleted (juce::Component& owner) override
    {
        if (listener != nullptr)
            listener->objectAboutToBeDeleted (owner, object.get ());
        if (deleteAsynchronously && object != nullptr)
            (new AsyncDeleter<T> (object.release ()))->post ();
        delete this;
    }

    bool deleteAsynchronously;
    std::unique_ptr<T> object;
    std::unique_ptr<Listener> listener;
};

/** Detaches a private look and feel from its component before the look and feel goes. */
class ComponentOwnedLookAndFeelDeleteHelper
    : public ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener
{
public:
    void objectAboutToBeDeleted (juce::Component& owner, juce::LookAndFeel*) override
    {
        // Setting none is a no-op (and sends no change) when the owner has no look and feel
        // of its own, which is the check the component itself makes.
        owner.setLookAndFeel (nullptr);
    }
};
} // namespace tarvon
