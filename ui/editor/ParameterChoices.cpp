#include "ui/editor/ParameterChoices.h"

tvnControllableAPI::ParameterValueList* offeredEntries (const tvnControllableAPI::Parameter& parameter)
{
    auto* entries = parameter.getChoices ();
    if ((entries == nullptr || entries->size () == 0) && parameter.getValueList () != nullptr)
        entries = parameter.getValueList ();
    return entries;
}
