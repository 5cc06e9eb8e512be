#include "controllable/lib/ChangeListenerList.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

namespace
{
using Listeners = std::vector<ParameterChangeListener*>;

/** What one walk under way shows the other threads: the list it walks, its thread, the array
    it is reading and the listener it is about to call or calling. A slot is free while its
    list is null; it is claimed by setting the list, then the thread, and released in the
    reverse order, so that a slot never shows this list with a thread that is not walking it.
    Each slot has a cache line of its own: the audio thread claims one for every walk. */
struct alignas (64) WalkSlot
{
    std::atomic<const ChangeListenerList*> list { nullptr };
    std::atomic<juce::Thread::ThreadID> thread { nullptr };
    std::atomic<const Listeners*> reading { nullptr };
    std::atomic<ParameterChangeListener*> calling { nullptr };
};

// More than the walks that can be under way at once: one per thread and nesting level (a
// listener that changes another parameter walks that parameter's list inside its call).
constexpr std::size_t walkSlotCount = 256;
WalkSlot walkSlots[walkSlotCount];

/** Where a thread starts looking for a free slot: its own place, spread over the table, so
    that each thread mostly finds its last slot free and threads rarely meet. */
std::size_t firstSlotFor (juce::Thread::ThreadID thread) noexcept
{
    auto mixed = (std::uint64_t) reinterpret_cast<std::uintptr_t> (thread);
    mixed *= 0x9e3779b97f4a7c15ull;
    return (std::size_t) (mixed >> 56) % walkSlotCount;
}

/** A slot claimed for one walk, released when the walk ends (a listener that throws too). */
class ClaimedSlot
{
public:
    explicit ClaimedSlot (const ChangeListenerList* list)
    {
        const auto self = juce::Thread::getCurrentThreadId();
        const auto first = firstSlotFor (self);
        for (;;)
        {
            for (std::size_t tried = 0; tried < walkSlotCount; ++tried)
            {
                auto& candidate = walkSlots[(first + tried) % walkSlotCount];
                const ChangeListenerList* none = nullptr;
                if (candidate.list.load (std::memory_order_relaxed) == nullptr
                    && candidate.list.compare_exchange_strong (none, list))
                {
                    candidate.thread.store (self);
                    slot = &candidate;
                    return;
                }
            }
            std::this_thread::yield(); // every slot taken: wait for a walk to end
        }
    }

    ~ClaimedSlot()
    {
        slot->calling.store (nullptr);
        slot->reading.store (nullptr);
        slot->thread.store (nullptr);
        slot->list.store (nullptr);
    }

    /** The list's current array, announced as read before it is returned: it is not freed
        until the announcement is withdrawn. */
    const Listeners* read (const std::atomic<const Listeners*>& current) const
    {
        for (;;)
        {
            const auto* seen = current.load();
            slot->reading.store (seen);
            if (current.load() == seen)
                return seen;
        }
    }

    WalkSlot* slot = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ClaimedSlot)
};

/** Whether any walk, on any list, reads the array. */
bool isRead (const Listeners* listeners)
{
    for (const auto& slot : walkSlots)
        if (slot.reading.load() == listeners)
            return true;
    return false;
}
} // namespace

ChangeListenerList::ChangeListenerList (Parameter& ownerToUse) : owner (ownerToUse)
{
}

ChangeListenerList::~ChangeListenerList()
{
    // No walk is under way on a list being destroyed: a walk holds its parameter.
    delete current.load();
    for (const auto* listeners : replaced)
        delete listeners;
}

void ChangeListenerList::add (ParameterChangeListener* listener)
{
    if (listener == nullptr)
        return;
    const juce::ScopedLock sl (lock);
    const auto* listeners = current.load();
    auto replacement = listeners != nullptr ? std::make_unique<Listeners> (*listeners)
                                            : std::make_unique<Listeners>();
    const auto place = std::lower_bound (replacement->begin(), replacement->end(), listener,
                                         std::less<ParameterChangeListener*>());
    if (place != replacement->end() && *place == listener)
        return;
    replacement->insert (place, listener);
    publish (std::move (replacement));
    if (message == nullptr)
    {
        // Once per list, on its first listener (made with the parameter, before it is
        // rendered).
        message = new ParameterChangeMessage (&owner);
        // Makes the shared holder behind the message's weak reference to this list now.
        const juce::WeakReference<juce::MessageListener> self (this);
    }
}

