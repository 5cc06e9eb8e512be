/*
 * Answers a search text with the ids of the matching samples from a copy of the library's text
 * held in memory. build() reads the folders, instruments, samples and tags into a TextCopy, whose
 * find() scans them and remembers recent results. SampleSearchText::find() reads the file's token
 * and revision first and reuses the shared copy while path, token and revision all agree;
 * otherwise it builds a new one. Building is serialised by buildLock, while copyLock covers just
 * the reading or swapping of the shared pointer.
 */
#include "library/filters/SampleSearchText.h"

#include "library/sqlite/SQLiteIdSource.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
using Ids = std::vector<juce::int64>;

// Changes A to Z alone, the same case rule as SQLite's built-in LIKE. The bytes of multi-byte
// UTF-8 characters stay as they are and the length does not change, so offsets into the text
// remain valid after folding.
void foldAscii (std::string& text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
}

/** A prepared statement that finalizes itself. */
struct Query
{
    Query (sqlite3* handle, const char* sql)
    {
        // After a failed prepare the statement is null: step() then returns false, and finalizing
        // null does nothing. Callers test statement to tell a failure from an empty result.
        if (sqlite3_prepare_v2 (handle, sql, -1, &statement, nullptr) != SQLITE_OK)
            statement = nullptr;
    }
    ~Query() { sqlite3_finalize (statement); }
    Query (const Query&) = delete;
    Query& operator= (const Query&) = delete;

    // False means either the end of the rows or an error. The column getters need a step that
    // returned true.
    bool step() { return statement != nullptr && sqlite3_step (statement) == SQLITE_ROW; }
    bool isNull (int column) const { return sqlite3_column_type (statement, column) == SQLITE_NULL; }
    juce::int64 getInt64 (int column) const { return sqlite3_column_int64 (statement, column); }
    /** The column's text, valid until the next step. */
    std::string_view getView (int column) const
    {
        // The text is fetched before its byte count, so that the count refers to the UTF-8 form.
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
        return text != nullptr ? std::string_view (text, (size_t) sqlite3_column_bytes (statement, column)) : std::string_view();
    }
    std::string getText (int column) const
    {
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, column));
        return text != nullptr ? std::string (text, (size_t) sqlite3_column_bytes (statement, column)) : std::string();
    }

    sqlite3_stmt* statement = nullptr;
};

/** Whether a field (folded, NUL-terminated) matches LIKE '%text%'. */
struct FieldMatcher
{
    explicit FieldMatcher (const juce::String& text)
    {
        const std::string raw (text.toRawUTF8());
        literal = raw.find_first_of ("%_") == std::string::npos;
        pattern = "%" + raw + "%";

        // The longest run between wildcards: every matching field contains it, folded.
        size_t start = 0;
        // For "ba%kick_1" the runs are "ba", "kick" and "1", so needle becomes "kick". An empty
        // text or one made of wildcards alone leaves needle empty.
        while (start <= raw.size())
        {
            const auto end = std::min (raw.find_first_of ("%_", start), raw.size());
            if (end - start > needle.size())
                needle = raw.substr (start, end - start);
            start = end + 1;
        }
        foldAscii (needle);
    }

    bool matches (const char* field, size_t length) const
    {
        // A cheap rejection before the slower pattern match. For a literal text the needle is the
        // whole text, so finding it already decides the result.
        if (! needle.empty() && memmem (field, length, needle.data(), needle.size()) == nullptr)
            return false;
        return literal || sqlite3_strlike (pattern.c_str(), field, 0) == 0;
    }

    bool matches (const std::string& field) const { return matches (field.c_str(), field.size()); }

    bool literal = true;
    std::string pattern; ///< the LIKE pattern, as the condition binds it
    std::string needle;  ///< the longest literal run, folded
};

/** The searchable text of one file at one revision. */
struct TextCopy
{
    juce::String path;
    juce::int64 token = 0;
    juce::int64 revision = 0;

