#pragma once

#include "downloader/webclient/model/ResponseMeta.h"

namespace org::openapitools::client::model
{
/** The metadata of the login-token reply. */
class CredentialsResponse_meta : public ResponseMeta
{
};
} // namespace org::openapitools::client::model
