/*
 * Items build their URL by walking up the parent pointers and find an item by URL by walking down
 * through getChildren(). getUrl() keeps its first result and the search compares those URLs, so an
 * item's parents must be set before the first call. The search and refreshItemTree() both load
 * children on the way.
 */
#include "library/items/SonivoLibraryItem.h"

#include "library/items/ChildLoad.h"
#include "library/items/SonivoSoundbank.h"
#include "library/items/FilterQuery.h"

SonivoLibraryItem::SonivoLibraryItem() = default;

SonivoLibraryItem::~SonivoLibraryItem() = default;

SonivoSoundbank* SonivoLibraryItem::getSoundbank() const noexcept
{
    return soundbank.get();
}

juce::String SonivoLibraryItem::getUrl()
{
    if (url.isNotEmpty())
        return url;

    juce::String path;
    for (auto* item = parent; item != nullptr; item = item->getParent())
        path = item->getDescription() + "/" + path;

    // For "Kick" in "Drums" under the root, path is now "/Drums/", so composed starts as
    // "sonivo:/Drums/Kick" and ends as "sonivo:Drums/Kick".
    const auto scheme = getUrlScheme();
    auto composed = scheme + path + getDescription();

    // An item under the root gets a leading "/" from the root's empty description.
    if (composed.startsWith (scheme + "/"))
        composed = composed.replace (scheme + "/", scheme);

    url = composed;
    return url;
}

SonivoLibraryItem::Ptr SonivoLibraryItem::findChildByUrl (const juce::String& urlToFind)
{
    const auto ownUrl = getUrl();
    if (ownUrl == urlToFind)
        return this;

    // A mismatch prunes the whole branch before getChildren() can read it from the database.
    if (! urlToFind.startsWith (ownUrl))
        return nullptr;

    const auto children = getChildren(); // a copy: a child's search may not change the list we walk
    for (auto* child : children)
        if (auto found = child->findChildByUrl (urlToFind))
            return found;

    return nullptr;
}

std::unique_ptr<ChildLoad> SonivoLibraryItem::createChildLoad()
{
    return nullptr;
}

const FilterQuery& SonivoLibraryItem::getSampleQuery() const
{
    static const FilterQuery emptyQuery;
    return emptyQuery;
}

void refreshItemTree (SonivoLibraryItem* item)
{
    if (item == nullptr)
        return;

    // The counted copy keeps each child alive even if a refresh() changes the list.
    const auto children = item->getChildren();
    for (auto* child : children)
        refreshItemTree (child);

    item->refresh();
}
