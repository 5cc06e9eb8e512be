#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** Holds the plug-in's message thread while the calling thread is another one, and does
    nothing on the message thread itself (or before there is one).

    A host may create and free the plug-in on a thread of its own while the plug-in's message
    thread runs: an LV2 or VST3 host on Linux, where the framework runs a message thread inside
    the plug-in whenever no editor is open (jalv frees the instance after it closed the window,
    so always then). Timers, asynchronous updates and views made or deleted by that call would
    otherwise race with the message thread: a timer deleted there can be freed between the
    message thread taking it off the timer queue and calling it. With the lock held no message,
    and so no timer callback, runs until the lock goes.

    Lifecycle: the lock lasts as long as the returned object; keep it for the whole
    construction or destruction step. Threads: any. */
inline std::unique_ptr<juce::MessageManagerLock> lockPluginMessageThreadUnlessOnIt ()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating ();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread ())
        return {};
    return std::make_unique<juce::MessageManagerLock> ();
}
