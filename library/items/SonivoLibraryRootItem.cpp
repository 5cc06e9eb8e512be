#include "library/items/SonivoLibraryRootItem.h"

#include "library/items/ChildLoad.h"

SonivoLibraryRootItem::SonivoLibraryRootItem (Array* libraryChildren) : children (libraryChildren)
{
    jassert (children != nullptr);
    url = "sonivo:";
}

SonivoLibraryItem::Ptr SonivoLibraryRootItem::findChildByUrl (const juce::String& urlToFind)
{
    // The root itself is never cached: a reference to itself in its own cache would keep it
    // alive for ever.
    if (urlToFind == url)
        return this;

    if (urlCache.contains (urlToFind))
        return urlCache[urlToFind];

    auto found = SonivoLibraryItem::findChildByUrl (urlToFind);
    urlCache.set (urlToFind, found);
    return found;
}

void SonivoLibraryRootItem::clearUrlCache()
{
    urlCache.clear();
}

SonivoLibraryItem::Array& SonivoLibraryRootItem::getChildren()
{
    if (pendingContent != nullptr)
        ChildLoad::loadNow (*this);
    return *children;
}

std::unique_ptr<ChildLoad> SonivoLibraryRootItem::createChildLoad()
{
    return pendingContent != nullptr ? pendingContent() : nullptr;
}
