#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon
{
/** A process-wide, reference-counted holder of one look and feel installed as the framework's
    default.

    acquire takes a reference on the existing holder or creates it: the holder constructs its
    look and feel, remembers the framework's current default (weakly) and installs its own.
    Each plug-in instance holds one reference. When the last reference goes, the holder
    installs the remembered default again (the framework's own when that one no longer
    exists), forgets itself and destroys its look and feel.

    Installing and uninstalling clear the framework's typeface cache, so fonts resolved
    through the old default are looked up again through the new one.
    Threads: message thread only; the holder is not guarded by a lock. */
template <typename LookAndFeelType>
class ScopedDefaultLookAndFeel : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScopedDefaultLookAndFeel>;

    static Ptr acquire ()
    {
        if (current == nullptr)
            current = new ScopedDefaultLookAndFeel ();
        return Ptr (current);
    }

    /** The holder while any reference exists, else null. */
    static ScopedDefaultLookAndFeel* getCurrent () { return current; }

    LookAndFeelType& getLookAndFeel () { return lookAndFeel; }

    ~ScopedDefaultLookAndFeel () override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (previous.get ());
        juce::Typeface::clearTypefaceCache ();
        current = nullptr;
    } // lookAndFeel is destroyed after this, no longer the default

private:
    ScopedDefaultLookAndFeel () : previous (&juce::LookAndFeel::getDefaultLookAndFeel ())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache ();
    }

    LookAndFeelType lookAndFeel;
    juce::WeakReference<juce::LookAndFeel> previous;

    static inline ScopedDefaultLookAndFeel* current = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
} // namespace tarvon
