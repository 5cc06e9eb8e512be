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

class DbTableSample : public SQLiteTable
{
public:
    DbTableSample() : SQLiteTable ("Sample") {}
    ~DbTableSample() override;
};

class DbTableSampleTag : public SQLiteTable
{
public:
    DbTableSampleTag() : SQLiteTable ("SampleTag") {}
    ~DbTableSampleTag() override;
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
