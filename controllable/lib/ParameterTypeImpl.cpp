#include "controllable/lib/ParameterTypeImpl.h"

#include "controllable/lib/MessageThreadCheck.h"
#include "controllable/lib/ParameterValueListImpl.h"
#include "controllable/lib/ValueHoldingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ParameterTypeImpl::ParameterTypeImpl() : defaultConverter (new DefaultValueConverter())
{
}

ParameterTypeImpl::~ParameterTypeImpl() = default;

bool ParameterTypeImpl::isString() const
{
    return stringFlag;
}

bool ParameterTypeImpl::isFloat() const
{
    return floatFlag;
}

bool ParameterTypeImpl::isInt() const
{
    return intFlag;
}

bool ParameterTypeImpl::isBool() const
{
    return boolFlag;
}

bool ParameterTypeImpl::isVolatile() const
{
    return volatileFlag;
}

ParameterDef* ParameterTypeImpl::createParameter (const juce::String& name)
{
    return new ValueHoldingParameter (name, *this);
}

ParameterValueList* ParameterTypeImpl::createValueList (Parameter* owner, int role)
{
    return new ParameterValueListImpl (owner, role);
}

ValueConverter* ParameterTypeImpl::getDefaultConverter()
{
    return defaultConverter.get();
}

ValueModifier* ParameterTypeImpl::getDefaultModifier()
{
    return nullptr;
}

void ParameterTypeImpl::pushChangedParameter (Parameter* parameter)
{
    fifo.push (parameter);
}

void ParameterTypeImpl::forgetChangedParameter (Parameter* parameter)
{
    fifo.forget (parameter);
}

void ParameterTypeImpl::resetChangeFifo()
{
    fifo.reset();
}

void ParameterTypeImpl::startAsyncUpdates()
{
    if (timerUsers.fetch_add (1) == 0)
    {
        auto newTimer = std::make_unique<AsyncUpdateTimer> (*this);
        newTimer->startTimer (AsyncUpdateTimer::periodMs);
        timer = std::move (newTimer);
    }
}

void ParameterTypeImpl::stopAsyncUpdates()
{
    jassert (timerUsers.load() > 0);
    if (timerUsers.fetch_sub (1) == 1)
        timer.reset();
}

void ParameterTypeImpl::deliverPendingChanges()
{
    // One question to JUCE for the whole drain, not one per entry: JUCE answers under a mutex
    // that threads of the host wait for too. It also confirms this thread as the message
    // thread for the checks that never ask (HostCallScope), also after the role moved here.
    const ScopedMessageThreadCheck threadCheck;
    // The overrun lines that rendering threads left to this thread, a bounded number per tick
    // so that a long backlog cannot hold up the message thread.
    if (timer != nullptr && timer->isTimerRunning())
        fifo.writeOwedOverrunLines (owedOverrunLinesPerTick);
    Parameter* parameter = nullptr;
    while (timer != nullptr && timer->isTimerRunning() && fifo.pop (parameter))
        if (parameter != nullptr)
            parameter->notifyListeners (true);
}

int ParameterTypeImpl::getNumQueuedChanges() const noexcept
{
    return fifo.getNumQueued();
}

int ParameterTypeImpl::getNumOwedOverrunLines() const noexcept
{
    return fifo.getNumOwedOverrunLines();
}
} // namespace tvnControllableLib
