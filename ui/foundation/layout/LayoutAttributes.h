#pragma once

#include "ui/foundation/layout/LayoutMarkup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvon::Layout
{
class Section;

/** Applies one layout keyword (key = value) to a section or to its basic arranger.

    Attribute objects hold no state; one object per keyword lives in the registry from the
    first markup until program exit. Applying an attribute changes only the fields of its
    keyword and never lays anything out. Problems are printed with reportMarkupProblem; the
    attribute still does what it can with the numbers it has. Message thread only. */
class Attribute
{
public:
    virtual ~Attribute () = default;
    virtual void apply (Section& section, const Token& key,
                        const std::vector<Token>& values) const = 0;
};

class MarginAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class PaddingAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

/** size, minSize, maxSize. */
class SizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

/** relativeSize, minRelativeSize, maxRelativeSize. */
class RelativeSizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

/** width, minWidth, maxWidth, height, minHeight, maxHeight. */
class DimensionAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

/** relativeWidth, minRelativeWidth, maxRelativeWidth and the three height forms. */
class RelativeDimensionAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class JustificationAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class ArrangeAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class ChildSpacerSizeAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class ChildSpacerPlacementAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

class VisibilityAttribute : public Attribute
{
public:
    void apply (Section&, const Token&, const std::vector<Token>&) const override;
};

/** The 25 keywords with one owning attribute object each, built on first use. */
const std::map<std::string, std::unique_ptr<Attribute>>& attributeRegistry ();

// Value conversion. Messages for a whole vector carry the given line (the key's); messages
// about one token carry that token's line.
// Instantiated for int (messages say "i") and float ("f").
template <typename Number> Number parseValue (const Token& token);
template <typename Number>
std::vector<Number> parseValueVector (const std::vector<Token>& values, int line);
juce::BorderSize<int> parseBorder (const std::vector<Token>& values, const Token& key);
} // namespace tarvon::Layout
