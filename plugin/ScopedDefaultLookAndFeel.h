#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Installs one look and feel of the given type as the framework's default for as long as any
    player instance of the process holds it, and puts back the default that was there before
    when the last one lets go (the framework's own when that one is gone by then).

    At most one object lives per process, reachable through current; getOrCreate hands out a
    reference to it, creating it when there is none.

    Lifecycle: reference counted; the last release restores the previous default before the
    look and feel itself is destroyed.
    Threads: message thread only.
*/
template <class LookAndFeelType>
class ScopedDefaultLookAndFeel : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScopedDefaultLookAndFeel>;

    static Ptr getOrCreate ()
    {
        if (current == nullptr)
            current = new ScopedDefaultLookAndFeel ();
        return Ptr (current);
    }

    ~ScopedDefaultLookAndFeel () override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previousDefault.get ());
        if (current == this)
            current = nullptr;
        previousDefault = nullptr;
    }

    LookAndFeelType& getLookAndFeel () noexcept { return lookAndFeel; }

    inline static ScopedDefaultLookAndFeel* current = nullptr;

    /** The default that was installed before this one. */
    juce::WeakReference<juce::LookAndFeel> previousDefault;

private:
    ScopedDefaultLookAndFeel ()
    {
        previousDefault = &juce::LookAndFeel::getDefaultLookAndFeel ();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    // Destroyed after the destructor body has put the previous default back.
    LookAndFeelType lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
