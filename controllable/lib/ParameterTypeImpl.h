#pragma once

#include "controllable/api/ParameterDef.h"
#include "controllable/lib/AsyncUpdateTimer.h"
#include "controllable/lib/DefaultValueConverter.h"
#include "controllable/lib/LockFreeParameterFifo.h"

#include <atomic>
#include <memory>

namespace tvnControllableLib
{
/** The common implementation of the four parameter types: flags, parameter and list creation,
    the default converter, and the change FIFO with its counted 20 ms update timer.

    Changes made off the message thread are pushed into the FIFO; while the update timer runs,
    each tick takes every queued entry and reports it on the message thread, which posts (at
    most) one message per parameter for its message-thread listeners. Without a running timer
    entries accumulate and are delivered after the next start. Each tick also writes the FIFO
    overrun lines that threads rendering audio left for it.

    Lifecycle: reference counted; the eight process-wide types live for the whole process.
    A type created elsewhere (for example by a test) has a FIFO and timer of its own.
    Threads: pushChangedParameter from any thread; timer start and stop and delivery on the
    message thread.
*/
class ParameterTypeImpl : public tvnControllableAPI::ParameterType
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterDef = tvnControllableAPI::ParameterDef;
    using ParameterValue = tvnControllableAPI::ParameterValue;
    using ParameterValueList = tvnControllableAPI::ParameterValueList;

    ParameterTypeImpl();
    ~ParameterTypeImpl() override;

    bool isString() const override;
    bool isFloat() const override;
    bool isInt() const override;
    bool isBool() const override;
    bool isVolatile() const override;

    ParameterDef* createParameter (const juce::String& name) override;
    ParameterValueList* createValueList (Parameter* owner, int role) override;
    tvnControllableAPI::ValueConverter* getDefaultConverter() override;
    tvnControllableAPI::ValueModifier* getDefaultModifier() override;

    void pushChangedParameter (Parameter* parameter) override;
    void forgetChangedParameter (Parameter* parameter) override;
    void resetChangeFifo() override;
    void startAsyncUpdates() override;
    void stopAsyncUpdates() override;
    void deliverPendingChanges() override;

    /** The number of queued change entries, cancelled ones included. */
    int getNumQueuedChanges() const noexcept;

    /** Overrun lines of rendering threads not yet written (LockFreeParameterFifo). */
    int getNumOwedOverrunLines() const noexcept;

    /** How many of those lines each tick writes at most. */
    static constexpr int owedOverrunLinesPerTick = 1000;

protected:
    bool stringFlag = false;
    bool floatFlag = false;
    bool intFlag = false;
    bool boolFlag = false;
    bool volatileFlag = false;

private:
    std::unique_ptr<AsyncUpdateTimer> timer;
    LockFreeParameterFifo fifo;
    juce::ReferenceCountedObjectPtr<DefaultValueConverter> defaultConverter;
    std::atomic<int> timerUsers { 0 };
};
} // namespace tvnControllableLib
