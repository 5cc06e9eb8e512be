#pragma once

#include "downloader/webclient/model/Credentials.h"
#include "downloader/webclient/model/CredentialsResponse_meta.h"
#include "downloader/webclient/model/DataListResponse.h"

namespace org::openapitools::client::model
{
/** JSON model of the reply of the login-token request: metadata and the issued credentials. */
class CredentialsResponse : public DataListResponse<CredentialsResponse_meta, Credentials>
{
};
} // namespace org::openapitools::client::model
