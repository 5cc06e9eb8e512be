/*
 * Lets SQL use sets of ids that C++ providers compute, either as rows of a table-valued function
 * or through a function that tests one id for membership. Both ways look the provider up by name
 * in a process-wide map and call it with the running handle and the argument text. The table walks
 * the returned ids with a cursor, while the function keeps them as an IdMembers between rows.
 * registerWith() has to run on each handle whose SQL uses them; providers are looked up only when
 * a statement runs.
 */
#include "library/sqlite/SQLiteIdSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
std::mutex providerLock;

std::map<juce::String, SQLiteIdSource::Provider>& providers()
{
    static std::map<juce::String, SQLiteIdSource::Provider> registered;
    return registered;
}

// Returns a copy, so the provider runs after the lock is released and may itself run SQL that
// looks up a source. An unknown name gives an empty provider, which both callers turn into an SQL
// error.
SQLiteIdSource::Provider findProvider (const juce::String& source)
{
    const std::lock_guard<std::mutex> lock (providerLock);
    const auto found = providers().find (source);
    return found != providers().end() ? found->second : SQLiteIdSource::Provider();
}

// The numbers follow the column order declared in connectTable().
enum Column
{
    idColumn = 0,
    sourceColumn = 1,
    argumentColumn = 2
};

// SQLite sees only the address of base and the callbacks cast it back, so base must stay the first
// member. The same holds for IdSourceCursor.
struct IdSourceTable
{
    sqlite3_vtab base {};
    sqlite3* handle = nullptr;
};

struct IdSourceCursor
{
    sqlite3_vtab_cursor base {};
    std::shared_ptr<const SQLiteIdSource::Ids> ids;
    size_t position = 0;
};

