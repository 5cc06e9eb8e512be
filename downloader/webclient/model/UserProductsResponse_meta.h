#pragma once

#include "downloader/webclient/model/ResponseMeta.h"

namespace org::openapitools::client::model
{
/** The metadata of the product-list reply. */
class UserProductsResponse_meta : public ResponseMeta
{
};
} // namespace org::openapitools::client::model
