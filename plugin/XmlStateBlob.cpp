/*
 * Unwraps a saved state in two stages: the eight header bytes are checked against the size
 * actually handed in, and only then does the text go to the bounded XML reader. Each refusal ends
 * in null.
 */
#include "plugin/XmlStateBlob.h"

#include "controllable/toolbox/BoundedXmlReader.h"
#include "controllable/toolbox/CategoryLogger.h"

namespace tvnControllableToolbox
{
std::unique_ptr<juce::XmlElement> readXmlStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as a little-endian number
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};
    // Widened to 64 bits so the unsigned field compares at its true value: in a 108-byte blob a
    // length of 100 passes, 101 is refused.
    const auto length = (juce::int64)juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0 || length > (juce::int64)sizeInBytes - headerSize)
        return {};

    const auto text = juce::String::fromUTF8 (bytes + headerSize, (int)length);
    auto read = BoundedXmlReader::parse (text, "The host's saved state");
    if (!read.wasOk ())
    {
        static const CategoryLogger logger ("XmlStateBlob");
        logger.log (CategoryLogger::warn, read.error);
    }
    return std::move (read.element);
}
} // namespace tvnControllableToolbox
