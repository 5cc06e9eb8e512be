#pragma once

#include "controllable/api/Parameter.h"

/** What the loop editor's widgets need of the component that applies their edits to the
    edited loop and to every other selected loop: writes of numbers, flags and choices, copies
    of values (or value lists) written before, and the mark that a re-render is due.

    The Wavelens editor component is the one implementation in the program; widgets find it
    among their ancestors (XY editors) or are given it (slice editors). Without one, a widget
    writes only the parameter it is bound to.
    Threads: message thread only. */
class LoopParameterWriter
{
public:
    virtual ~LoopParameterWriter () = default;

    virtual void setLoopParameterValue (tvnControllableAPI::Parameter* parameter, const double& value) = 0;
    virtual void setLoopParameterValue (tvnControllableAPI::Parameter* parameter, const bool& value) = 0;
    virtual void setLoopParameterChoiceIndex (tvnControllableAPI::Parameter* parameter, int index) = 0;
    virtual void copyToMultiSelectionParameters (tvnControllableAPI::Parameter* parameter) = 0;
    virtual void markAdjusting () = 0;

    /** Writes through the writer when there is one, else to the parameter alone: through its
        automation handle when it has one (so that a host hears of it), else directly. */
    static void write (LoopParameterWriter* writer, tvnControllableAPI::Parameter* parameter, double value)
    {
        if (parameter == nullptr)
            return;
        if (writer != nullptr)
            writer->setLoopParameterValue (parameter, value);
        else if (auto* handle = parameter->getAutomationHandle ())
            handle->setValueNotifyingHost (value);
        else
            parameter->getValue ()->setAsDouble (value);
    }
};
