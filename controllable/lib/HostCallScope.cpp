/*
 * Opens the audio scope for every thread not confirmed as the message thread, including a message
 * thread still unconfirmed.
 */
#include "controllable/lib/HostCallScope.h"

#include "controllable/lib/MessageThreadCheck.h"

namespace tvnControllableLib
{
HostCallScope::HostCallScope() noexcept
{
    if (! isConfirmedMessageThread())
        audio.emplace();
}
} // namespace tvnControllableLib
