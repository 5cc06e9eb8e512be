#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/items/SoundbankSample.h"
#include "tests/library/FilterFixture.h"

#include <map>
#include <set>

using sonivo::test::FilterFixture;

namespace
{
/** The filter fixture with one sample of "fxl" (two alike instrument rows: SFX / Electronic
    FX), one of "mid" (two rows of different families) and the plain "04pno090Dm.wav". */
class SharedAbbreviation : public FilterFixture
{
protected:
    SharedAbbreviation()
    {
        db.exec ("UPDATE Sample SET instrAbbr='fxl' WHERE name='01drm090_Groove_1.wav';"
                 "UPDATE Sample SET instrAbbr='mid' WHERE name='01bse120_C_1.wav';");
    }

    /** Walks every level below the items; at each sample list checks that no sample is listed
        twice and that the level's count equals the listed samples, and counts how often each
        sample name is listed in all. */
    void walk (const SonivoLibraryItem::Array& items, std::map<juce::String, int>& listed, int& lists)
    {
        for (auto* item : items)
        {
            auto* level = dynamic_cast<FilteringLibraryItem*> (item);
            if (level == nullptr)
                continue;
            if (! level->containsSamples())
            {
                walk (level->getChildren(), listed, lists);
                continue;
            }

            SCOPED_TRACE (level->getUrl());
            ++lists;
            std::set<juce::int64> ids;
            for (auto* sample : level->getChildren())
            {
                EXPECT_TRUE (ids.insert (dynamic_cast<SoundbankSample&> (*sample).getId()).second)
                    << sample->getName() << " listed twice";
                ++listed[sample->getName()];
            }
            EXPECT_EQ (level->getLevelRows(), (juce::int64) level->getChildren().size());
        }
    }

    LibraryFilterKey key;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
    LibraryFilterSoundbank soundbank;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterSearch search;
};
} // namespace

TEST_F (SharedAbbreviation, ASampleWhoseAbbreviationHasTwoInstrumentRowsIsListedAndCountedOncePerColumn)
{
    struct Chain
    {
        const char* name;
        juce::Array<LibraryFilter*> filters;
        bool byInstrument; // the "mid" sample is under both its families
    };
    const Chain chains[] = {
        { "Key", { &key }, false },
        { "Soundbank", { &soundbank }, false },
        { "Parent folders", { &parentFolder }, false },
        { "Instrument", { &family, &instrument }, true },
        { "Family, Key", { &family, &key }, true },
        { "Instrument, Parent folders", { &family, &instrument, &parentFolder }, true },
    };

    // How often each of the three samples is found by the text ("" for no search); "mid"
    // counts once per family in the chains by instrument.
    struct Search
    {
        const char* text;
        int fxl, mid, plain;
    };
    const Search searches[] = {
        { "", 1, 1, 1 },
        { "wav", 1, 1, 1 },            // their own names
        { "Electronic", 1, 0, 0 },     // both "fxl" rows
        { "Ethnic", 0, 1, 0 },         // both "mid" rows
        { "String Instr", 0, 1, 0 },   // one "mid" row: the sample matches all the same
        { "tronic fx", 1, 0, 0 },      // the name of both "fxl" rows, served by the index
    };

    enum class Form
    {
        plain,
        indexed,
        copied
    };

    for (const auto& chain : chains)
    {
        for (const auto& searched : searches)
        {
            for (const auto form : { Form::plain, Form::indexed, Form::copied })
            {
                if (juce::String (searched.text).isEmpty() && form != Form::plain)
                    continue;
                SCOPED_TRACE (juce::String (chain.name) + " / \"" + searched.text + "\" / form "
                              + juce::String ((int) form));

                auto filters = chain.filters;
                if (juce::String (searched.text).isNotEmpty())
                {
                    search.text = searched.text;
                    search.useIndex = form == Form::indexed;
                    search.useTextCopy = form == Form::copied;
                    filters.insert (0, &search);
                }

                SonivoLibraryItem::Array top;
                FilterQuery query;
                LibraryFilter::linkChain (filters)->collectFacets (top, nullptr, query);
                std::map<juce::String, int> listed;
                int lists = 0;
                walk (top, listed, lists);

                const int perFamily = chain.byInstrument ? 2 : 1;
                EXPECT_EQ (listed["01drm090_Groove_1.wav"], searched.fxl);
                EXPECT_EQ (listed["01bse120_C_1.wav"], searched.mid * perFamily);
                EXPECT_EQ (listed["04pno090Dm.wav"], searched.plain);
                EXPECT_GT (lists, 0);
            }
        }
    }
}
