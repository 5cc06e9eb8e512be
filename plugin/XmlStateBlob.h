#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tvnControllableToolbox
{
/** Reads the XML of a state blob in the framework's binary form (the little-endian magic
    "VC2!", a little-endian length, the UTF-8 text and a terminating zero), as the framework's
    getXmlFromBinary does, but refuses what that would read only in part or unsafely: a blob
    shorter than its length field says (a truncated blob would otherwise be parsed as far as
    it goes), and a text nested too deeply or using constructs the parser reads unsafely (see
    BoundedXmlReader; such a refusal is logged). Null for an empty, foreign, truncated or
    unparsable blob. Any thread.
*/
std::unique_ptr<juce::XmlElement> readXmlStateBlob (const void* data, int sizeInBytes);
} // namespace tvnControllableToolbox
