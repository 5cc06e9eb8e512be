#pragma once

namespace tarvon::Layout
{
/** The size that stands for "no limit" everywhere in the layout engine. */
constexpr int unlimited = 999999;

/** How a section shows: hidden sections keep their space, collapsed ones take none. */
enum class Visibility : int
{
    visible = 0,
    hidden = 1,
    collapsed = 2
};

/** The range of outer sizes a section accepts; each minimum is at most its maximum. */
struct SizeLimits
{
    int minWidth = 0;
    int maxWidth = unlimited;
    int minHeight = 0;
    int maxHeight = unlimited;
};
} // namespace tarvon::Layout
