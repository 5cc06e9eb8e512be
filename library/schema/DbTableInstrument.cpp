/*
 * Fills the instrument table from the built-in text. The text is cut into lines once, each line
 * into trimmed fields, and the abbreviation field into pieces that each become a row. Counters
 * kept across the lines number families and names, so the line order decides the stored sort
 * numbers.
 */
#include "library/schema/DbTableInstrument.h"

#include "library/schema/DefaultInstrumentText.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
const juce::StringArray& defaultInstrumentLines()
{
    static const juce::StringArray lines = juce::StringArray::fromTokens (defaultInstrumentText, "\n", "");
    return lines;
}

/** Splits at every one of the separator characters, keeping empty pieces; no quoting. */
juce::StringArray splitAt (const juce::String& text, const char* separators)
{
    return juce::StringArray::fromTokens (text, separators, "");
}
} // namespace

DbTableInstrument::DbTableInstrument() : SQLiteTable ("Instrument")
{
}

void DbTableInstrument::insertDefaultContent (SQLiteTransaction& transaction)
{
    SQLiteStatement insert (transaction, "INSERT INTO Instrument VALUES (NULL, ?, ?, ?, ?, ?, ?, ?)");

    juce::StringArray families;
    int nameCounter = 0;
    juce::String previousName;

    for (const auto& rawLine : defaultInstrumentLines())
    {
        const auto line = rawLine.trim();
        if (line.isEmpty())
            continue;

        const auto fields = splitAt (line, ";");
        const auto field = [&fields] (int index) { return fields[index].trim(); }; // missing fields read as empty
        const auto family = field (0);
        const auto wideGroup = field (1);
        const auto name = field (2);
        const auto shortName = field (3);
        const auto abbreviations = field (4);

        // indexOf() gives -1 for a new family, so 0 here means not seen yet; after add() the size
        // is its 1-based number. Basics gets 1 and Bass 2.
        auto familySortNo = families.indexOf (family) + 1;
        if (familySortNo == 0)
        {
            families.add (family);
            familySortNo = families.size();
            nameCounter = 0;
        }

        // The previous name carries over into the next family on purpose: the sort numbers
        // stored in existing files were counted that way.
        if (name != previousName)
        {
            previousName = name;
            ++nameCounter;
        }

        // The third Bass line, Electric Bass with "bse, bsl, bgt", yields three rows with name
        // number 3 and family number 2. The last line, Other, has no abbreviations and yields
        // none.
        for (const auto& piece : splitAt (abbreviations, ",."))
        {
            const auto abbreviation = piece.trim();
            if (abbreviation.isEmpty())
                continue;

            // One prepared statement serves all rows, so it is reset before new values are bound.
            insert.reset();
            insert.bindText (1, abbreviation);
            insert.bindText (2, name);
            insert.bindInt (3, nameCounter);
            insert.bindText (4, family);
            insert.bindInt (5, familySortNo);
            insert.bindText (6, wideGroup);
            insert.bindText (7, shortName);
            insert.insert();
        }
    }
}
