#pragma once

#include "library/sqlite/SqlitePatch.h"

/** The patch of "Instrument" that files every instrument abbreviation used by a sample but
    missing from the table under the family "Other" (family sort number 1000), numbered in
    case-insensitive order together with the "Other" rows already there.

    addUnknownInstruments() is also run by the soundbank import after it has written a
    soundbank's samples.

    Threads: runs on the thread of the transaction it is given.
*/
class HandleUnknownInstrumentsPatch : public SqlitePatch
{
public:
    ~HandleUnknownInstrumentsPatch() override = default;

    /** Returns the transaction's whole error list joined with "\n", empty when it has none. */
    juce::String apply (SQLiteTransaction& transaction) override;

    static void addUnknownInstruments (SQLiteTransaction& transaction);
};
