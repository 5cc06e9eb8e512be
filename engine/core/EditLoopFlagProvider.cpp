/*
 * Derives one loop's flag from a shared index instead of storing it: with the index at 2, loop 2
 * reads true and loop 3 false, until writing true to loop 3's flag moves the index.
 */
#include "engine/core/EditLoopFlagProvider.h"

EditLoopFlagProvider::EditLoopFlagProvider (tvnControllableAPI::Parameter* index, int loop,
                                            tvnControllableAPI::Parameter* flag)
    : editLoopIndex (index), loopIndex (loop),
      listener (std::make_unique<tvnControllableLib::ForwardingChangeListener> (index, flag, false))
{
}

EditLoopFlagProvider::~EditLoopFlagProvider ()
{
    listener->disconnect ();
}

int EditLoopFlagProvider::getValue (tvnControllableAPI::ParameterValue*, bool& out)
{
    out = editLoopIndex.get () == loopIndex;
    return 0;
}

int EditLoopFlagProvider::setValue (tvnControllableAPI::ParameterValue*, bool value)
{
    if (!value)
        return -1;
    // A true for the loop already being edited succeeds without writing the index again.
    if (editLoopIndex.get () != loopIndex)
        editLoopIndex.set (loopIndex);
    return 0;
}
