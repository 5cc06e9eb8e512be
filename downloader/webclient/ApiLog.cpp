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
