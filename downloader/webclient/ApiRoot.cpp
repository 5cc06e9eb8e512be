/*
 * Joins the host given by the build with scheme and path; without KESTROVA_API_HOST compilation
 * stops.
 */
#include "downloader/webclient/ApiRoot.h"

#ifndef KESTROVA_API_HOST
#error "KESTROVA_API_HOST must be defined by the build"
#endif

namespace org::openapitools::client::api
{
std::string getDefaultApiRootUrl()
{
    return std::string ("https://") + KESTROVA_API_HOST + "/rest";
}
} // namespace org::openapitools::client::api
