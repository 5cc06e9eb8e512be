#pragma once

#include "library/filters/LibraryFilter.h"

/*  The filters that make a level of the faceted tree from one grouped query over Sample s:
    each sets the columns (value, count), grouping and order of its level and the joins it
    needs, and selects the samples of one value with a condition whose value is bound.
    Lifecycle and threads: as LibraryFilter.
*/

/** Tempo groups of ten beats ("090 - 100"); tempos of 30 or less and one-shots (sample type 3)
    are in no group. */
class LibraryFilterBpm : public LibraryFilter
{
public:
    /** The label of a sample's ten-beat band; bpm is an integer column, so bpm / 10 divides
        whole numbers (90 to 99 give "090 - 100"). */
    static const juce::String defaultGroupExpression;

    juce::String getName() const override { return "BPM"; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;

    juce::String groupExpression = defaultGroupExpression;
};

class LibraryFilterKey : public LibraryFilter
{
public:
    juce::String getName() const override { return "Key"; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

class LibraryFilterSoundbank : public LibraryFilter
{
public:
    juce::String getName() const override { return "Soundbanks"; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

/** The folders that directly hold the samples, ordered by folder URL; a value is a folder id. */
class LibraryFilterParentFolder : public LibraryFilter
{
public:
    juce::String getName() const override { return "Parent Folders"; }
    void prepareQuery (FilterQuery& query) override;
    juce::String buildLevelSql (const FilterQuery& query) const override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

class LibraryFilterInstrFamily : public LibraryFilter
{
public:
    juce::String getName() const override { return "Instrument Families"; }
    void prepareQuery (FilterQuery& query) override;
    juce::String buildLevelSql (const FilterQuery& query) const override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

class LibraryFilterInstrName : public LibraryFilter
{
public:
    juce::String getName() const override { return "Instruments"; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

/** Genres through the soundbank's serial prefix. */
class LibraryFilterGenre : public LibraryFilter
{
public:
    juce::String getName() const override { return "Genres"; }
    void prepareQuery (FilterQuery& query) override;
    juce::String buildLevelSql (const FilterQuery& query) const override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
};

/** User tags. Switched on, it restricts every level to tagged samples, and its left join of
    SampleTag stays in the query of every level, so other levels count a sample once per tag. */
class LibraryFilterTags : public LibraryFilter
{
public:
    juce::String getName() const override { return "Tags"; }
    void prepareQuery (FilterQuery& query) override;
    SqlCondition getValueCondition (const SQLiteResult& row) const override;
    SqlCondition getCondition() const override;
};