    // Samples in id order. The names and tags of sample k are the NUL-terminated fields in
    // text[starts[k], starts[k + 1]).
    Ids ids;
    // Holds one entry more than ids. A sample "Kick" tagged "dry" followed by a sample "Hat" gives
    // the text kick, dry, hat with a NUL after each, and the starts 0, 9 and 13.
    std::vector<size_t> starts;
    std::string text;
    std::vector<int> folderOf;     ///< index into folders, or -1 without a folder row
    std::vector<int> instrumentOf; ///< index into instruments, or -1 without an instrument row

    std::vector<std::string> folders; ///< folded names; NULL names as nullFolder
    std::vector<char> folderNameIsNull;
    /** The name and family of every instrument row sharing one abbreviation. */
    std::vector<std::vector<std::pair<std::unique_ptr<std::string>, std::unique_ptr<std::string>>>> instruments;

    mutable std::mutex memoLock;
    /** The matches of the last few texts: the many queries of one search's levels and lists
        scan once. */
    mutable std::deque<std::pair<juce::String, std::shared_ptr<const Ids>>> memo;

    bool isFor (const juce::String& p, juce::int64 t, juce::int64 r) const
    {
        return token == t && revision == r && path == p;
    }

    std::shared_ptr<const Ids> find (const juce::String& searchText) const;
};

// Keeps NULL apart from an empty text: NULL matches no pattern, while an empty text matches "%".
std::unique_ptr<std::string> foldedOrNull (const Query& query, int column)
{
    if (query.isNull (column))
        return {};
    auto text = std::make_unique<std::string> (query.getText (column));
    foldAscii (*text);
    return text;
}

std::atomic<int> numBuilds { 0 };

