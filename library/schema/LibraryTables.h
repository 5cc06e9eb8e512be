#pragma once

#include "library/sqlite/SQLiteTable.h"

/*  The library tables without default content. Each is a plain SQLiteTable under its own
    class and name; its columns, indexes and patches are declared by LibrarySchema.
    Lifecycle and threads: as SQLiteTable.
*/

class DbTableSoundbank : public SQLiteTable
{
public:
    DbTableSoundbank() : SQLiteTable ("Soundbank") {}
    ~DbTableSoundbank() override;
};

/** The soundbanks whose rows are not whole: one row per soundbank that an import is writing
    (stage 1) or that an import replaced and whose rows are being removed (stage 2). Lists of
    soundbanks leave them out; what an import cut short leaves here is removed by the next
    (UnfinishedSoundbanks). */
class DbTableUnfinishedSoundbank : public SQLiteTable
{
public:
    DbTableUnfinishedSoundbank() : SQLiteTable ("UnfinishedSoundbank") {}
    ~DbTableUnfinishedSoundbank() override;
};

class DbTableSoundbankFolder : public SQLiteTable
{
public:
    DbTableSoundbankFolder() : SQLiteTable ("SoundbankFolder") {}
    ~DbTableSoundbankFolder() override;
};

class DbTableSampleAncestor : public SQLiteTable
{
public:
    DbTableSampleAncestor() : SQLiteTable ("SampleAncestor") {}
    ~DbTableSampleAncestor() override;
};

/** The samples. Besides its declared indexes a new table gets the index over the tempo-group
    expression that the browser's tempo level groups by, which a column list cannot declare;
    existing files receive it through a patch. */
class DbTableSample : public SQLiteTable
{
public:
    DbTableSample() : SQLiteTable ("Sample") {}
    ~DbTableSample() override;

    /** Creates the tempo-group index; a new table has no rows. */
    void insertDefaultContent (SQLiteTransaction& transaction) override;

    /** "CREATE INDEX IF NOT EXISTS idx_Sample_bpmGroupLabel ..." over the ten-beat label of
        bpm (the browser's tempo group text), bpm and sampleType: the tempo level then scans
        this index alone instead of the table. */
    static const juce::String bpmGroupLabelIndexSql;
};

/** The samples' tags. A new table comes with the search index over sample names and tags
    (SampleSearchIndex), whose triggers need both tables; existing files receive it through a
    patch. */
class DbTableSampleTag : public SQLiteTable
{
public:
    DbTableSampleTag() : SQLiteTable ("SampleTag") {}
    ~DbTableSampleTag() override;

    void insertDefaultContent (SQLiteTransaction& transaction) override;
};

class DbTableUserbankFolder : public SQLiteTable
{
public:
    DbTableUserbankFolder() : SQLiteTable ("UserbankFolder") {}
    ~DbTableUserbankFolder() override;
};

class DbTableUserbank : public SQLiteTable
{
public:
    DbTableUserbank() : SQLiteTable ("Userbank") {}
    ~DbTableUserbank() override;
};

class DbTableUserbankSample : public SQLiteTable
{
public:
    DbTableUserbankSample() : SQLiteTable ("UserbankSample") {}
    ~DbTableUserbankSample() override;
};

class DbTableVivaroPool : public SQLiteTable
{
public:
    DbTableVivaroPool() : SQLiteTable ("VivaroPool") {}
    ~DbTableVivaroPool() override;
};

class DbTableVivaroPoolSoundbank : public SQLiteTable
{
public:
    DbTableVivaroPoolSoundbank() : SQLiteTable ("VivaroPoolSoundbank") {}
    ~DbTableVivaroPoolSoundbank() override;
};
