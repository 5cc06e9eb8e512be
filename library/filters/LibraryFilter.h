#pragma once

#include "library/items/FilterQuery.h"
#include "library/items/SonivoLibraryItem.h"

class SQLiteResult;

/** One filter of the browser's faceted view of the library: either a level of the tree (the
    distinct values of one sample property, with their sample counts) or only a condition on
    the samples (a minimum rating, a sample type, a search text).

    The switched-on filters form a chain through previous and next. The head of the chain
    adds every filter's condition to the query; each facet level builds its items
    (FilteringLibraryItem) from one grouped query, and an item's children are the next level
    or, below the last level, the matching samples. Values read from the database or typed by
    the user reach SQL as bound parameters (SqlCondition), never pasted into the text.

    Lifecycle: the library owns one filter of each kind for its whole life and relinks the
    chain whenever the filter options change. A filter keeps no query state between calls.

    Threads: no lock; a level runs on the thread that asks for it, in a transaction of its own.
    The links are read only by the head's collectFacets (on the thread that owns the chain);
    each level's items keep the filters below them (collectLevel), so their children can be
    built on another thread while the chain is relinked.
*/
class LibraryFilter
{
public:
    LibraryFilter();
    virtual ~LibraryFilter();

    LibraryFilter (const LibraryFilter&) = delete;
    LibraryFilter& operator= (const LibraryFilter&) = delete;

    /** Whether the filter makes a tree level; the others only impose getCondition(). */
    virtual bool hasFacets() const { return true; }

    using Chain = juce::Array<LibraryFilter*>;

    /** Appends the items of this filter's level (or, for a condition-only filter, of the next
        level) under parent (null at the top). query carries the conditions above; it is
        modified in place. */
    virtual void collectFacets (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query);

    /** Appends the items of this filter's level under parent, each expanding into the filters
        of below (the filters after this one, in chain order); query carries every condition
        in force and is modified in place. Reads no link of the chain. */
    virtual void collectLevel (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query,
                               const Chain& below);

    /** The filters after this one, read from the links. */
    Chain getChainBelow() const;

    /** The conditions of the chain from this filter on, added to the query as the head adds
        them (with the joins they need); the first filter making a level, or null. */
    LibraryFilter* prepareHeadQuery (FilterQuery& query);

    /** The title of the level. */
    virtual juce::String getName() const { return {}; }

    /** Sets the facet query's columns, grouping and order and adds the joins the filter's
        condition needs. */
    virtual void prepareQuery (FilterQuery&) {}

    /** The condition selecting the samples of the facet value in the current row. */
    virtual SqlCondition getValueCondition (const SQLiteResult&) const { return {}; }

    /** The SQL of this filter's level, from the query prepareQuery() completed. The query
        itself stays what the level's items narrow for their children and samples. */
    virtual juce::String buildLevelSql (const FilterQuery& query) const { return query.build(); }

    /** The condition the filter always imposes; empty for pure facet levels. */
    virtual SqlCondition getCondition() const { return {}; }

    LibraryFilter* getPrevious() const noexcept { return previous; }
    LibraryFilter* getNext() const noexcept { return next; }
    void setLinks (LibraryFilter* newPrevious, LibraryFilter* newNext) noexcept;

    /** Links the filters in the given order and unlinks the ends; returns the head or null. */
    static LibraryFilter* linkChain (const juce::Array<LibraryFilter*>& chain);

protected:
    /** Step one of a chain's head: the conditions of every filter from here on, in chain
        order, joined by " AND " to the query's where. */
    void addChainConditions (FilterQuery& query);

private:
    LibraryFilter* previous = nullptr;
    LibraryFilter* next = nullptr;
};