// Fills a fresh copy without path, token or revision, which the caller sets before sharing it.
// Returns null when the sample or tag query can't be prepared or the last step failed.
std::shared_ptr<TextCopy> build (sqlite3* handle, juce::String& error)
{
    ++numBuilds;
    auto copy = std::make_shared<TextCopy>();

    std::unordered_map<juce::int64, int> folderIndex;
    {
        Query folders (handle, "SELECT id, name FROM SoundbankFolder");
        while (folders.step())
        {
            folderIndex.emplace (folders.getInt64 (0), (int) copy->folders.size());
            auto name = foldedOrNull (folders, 1);
            // A NULL name is stored as an empty string, so this flag is what keeps it from
            // matching "%".
            copy->folderNameIsNull.push_back (name == nullptr ? 1 : 0);
            copy->folders.push_back (name != nullptr ? *name : std::string());
        }
        if (folders.statement == nullptr)
            error = sqlite3_errmsg (handle);
    }

    // Keyed by views of the abbreviations kept in abbreviations, so a sample's abbreviation is
    // looked up without copying it.
    std::deque<std::string> abbreviations;
    // The views stay valid because appending to a deque does not move the strings it already
    // holds; a growing vector could move them.
    std::unordered_map<std::string_view, int> instrumentIndex;
    {
        Query instruments (handle, "SELECT abbr, name, family FROM Instrument WHERE abbr IS NOT NULL");
        while (instruments.step())
        {
            auto at = instrumentIndex.find (instruments.getView (0));
            if (at == instrumentIndex.end())
            {
                // The row's own bytes expire at the next step, so the key has to view the kept
                // string.
                abbreviations.push_back (instruments.getText (0));
                at = instrumentIndex.emplace (abbreviations.back(), (int) copy->instruments.size()).first;
                copy->instruments.emplace_back();
            }
            copy->instruments[(size_t) at->second].emplace_back (foldedOrNull (instruments, 1),
                                                                 foldedOrNull (instruments, 2));
        }
        if (instruments.statement == nullptr)
            error = sqlite3_errmsg (handle);
    }

    Query samples (handle, "SELECT id, name, parentId, instrAbbr FROM Sample ORDER BY id");
    Query tags (handle, "SELECT sampleId, tag FROM SampleTag WHERE tag IS NOT NULL ORDER BY sampleId");
    if (samples.statement == nullptr || tags.statement == nullptr)
    {
        error = sqlite3_errmsg (handle);
        return {};
    }
    copy->text.reserve (4 * 1024 * 1024);

    // Samples and tags both come sorted by sample id, so one pass over each merges them. With
    // samples 3 and 7 and tags for 3, 5 and 7, the tag of 5 is skipped when sample 7 is reached.
    bool moreTags = tags.step();
    while (samples.step())
    {
        const auto id = samples.getInt64 (0);
        copy->ids.push_back (id);
        copy->starts.push_back (copy->text.size());
        if (! samples.isNull (1))
        {
            copy->text += samples.getView (1);
            copy->text += '\0';
        }
        // Tags of ids without a sample are passed over.
        while (moreTags && tags.getInt64 (0) < id)
            moreTags = tags.step();
        while (moreTags && tags.getInt64 (0) == id)
        {
            copy->text += tags.getView (1);
            copy->text += '\0';
            moreTags = tags.step();
        }

        const auto folder = samples.isNull (2) ? folderIndex.end() : folderIndex.find (samples.getInt64 (2));
        copy->folderOf.push_back (folder != folderIndex.end() ? folder->second : -1);
        const auto instrument = samples.isNull (3) ? instrumentIndex.end() : instrumentIndex.find (samples.getView (3));
        copy->instrumentOf.push_back (instrument != instrumentIndex.end() ? instrument->second : -1);
    }
    // The closing entry gives the last sample an end, which find() reads as starts[sample + 1].
    copy->starts.push_back (copy->text.size());
    foldAscii (copy->text);

    // step() returns false at the end and on an error alike, so the handle's last result code
    // decides whether the copy is dropped.
    if (const auto rc = sqlite3_errcode (handle); rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    {
        error = sqlite3_errmsg (handle);
        return {};
    }
    return copy;
}

// Looks in the memo, then marks the samples whose own name or tags match, then the matching
// folders and instruments, and finally combines the marks into a list of ids in ascending order.
std::shared_ptr<const Ids> TextCopy::find (const juce::String& searchText) const
{
    {
        const std::lock_guard<std::mutex> lock (memoLock);
        for (const auto& [text, matches] : memo)
            if (text == searchText)
                return matches;
    }

    const FieldMatcher matcher (searchText);
    const auto numSamples = ids.size();
    std::vector<char> hit (numSamples, 0);

    if (matcher.literal && ! matcher.needle.empty())
    {
        // One substring search over all names and tags; a hit never spans two fields, as the
        // text holds no NUL. After a hit the scan goes on at the next sample.
        const auto* begin = text.data();
        const auto* end = begin + text.size();
        size_t sample = 0;
        for (const char* at = begin; at < end;)
        {
            const auto* found = static_cast<const char*> (
                memmem (at, (size_t) (end - at), matcher.needle.data(), matcher.needle.size()));
            if (found == nullptr)
                break;
            const auto offset = (size_t) (found - begin);
            // Moves on to the sample that owns the hit: with starts 0, 9 and 13, offset 10 lies
            // past 9 and so belongs to sample 1. The closing entry equals the text size, which a
            // hit is always below, so the loop stays in range. Samples without a name or tags have
            // an empty range and are passed over.
            while (starts[sample + 1] <= offset)
                ++sample;
            hit[sample] = 1;
            at = begin + starts[sample + 1];
        }
    }
    else
    {
        // Patterns with wildcards go field by field, because a match must lie within one name or
        // tag.
        for (size_t sample = 0; sample < numSamples; ++sample)
        {
            for (auto field = starts[sample]; field < starts[sample + 1];)
            {
                const auto length = std::strlen (text.data() + field);
                if (matcher.matches (text.data() + field, length))
                {
                    hit[sample] = 1;
                    break;
                }
                field += length + 1;
            }
        }
    }

    // Folders and instruments are matched once here, and the samples below just look up the result
    // through their index.
    std::vector<char> folderHit (folders.size());
    for (size_t f = 0; f < folders.size(); ++f)
        folderHit[f] = folderNameIsNull[f] == 0 && matcher.matches (folders[f]);
    std::vector<char> instrumentHit (instruments.size());
    // One matching name or family among the rows sharing an abbreviation is enough.
    for (size_t i = 0; i < instruments.size(); ++i)
        for (const auto& [name, family] : instruments[i])
            instrumentHit[i] |= (name != nullptr && matcher.matches (*name)) || (family != nullptr && matcher.matches (*family));

    auto all = std::make_shared<Ids>();
    for (size_t sample = 0; sample < numSamples; ++sample)
    {
        const auto folder = folderOf[sample];
        const auto instrument = instrumentOf[sample];
        // The condition joins the folder and instrument rows: a sample without either is never shown.
        if (folder >= 0 && instrument >= 0
            && (hit[sample] || folderHit[(size_t) folder] || instrumentHit[(size_t) instrument]))
            all->push_back (ids[sample]);
    }

    // The scan ran without the lock, so two threads may add the same text twice; both entries hold
    // equal matches and the lookup takes the first. The oldest entry is dropped beyond 16, and
    // callers still holding its ids keep them through the shared pointer.
    const std::lock_guard<std::mutex> lock (memoLock);
    constexpr size_t textsKept = 16;
    memo.emplace_front (searchText, all);
    if (memo.size() > textsKept)
        memo.pop_back();
    return all;
}

std::mutex copyLock;  // guards current
std::mutex buildLock; // one build at a time; the others wait for it and use it if it fits
std::shared_ptr<const TextCopy> current;

// The returned pointer keeps the copy alive even if another thread replaces current meanwhile.
std::shared_ptr<const TextCopy> currentIf (const juce::String& path, juce::int64 token, juce::int64 revision)
{
    const std::lock_guard<std::mutex> lock (copyLock);
    return current != nullptr && current->isFor (path, token, revision) ? current : nullptr;
}
} // namespace

