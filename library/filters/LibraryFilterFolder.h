#pragma once

#include "library/filters/LibraryFilter.h"

/** The folder level ("Library Content"): the soundbank folders under a parent folder (the top
    folders at the head of the tree) that hold a sample matching the conditions in force at
    any depth, each as an AncestorFilteringItem that knows whether it holds matching samples
    directly.

    Two queries per level: the folders (through SampleAncestor, which links every sample to
    each folder above it), then the direct sample counts of all of them in one grouped query.
    The conditions in force may only name columns of Sample s, since the count query joins
    nothing; the library puts this level only behind such filters.

    Lifecycle and threads: as LibraryFilter.
*/
class LibraryFilterFolder : public LibraryFilter
{
public:
    juce::String getName() const override { return "Library Content"; }
    void collectFacets (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query) override;

    /** The folder level; below is not used (the level's items expand into this filter again). */
    void collectLevel (SonivoLibraryItem::Array& items, SonivoLibraryItem* parent, FilterQuery& query,
                       const Chain& below) override;
};
