#pragma once

#include <juce_core/juce_core.h>

/** The copied settings of one key: a reference-counted holder of one XML element (a loop's
    values as saveControllableToXml writes them) that the loops view fills on "Copy Settings"
    and that every paste action of the copy shares.

    Lifecycle: reference counted; lives while the loops view or a paste action holds it.
    Threads: message thread only.
*/
class SharedXmlDocument : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SharedXmlDocument>;

    explicit SharedXmlDocument (const juce::XmlElement& content) : element (content) {}

    const juce::XmlElement& getElement () const noexcept { return element; }
    void setElement (const juce::XmlElement& content) { element = content; }

private:
    juce::XmlElement element;

    JUCE_DECLARE_NON_COPYABLE (SharedXmlDocument)
};