void SampleSearchText::registerSource()
{
    static std::once_flag registered;
    std::call_once (registered,
                    []
                    {
                        SQLiteIdSource::setProvider (sourceName,
                                                     [] (sqlite3* handle, const juce::String& text, juce::String& error)
                                                     { return find (handle, text, error).ids; });
                    });
}

// Returns the matching ids with the total number of samples in the copy. The file must have a row
// in SampleSearchRevision; without one, error is set and the result is empty.
SampleSearchText::Found SampleSearchText::find (sqlite3* handle, const juce::String& text, juce::String& error)
{
    const auto found = [&text] (const TextCopy& copy) { return Found { copy.find (text), copy.ids.size() }; };

    juce::int64 token = 0, revision = 0;
    {
        Query state (handle, "SELECT token, revision FROM SampleSearchRevision");
        if (! state.step())
        {
            error = "The library file has no search revision: " + juce::String::fromUTF8 (sqlite3_errmsg (handle));
            return {};
        }
        token = state.getInt64 (0);
        revision = state.getInt64 (1);
    }
    const auto* file = sqlite3_db_filename (handle, "main");
    const auto path = juce::String::fromUTF8 (file != nullptr ? file : "");

    if (sqlite3_txn_state (handle, "main") == SQLITE_TXN_WRITE)
    {
        // Uncommitted changes: the revision they carry may be rolled back and reached again by
        // other changes, so this copy is not kept.
        const auto copy = build (handle, error);
        return copy != nullptr ? found (*copy) : Found();
    }

    if (auto copy = currentIf (path, token, revision))
        return found (*copy);

    const std::lock_guard<std::mutex> building (buildLock);
    // Checked again because another thread may have built the fitting copy while this one waited
    // for the lock.
    if (auto copy = currentIf (path, token, revision))
        return found (*copy);

    auto copy = build (handle, error);
    if (copy == nullptr)
        return {};
    // The key is set before the copy is published, since other threads compare it as soon as
    // current points here.
    copy->path = path;
    copy->token = token;
    copy->revision = revision;
    {
        const std::lock_guard<std::mutex> lock (copyLock);
        current = copy;
    }
    return found (*copy);
}

// Counts the builds started, including failed ones and those made inside a write transaction and
// not kept.
int SampleSearchText::getNumBuilds()
{
    return numBuilds.load();
}
