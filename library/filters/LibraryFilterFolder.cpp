/*
 * Lists the child folders of one parent that lead to matching samples. The condition in force is
 * copied first, then the query is narrowed to the parent and run, and the folder ids it returns
 * feed a second query that counts the samples lying directly in them. Both queries share one
 * transaction, and the items are made last from the merged results.
 */
#include "library/filters/LibraryFilterFolder.h"

#include "library/items/AncestorFilteringItem.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

// Adds no chain conditions, unlike the base method, so query must already carry those in force.
void LibraryFilterFolder::collectFacets (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query)
{
    collectLevel (items, parent, query, {});
}

void LibraryFilterFolder::collectLevel (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query,
                                        const Chain&)
{
    SQLiteTransaction transaction;
    // Kept apart from the parent restriction added below, because the items take this copy and the
    // next level sets a parent of its own.
    const auto inForce = query.getWhere();

    query.columns = "sf.name,sf.id";
    query.setFrom ("SoundbankFolder", "sf");
    query.addJoin ("SampleAncestor", "sa", "sa.folderId=sf.id");
    query.addJoin ("Sample", "s", "sa.sampleId=s.id");
    query.groupBy = "sf.name";

    // The parent id is an integer written into the text, not a bound value, so the values in force
    // keep their bind positions.
    SqlCondition where { "sf.parentId", {} };
    where.text << (parent != nullptr ? "=" + juce::String (parent->getId()) + " " : juce::String (" IS NULL "));
    if (inForce.text.isNotEmpty())
    {
        where.text << " AND " << inForce.text << " ";
        where.values = inForce.values;
    }
    query.setWhere (where);

    struct Folder
    {
        juce::String name;
        juce::int64 id;
        juce::int64 directCount;
    };
    std::vector<Folder> folders;
    juce::StringArray idTexts;

    {
        SQLiteStatement statement (transaction, query.build());
        query.bindTo (statement);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
        {
            folders.push_back ({ row.getText (0), row.getInt64 (1), 0 });
            idTexts.add (row.getText (1));
        }
    }

    if (! folders.empty())
    {
        juce::String countSql = "SELECT s.parentId,count(1) FROM Sample s WHERE s.parentId IN (" + idTexts.joinIntoString (",")
                                + ")";
        if (inForce.text.isNotEmpty())
            countSql << " AND " << inForce.text;
        countSql << " GROUP BY s.parentId";

        SQLiteStatement counts (transaction, countSql);
        for (int i = 0; i < inForce.values.size(); ++i)
            counts.bindText (i + 1, inForce.values[i]);
        counts.next();
        auto& row = counts.getResult();
        while (row.moveNext())
        {
            // A folder without direct matches gets no row here and keeps its count of 0.
            const auto parentId = row.getInt64 (0);
            for (auto& folder : folders)
            {
                if (folder.id == parentId)
                {
                    folder.directCount = row.getInt64 (1);
                    break;
                }
            }
        }
    }

    for (const auto& folder : folders)
        items.add (new AncestorFilteringItem (parent, folder.name, folder.id, this, inForce, folder.directCount > 0));

    transaction.end();
}
