#pragma once

#include "downloader/webclient/model/DataListResponse.h"
#include "downloader/webclient/model/UserProduct.h"
#include "downloader/webclient/model/UserProductsResponse_meta.h"

namespace org::openapitools::client::model
{
/** JSON model of the reply of the product list: metadata and the user's products. */
class UserProductsResponse : public DataListResponse<UserProductsResponse_meta, UserProduct>
{
};
} // namespace org::openapitools::client::model
