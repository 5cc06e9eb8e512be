#include "controllable/lib/MessageThreadCheck.h"

#include <juce_events/juce_events.h>

namespace tvnControllableLib
{
namespace
{
struct ThreadRole
{
    int depth = 0;
    bool knownNotMessageThread = false;
};

thread_local ThreadRole threadRole;
} // namespace

bool isMessageThread() noexcept
{
    auto& role = threadRole;
    if (role.depth > 0 && role.knownNotMessageThread)
        return false;
    return juce::MessageManager::existsAndIsCurrentThread();
}

ScopedMessageThreadCheck::ScopedMessageThreadCheck() noexcept
{
    auto& role = threadRole;
    if (role.depth++ == 0)
        role.knownNotMessageThread = ! juce::MessageManager::existsAndIsCurrentThread();
}

ScopedMessageThreadCheck::~ScopedMessageThreadCheck()
{
    auto& role = threadRole;
    if (--role.depth == 0)
        role.knownNotMessageThread = false;
}
} // namespace tvnControllableLib
