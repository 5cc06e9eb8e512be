/*
 * Turns the page addresses given as build definitions into juce::URL objects, one function for
 * each page; a missing definition stops the compilation instead of leaving a page without an
 * address.
 */
#include "downloader/views/ShopPages.h"

#if !defined(KESTROVA_SHOP_PASSWORD_RESET_URL) || !defined(KESTROVA_SHOP_ACCOUNT_URL) ||           \
    !defined(KESTROVA_SHOP_VIDEO_TUTORIALS_URL) || !defined(KESTROVA_SHOP_FAQ_URL)
#error "The shop pages must be defined by the build"
#endif

namespace ShopPages
{
juce::URL passwordReset ()
{
    return juce::URL (KESTROVA_SHOP_PASSWORD_RESET_URL);
}
juce::URL account ()
{
    return juce::URL (KESTROVA_SHOP_ACCOUNT_URL);
}
juce::URL videoTutorials ()
{
    return juce::URL (KESTROVA_SHOP_VIDEO_TUTORIALS_URL);
}
juce::URL faq ()
{
    return juce::URL (KESTROVA_SHOP_FAQ_URL);
}
} // namespace ShopPages