int connectTable (sqlite3* handle, void*, int, const char* const*, sqlite3_vtab** table, char**)
{
    // Hidden columns stay out of SELECT * and take the values written in parentheses after the
    // table's name, in this order.
    const auto rc = sqlite3_declare_vtab (handle, "CREATE TABLE x (id INTEGER, source HIDDEN, argument HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* created = new IdSourceTable();
    created->handle = handle;
    *table = &created->base;
    return SQLITE_OK;
}

int disconnectTable (sqlite3_vtab* table)
{
    delete reinterpret_cast<IdSourceTable*> (table);
    return SQLITE_OK;
}

// Both hidden columns must be given by equality; they become the filter's two arguments.
int bestIndex (sqlite3_vtab*, sqlite3_index_info* info)
{
    int sourceAt = -1, argumentAt = -1;
    for (int i = 0; i < info->nConstraint; ++i)
    {
        const auto& constraint = info->aConstraint[i];
        if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (constraint.iColumn == sourceColumn)
        {
            // Unusable means the value comes from a table that this join order reads later.
            // SQLITE_CONSTRAINT rejects just this plan, and the planner can try another order.
            if (! constraint.usable)
                return SQLITE_CONSTRAINT;
            sourceAt = i;
        }
        else if (constraint.iColumn == argumentColumn)
        {
            if (! constraint.usable)
                return SQLITE_CONSTRAINT;
            argumentAt = i;
        }
    }
    if (sourceAt < 0 || argumentAt < 0)
        return SQLITE_CONSTRAINT;

    // argvIndex counts from 1, so the source arrives as argv[0] in filter() and the argument as
    // argv[1]. omit tells SQLite not to check the equality again: column() gives null for the
    // hidden columns, and comparing with that would drop the row.
    info->aConstraintUsage[sourceAt].argvIndex = 1;
    info->aConstraintUsage[sourceAt].omit = 1;
    info->aConstraintUsage[argumentAt].argvIndex = 2;
    info->aConstraintUsage[argumentAt].omit = 1;
    // Fixed guesses, equal for all sources: planning does not run the provider.
    info->estimatedCost = 1000.0;
    info->estimatedRows = 1000;
    // The ids come in ascending order.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == idColumn && ! info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int openCursor (sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new IdSourceCursor())->base;
    return SQLITE_OK;
}

int closeCursor (sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<IdSourceCursor*> (cursor);
    return SQLITE_OK;
}

juce::String textOf (sqlite3_value* value)
{
    // The text is asked for before its length, since sqlite3_value_text may convert the value and
    // the byte count must be that of the converted text. SQL NULL becomes an empty string.
    const auto* text = reinterpret_cast<const char*> (sqlite3_value_text (value));
    return text != nullptr ? juce::String::fromUTF8 (text, sqlite3_value_bytes (value)) : juce::String();
}

void setError (sqlite3_vtab* table, const juce::String& message)
{
    // SQLite frees zErrMsg itself, so the text must come from its own allocator. The "%s" keeps
    // percent signs in the message from being read as formats.
    sqlite3_free (table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf ("%s", message.toRawUTF8());
}

int filter (sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<IdSourceCursor*> (base);
    auto* table = reinterpret_cast<IdSourceTable*> (base->pVtab);
    // SQLite may filter one cursor repeatedly, for example once per outer row of a join, so each
    // scan starts from a clean state. After a failure ids stays null, which eof() reports as the
    // end.
    cursor->ids.reset();
    cursor->position = 0;
    if (argc != 2)
        return SQLITE_ERROR;

    const auto source = textOf (argv[0]);
    const auto provider = findProvider (source);
    if (! provider)
    {
        setError (base->pVtab, "no id source named " + source);
        return SQLITE_ERROR;
    }

    juce::String error;
    cursor->ids = provider (table->handle, textOf (argv[1]), error);
    if (cursor->ids == nullptr)
    {
        setError (base->pVtab, error.isNotEmpty() ? error : "the id source " + source + " failed");
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next (sqlite3_vtab_cursor* base)
{
    ++reinterpret_cast<IdSourceCursor*> (base)->position;
    return SQLITE_OK;
}

int eof (sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<IdSourceCursor*> (base);
    // An empty set is at its end at once, as 0 >= 0, so column() is not asked for a row.
    return cursor->ids == nullptr || cursor->position >= cursor->ids->size();
}

int column (sqlite3_vtab_cursor* base, sqlite3_context* context, int index)
{
    const auto* cursor = reinterpret_cast<IdSourceCursor*> (base);
    if (index == idColumn)
        sqlite3_result_int64 (context, (sqlite3_int64) (*cursor->ids)[cursor->position]);
    else
        sqlite3_result_null (context);
    return SQLITE_OK;
}

// The row id is the position in the set (0, 1, 2 and so on), not the id found there.
int rowid (sqlite3_vtab_cursor* base, sqlite_int64* id)
{
    *id = (sqlite_int64) reinterpret_cast<IdSourceCursor*> (base)->position;
    return SQLITE_OK;
}

/** The ids of one source and argument, as the membership function asks them: a bit per id of
    their range when that costs at most a few bytes per id, else a search of the sorted ids. */
struct IdMembers
{
    IdMembers (std::string sourceName, std::shared_ptr<const SQLiteIdSource::Ids> sourceIds)
        : source (std::move (sourceName)), ids (std::move (sourceIds))
    {
        // With no words, contains() searches the empty list and answers false.
        if (ids->empty())
            return;
        first = ids->front();
        // Subtracted as unsigned, because the distance from a very low to a very high id can
        // exceed the signed range.
        const auto span = (juce::uint64) ids->back() - (juce::uint64) first;
        // For 1000 ids the bits are used while span / 64 is at most 2024, which is 2025 words or
        // about 16 KB. Sparser ids are left to the binary search, which needs them in ascending
        // order.
        if (span / 64 > ids->size() + 1024)
            return;
        words.assign ((size_t) (span / 64 + 1), 0);
        for (const auto id : *ids)
        {
            // With first 10, id 75 has offset 65 and sets bit 1 of word 1.
            const auto offset = (juce::uint64) id - (juce::uint64) first;
            words[(size_t) (offset / 64)] |= juce::uint64 (1) << (offset % 64);
        }
    }

    bool contains (juce::int64 id) const
    {
        if (words.empty())
            return std::binary_search (ids->begin(), ids->end(), id);
        const auto offset = (juce::uint64) id - (juce::uint64) first; // below first: wraps past the end
        return offset / 64 < words.size() && ((words[(size_t) (offset / 64)] >> (offset % 64)) & 1) != 0;
    }

    std::string source;
    std::shared_ptr<const SQLiteIdSource::Ids> ids;
    juce::int64 first = 0;
    std::vector<juce::uint64> words;
};

bool isSource (sqlite3_value* value, const std::string& source)
{
    const auto* text = sqlite3_value_text (value);
    return text != nullptr && (size_t) sqlite3_value_bytes (value) == source.size()
           && std::memcmp (text, source.data(), source.size()) == 0;
}

// InIdSource (source, argument, x). The set is kept as SQLite's auxiliary data of the argument,
// which SQLite keeps for the statement's run while the argument is a constant or a bound value:
// the provider runs once per run, not once per row.
void inIdSource (sqlite3_context* context, int, sqlite3_value** argv)
{
    // A null id gives null before any lookup, so such a row does not run the provider or report an
    // unknown source.
    if (sqlite3_value_type (argv[2]) == SQLITE_NULL)
    {
        sqlite3_result_null (context);
        return;
    }
    const auto id = sqlite3_value_int64 (argv[2]);

    // The kept set is tied to argument 1 alone and would survive a change of argument 0, hence the
    // comparison of the source name.
    if (const auto* kept = static_cast<const IdMembers*> (sqlite3_get_auxdata (context, 1));
        kept != nullptr && isSource (argv[0], kept->source))
    {
        sqlite3_result_int (context, kept->contains (id) ? 1 : 0);
        return;
    }

    const auto source = textOf (argv[0]);
    const auto provider = findProvider (source);
    if (! provider)
    {
        sqlite3_result_error (context, ("no id source named " + source).toRawUTF8(), -1);
        return;
    }
    juce::String error;
    auto ids = provider (sqlite3_context_db_handle (context), textOf (argv[1]), error);
    if (ids == nullptr)
    {
        sqlite3_result_error (context, (error.isNotEmpty() ? error : "the id source " + source + " failed").toRawUTF8(), -1);
        return;
    }
    auto* members = new IdMembers (source.toStdString(), std::move (ids));
    sqlite3_result_int (context, members->contains (id) ? 1 : 0);
    // SQLite may free the set at once: it is not used after this call.
    sqlite3_set_auxdata (context, 1, members, [] (void* p) { delete static_cast<IdMembers*> (p); });
}

// SQLite finds the callbacks by their position here. Without an xUpdate callback, which follows
// rowid, the table is read-only.
const sqlite3_module idSourceModule = {
    0,           // version
    nullptr,     // xCreate: null makes the table eponymous only
    connectTable,
    bestIndex,
    disconnectTable,
    nullptr,     // xDestroy
    openCursor,
    closeCursor,
    filter,
    next,
    eof,
    column,
    rowid,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
} // namespace

void SQLiteIdSource::setProvider (const juce::String& source, Provider provider)
{
    const std::lock_guard<std::mutex> lock (providerLock);
    // Replaces a provider already set under that name. Handles registered earlier find the new one
    // too, though sets already fetched by a running statement stay as they are.
    providers()[source] = std::move (provider);
}

int SQLiteIdSource::registerWith (sqlite3* handle)
{
    // SQLite keeps the pointer to the module instead of copying it, so the module must outlive the
    // handle; as a constant at namespace scope it does.
    const auto rc = sqlite3_create_module_v2 (handle, functionName, &idSourceModule, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // Not deterministic: the set follows the file. Direct only: the schema cannot call it.
    return sqlite3_create_function_v2 (handle, memberFunctionName, 3, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                       inIdSource, nullptr, nullptr, nullptr);
}
