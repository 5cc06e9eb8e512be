#pragma once

#include "tests/support/StderrCapture.h"
#include "ui/foundation/layout/Section.h"

#include <map>
#include <string>

namespace sonivo::test
{
/** Applies markup to a fresh root section and keeps what the standard error stream got. */
struct AppliedMarkup
{
    explicit AppliedMarkup (const std::string& markup,
                            const std::map<std::string, std::string>& constants = {})
    {
        StderrCapture capture;
        root.applyMarkup (markup.c_str (), constants);
        messages = capture.text ();
    }

    /** The first child of the root (the section the markup named first). */
    tarvon::Layout::Section& first () { return *root.children.getFirst (); }

    tarvon::Layout::Section root{"root"};
    std::string messages;
};
} // namespace sonivo::test
