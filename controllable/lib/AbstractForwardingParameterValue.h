#pragma once

#include "controllable/api/Parameter.h"

namespace tvnControllableLib
{
/** The listening half of a forwarding value: a value object of one parameter (the owner) that
    mirrors a value object (the source) of another parameter, possibly of another type.

    The forwarding value keeps a cached copy of the source's datum, re-read on every read and
    whenever the source's parameter reports a change; writes go to the source.

    Lifecycle: registered with the source's parameter as a message-thread listener from
    construction to destruction; holds the source alive.
    Threads: change reports reach it on the message thread; reads may happen anywhere.
*/
template <typename T>
class AbstractForwardingParameterValue : public tvnControllableAPI::ParameterChangeListener
{
public:
    explicit AbstractForwardingParameterValue (tvnControllableAPI::ParameterValue* sourceToUse)
        : source (sourceToUse)
    {
    }

    /** Re-reads the source; true when the cached datum changed. The argument has no effect. */
    virtual bool refresh (bool force) = 0;
    virtual T getCached() const = 0;
    virtual void storeCached (const T& value) = 0;
    virtual void markUnset() = 0;
    virtual tvnControllableAPI::Parameter* getOwnerParameter() const = 0;
    virtual T readSource() const = 0;
    virtual int writeSource (const T& value) = 0;

    /** True when the owner has a modifier that is not meant for the bounds: then every
        change of the source is reported, because the mapped value may move with it. */
    virtual bool hasActiveModifier() const = 0;

    /** The mirrored value object (the next link of a forwarding chain). */
    tvnControllableAPI::ParameterValue* getSource() const noexcept { return source.get(); }

protected:
    tvnControllableAPI::ParameterValue::Ptr source;
};
} // namespace tvnControllableLib
