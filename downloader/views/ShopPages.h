#pragma once

#include <juce_core/juce_core.h>

/** The shop's web pages that the views open in the browser. Fixed when the program is built
    (like the shop host of the web service), on the shop's web site. */
namespace ShopPages
{
juce::URL passwordReset ();
/** The login page, where a new account can also be created. */
juce::URL account ();
juce::URL videoTutorials ();
juce::URL faq ();
} // namespace ShopPages
