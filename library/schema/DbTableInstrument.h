#pragma once

#include "library/sqlite/SQLiteTable.h"

/** The table "Instrument": the instrument vocabulary that sample abbreviations are looked up
    in. Its default content is parsed from the built-in instrument text; every abbreviation of
    a line is one row carrying the line's name, family, wide group, short name and the sort
    numbers of its name (within its family) and of its family (by first appearance).

    Lifecycle and threads: as SQLiteTable. The split lines of the built-in text are made once
    per process (thread-safe) and kept.
*/
class DbTableInstrument : public SQLiteTable
{
public:
    DbTableInstrument();
    ~DbTableInstrument() override = default;

    void insertDefaultContent (SQLiteTransaction& transaction) override;
};
