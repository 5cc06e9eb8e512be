/*
 * Links filters into a chain and turns that chain into the items of one tree level. The head
 * writes the conditions of the whole chain into the query; filters without facets then pass the
 * call along the links until one that makes a level runs its grouped query. That filter takes the
 * chain below it as a list, so its items can expand later without following the links. The chain
 * must be linked before its head is asked for facets.
 */
#include "library/filters/LibraryFilter.h"

#include "library/items/FilteringLibraryItem.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

LibraryFilter::LibraryFilter() = default;

LibraryFilter::~LibraryFilter() = default;

void LibraryFilter::setLinks (LibraryFilter* newPrevious, LibraryFilter* newNext) noexcept
{
    previous = newPrevious;
    next = newNext;
}

LibraryFilter* LibraryFilter::linkChain (const juce::Array<LibraryFilter*>& chain)
{
    for (int i = 0; i < chain.size(); ++i)
        chain[i]->setLinks (i > 0 ? chain[i - 1] : nullptr, i + 1 < chain.size() ? chain[i + 1] : nullptr);
    return chain.isEmpty() ? nullptr : chain.getFirst();
}

void LibraryFilter::addChainConditions (FilterQuery& query)
{
    // A working copy that replaces the query's where at the end, so a condition that
    // prepareQuery() put there during the loop would be overwritten.
    auto where = query.getWhere();

    for (auto* filter = this; filter != nullptr; filter = filter->next)
    {
        const auto condition = filter->getCondition();
        if (condition.isEmpty())
            continue;

        filter->prepareQuery (query); // its joins must exist
        if (where.text.isNotEmpty() && ! where.text.endsWith ("AND "))
            where.text << " AND ";
        where.text << condition.text;
        where.values.addArray (condition.values);
    }

    if (where.text.isNotEmpty())
        query.setWhere (where);
}

LibraryFilter::Chain LibraryFilter::getChainBelow() const
{
    Chain below;
    for (auto* filter = next; filter != nullptr; filter = filter->next)
        below.add (filter);
    return below;
}

LibraryFilter* LibraryFilter::prepareHeadQuery (FilterQuery& query)
{
    addChainConditions (query);
    auto* level = this;
    while (level != nullptr && ! level->hasFacets())
        level = level->next;
    return level;
}

void LibraryFilter::collectFacets (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query)
{
    // A filter reached through the links has a previous one, so the conditions are added once:
    // with a rating filter followed by a genre level, the head adds both and the level adds none.
    if (previous == nullptr)
        addChainConditions (query);

    if (! hasFacets())
    {
        if (next != nullptr)
        {
            const SonivoLibraryItem::Ptr keepParent (parent);
            next->collectFacets (items, parent, query);
        }
        return;
    }

    collectLevel (items, parent, query, getChainBelow());
}

void LibraryFilter::collectLevel (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query,
                                  const Chain& below)
{
    query.setFrom ("Sample", "s");
    prepareQuery (query);

    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, buildLevelSql (query));
        query.bindTo (statement);
        statement.next();

        auto& row = statement.getResult();
        while (row.moveNext())
        {
            // Column 0 must hold the facet value and column 1 its sample count, whatever SQL
            // buildLevelSql() returns.
            const auto count = row.getInt64 (1);
            const bool holdsSamples = count != 0 && below.isEmpty();
            items.add (new FilteringLibraryItem (parent, row.getText (0), this, query, holdsSamples, getValueCondition (row),
                                                 count, below));
        }
    }
    transaction.end();
}
