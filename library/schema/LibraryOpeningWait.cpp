/*
 * Runs a blocking piece of work on a temporary thread while the message thread waits in short
 * slices and dispatches messages between them. The worker signals an event when done; the caller
 * polls it, may put up a modal window, and joins the worker before returning.
 */
#include "library/schema/LibraryOpeningWait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <thread>

void LibraryOpeningWait::runWhileDispatching (const std::function<void()>& work)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Only the message thread may run the dispatch loop, so other callers do the work in place.
    if (messages == nullptr || ! messages->isThisTheMessageThread())
    {
        work();
        return;
    }

    juce::WaitableEvent finished;
    std::thread worker ([&work, &finished]
                        {
                            work();
                            finished.signal();
                        });

    // A check that finds the file free ends within the grace time: then nothing else runs on
    // the message thread in the meantime, exactly as if the check had run here.
    std::unique_ptr<juce::AlertWindow> window;
    const auto start = juce::Time::getMillisecondCounter();
    if (! finished.wait (graceMs))
    {
        while (! finished.wait (0))
        {
            messages->runDispatchLoopUntil (10);
            const auto waited = juce::Time::getMillisecondCounter() - start;
            // Counted from before the grace wait, so the window comes about 500 ms after the
            // start, not 550.
            if (window == nullptr && waited > (juce::uint32) windowDelayMs
                && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            {
                window = std::make_unique<juce::AlertWindow> ("Opening Library",
                                                              "Opening the library database: it is being checked, "
                                                              "or another program is using it.",
                                                              juce::MessageBoxIconType::NoIcon);
                window->setEscapeKeyCancels (false);
                window->enterModalState (true);
            }
        }
    }
    // The worker refers to locals of this function, and destroying an unjoined std::thread would
    // end the program.
    worker.join();
    if (window != nullptr)
        window->exitModalState (0);
}
