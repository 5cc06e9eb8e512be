#pragma once

#include <ostream>

namespace org::openapitools::client::model
{
/** An abstract request body that writes itself to a stream. */
class IHttpBody
{
public:
    virtual ~IHttpBody() = default;
    virtual void writeTo (std::ostream& stream) = 0;
};
} // namespace org::openapitools::client::model
