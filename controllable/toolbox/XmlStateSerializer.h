#pragma once

#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/ControllableStateSerializer.h"

#include <memory>
#include <vector>

namespace tvnControllableToolbox
{
/** Saves and restores the registered controllables as an XML tree:

        <state>
          <c prefix="engine">            one per registration; no prefix attribute when empty
            <p name="gain" value="0.5000000000"/>
            <p name="slices"><v>1</v><v>2</v></p>   value list items; no value when unset
          </c>
        </state>

    Transient parameters are not written. A restore holds back every change report until it
    ends (one report per changed parameter), skips what does not exist on either side, and
    writes a value only when its text differs; a value that refuses its text (NaN, an
    infinity) keeps what it held, and the refusal is logged. After a load the loaded root
    (tag and attributes) is kept and later saves rebuild only its children. A document that
    cannot be read or parsed gives status 1 and changes nothing: the previous tree and every
    parameter stay as they were, and the reason is logged with the file's name. The loads from
    a file, a string and a host's bytes read through BoundedXmlReader, which refuses texts
    nested too deeply or using what the framework's parser reads unsafely; restoreFromDocument
    and loadFromXml take what they are given.

    Lifecycle: reference counted; owns its tree.
    Threads: saving and loading (to/from file and string, getXml) are serialised by the lock;
    loadFromXml and registration run on the owning thread.
*/
class XmlStateSerializer : public ControllableStateSerializer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XmlStateSerializer>;

    /** The tag of the root element that a new serializer writes. */
    static constexpr const char* rootTag = "state";

    XmlStateSerializer();
    ~XmlStateSerializer() override;

    /** 0 when the file was written, 1 when writing failed. */
    int saveToFile (const juce::File& file) override;
    int loadFromFile (const juce::File& file) override;
    juce::String saveToString() override;
    int loadFromString (const juce::String& text) override;

    /** Restores from the bytes a host hands back for its state: the UTF-8 XML text that
        follows the state blob's header, up to numBytes or a terminating zero. Same status as
        loadFromString. */
    int loadFromBinary (const void* data, size_t numBytes);

    void beginWrite() override;
    void writeControllable (Controllable* controllable, const juce::String& prefix) override;
    void writeParameter (Parameter* parameter, const juce::String& path) override;

    /** Writes everything and returns a copy of the tree. */
    virtual juce::XmlElement getXml();
    virtual int restoreFromDocument (juce::XmlDocument& document);
    virtual int loadFromXml (const juce::XmlElement& element);
    virtual int restoreValues();
    virtual void writeListValue (juce::XmlElement& parent, const ParameterValue& value);

private:
    /** Makes the read document the tree and restores it; 1 when there is none. */
    int restoreFrom (BoundedXmlReader::Result read);
    void restoreParameter (Parameter& parameter, const juce::String& path,
                           const juce::XmlElement& element);
    /** writeAll, then the held parameter elements into their "c". */
    void writeTree();
    void flushParameters();

    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* currentElement = nullptr;
    // The framework appends a child by walking its siblings, which makes an engine's ~15k
    // parameters quadratic: they are held here and prepended, last first, per "c".
    std::vector<std::unique_ptr<juce::XmlElement>> pendingParameters;
};

/** A "state" element holding the values of one controllable (one "c" without prefix). */
juce::XmlElement saveControllableToXml (tvnControllableAPI::Controllable* controllable);

/** Writes the values that a "state" element of saveControllableToXml names back into the
    controllable (parameters it does not name keep their values); the restore's status, 0 on
    success. */
int restoreControllableFromXml (tvnControllableAPI::Controllable* controllable,
                                const juce::XmlElement& state);
} // namespace tvnControllableToolbox