void ChangeListenerList::remove (ParameterChangeListener* listener)
{
    const juce::ScopedLock sl (lock);
    if (const auto* listeners = current.load())
    {
        const auto place = std::lower_bound (listeners->begin(), listeners->end(), listener,
                                             std::less<ParameterChangeListener*>());
        if (place != listeners->end() && *place == listener)
        {
            auto replacement = std::make_unique<Listeners>();
            replacement->reserve (listeners->size() - 1);
            for (auto* other : *listeners)
                if (other != listener)
                    replacement->push_back (other);
            publish (std::move (replacement));
        }
    }

    // A walk on another thread may have taken the listener before it left the set and be
    // calling it now; the caller may destroy the listener once this returns. The wait lasts
    // one listener call; yielding spares the calling threads (the audio thread among them) a
    // signal to send after every call.
    const auto self = juce::Thread::getCurrentThreadId();
    if (isWalking (self))
        return;
    while (isCalledElsewhere (listener, self))
    {
        const juce::ScopedUnlock ul (lock);
        std::this_thread::yield();
    }
}

void ChangeListenerList::publish (std::unique_ptr<Listeners> replacement)
{
    count.store ((int) replacement->size(), std::memory_order_release);
    if (const auto* old = current.exchange (replacement.release()))
        replaced.push_back (old);
    replaced.erase (std::remove_if (replaced.begin(), replaced.end(),
                                    [] (const Listeners* listeners)
                                    {
                                        if (isRead (listeners))
                                            return false;
                                        delete listeners;
                                        return true;
                                    }),
                    replaced.end());
}

void ChangeListenerList::callListeners (Parameter* parameter)
{
    // Declared before the slot so that, should this reference be the last one, the parameter
    // (and this list with it) goes away only after the walk has let go of its slot.
    Parameter::Ptr counted;
    if (pendingMessage.load (std::memory_order_relaxed))
        pendingMessage.store (false);

    const ClaimedSlot walk (this);
    ParameterChangeListener* called = nullptr;
    for (;;)
    {
        const auto* listeners = walk.read (current);
        if (listeners == nullptr)
            return;
        // The highest listener below the one last called, found again by its address: the
        // set may have grown or shrunk during the call, and stepping by index alone could
        // call a listener twice (one added below it shifts it up) or skip one.
        auto below = listeners->end();
        if (called != nullptr)
            below = std::lower_bound (listeners->begin(), listeners->end(), called,
                                      std::less<ParameterChangeListener*>());
        if (below == listeners->begin())
            return;
        auto* listener = *(below - 1);
        // Announced before the set is looked at again: a remover that took it out meanwhile
        // either sees the announcement and waits for the call, or has replaced the array,
        // which this sees.
        walk.slot->calling.store (listener);
        if (current.load() != listeners)
        {
            walk.slot->calling.store (nullptr);
            continue;
        }
        walk.slot->reading.store (nullptr);
        if (counted == nullptr)
            counted = parameter;
        listener->parameterChanged (counted);
        walk.slot->calling.store (nullptr);
        called = listener;
    }
}

bool ChangeListenerList::isCalledElsewhere (ParameterChangeListener* listener,
                                            juce::Thread::ThreadID self) const
{
    // The listener is read first: a walk announces its list and thread before its listener.
    for (const auto& slot : walkSlots)
        if (slot.calling.load() == listener && slot.list.load() == this
            && slot.thread.load() != self)
            return true;
    return false;
}

bool ChangeListenerList::isWalking (juce::Thread::ThreadID thread) const
{
    for (const auto& slot : walkSlots)
        if (slot.thread.load() == thread && slot.list.load() == this)
            return true;
    return false;
}

void ChangeListenerList::postChangeMessage (Parameter* parameter)
{
    const juce::ScopedLock sl (lock);
    if (pendingMessage.load() || ! mayHaveListeners())
        return;
    if (message == nullptr)
        message = new ParameterChangeMessage (parameter);
    message->parameter = parameter;
    postMessage (message.get());
    pendingMessage.store (true);
}

void ChangeListenerList::handleMessage (const juce::Message& message)
{
    if (auto* change = dynamic_cast<const ParameterChangeMessage*> (&message))
        callListeners (change->parameter);
}
} // namespace tvnControllableLib
