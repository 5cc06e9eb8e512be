#pragma once

#include "downloader/webclient/CpprestHelpers.h"

#include <string>

/** An answer of the service that the client refuses to take: a redirect it does not follow,
    a document beyond the size bound, a body that its model cannot read. what() is the text
    for the log; the facade chooses the user text by the reason and the operation (login or
    product list). Immutable; any thread. */
class RefusedReply : public CpprestHelpers::ApiError
{
public:
    enum class Reason
    {
        redirected,        ///< to another origin
        redirectedTooOften, ///< more redirects than RedirectRules::maxHops
        tooLarge,   ///< beyond the configuration's maximum document size
        unreadable  ///< a body that its model refuses
    };

    RefusedReply (Reason why, const std::string& logText)
        : CpprestHelpers::ApiError (logText.c_str(), {}), reason (why)
    {
    }

    const Reason reason;
};
