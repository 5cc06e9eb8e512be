/*
 * Passes log lines to the framework's logger and shortens account addresses for them.
 */
#include "downloader/webclient/ApiLog.h"

namespace
{
class FrameworkLog final : public ApiLog
{
public:
    void write (const juce::String& message) override { juce::Logger::writeToLog (message); }
};
} // namespace

std::shared_ptr<ApiLog> ApiLog::makeFrameworkLog()
{
    return std::make_shared<FrameworkLog>();
}

juce::String ApiLog::nameAccount (const juce::String& email)
{
    const auto address = email.trim();
    if (address.isEmpty())
        return {};
    // The last "@" splits the address; for "@example.com" the part before it is empty and the
    // result is "***@example.com".
    const auto at = address.lastIndexOfChar ('@');
    const auto localPart = at >= 0 ? address.substring (0, at) : address;
    const auto domain = at >= 0 ? address.substring (at) : juce::String();
    return localPart.substring (0, 1) + "***" + domain;
}
