/*
 * Turns keywords and value tokens of the layout markup into settings of a section or its
 * BasicArranger. attributeRegistry maps each keyword to an attribute object, whose apply converts
 * the tokens through the parse functions or a word table and writes the result. Where one class
 * serves several keywords, the keyword's text tells it which limit or axis is meant. Bad input is
 * reported and then skipped or replaced by a fallback, so apply returns no failure. Size keywords
 * reset parts of each other's settings, so the order in which they are applied to a section
 * matters.
 */
#include "ui/foundation/layout/LayoutAttributes.h"

#include "ui/foundation/layout/BasicArranger.h"
#include "ui/foundation/layout/Section.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace tarvon::Layout
{
namespace
{
// The general form has no body, so using a number type without a specialisation fails at link
// time.
template <typename Number> const char* typeName ();
template <> const char* typeName<int> ()
{
    return "i";
}
template <> const char* typeName<float> ()
{
    return "f";
}

std::string quotedKey (const Token& key)
{
    return "'" + key.text + "'";
}

void reportCount (const Token& key)
{
    reportMarkupProblem ("invalid element count for " + quotedKey (key), key.line, true);
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith (const std::string& text, const char* prefix)
{
    return text.rfind (prefix, 0) == 0;
}

/** Which limit a keyword writes, from its prefix. */
enum class Limit
{
    fixed,
    minimum,
    maximum
};

// Covers absolute and relative keywords alike: minRelativeWidth gives minimum, while width and
// relativeSize have neither prefix and give fixed. A new size keyword has to follow the same
// prefixes.
Limit limitOf (const std::string& keyword)
{
    if (startsWith (keyword, "min"))
        return Limit::minimum;
    if (startsWith (keyword, "max"))
        return Limit::maximum;
    return Limit::fixed;
}

// Leaves the relative limits alone; the attributes that call this clear the ones that the new
// absolute value replaces.
void setAbsoluteWidth (Section& section, Limit limit, int value)
{
    switch (limit)
    {
    case Limit::fixed:
        section.setFixedWidth (value);
        break;
    case Limit::minimum:
        section.setMinimumWidth (value);
        break;
    case Limit::maximum:
        section.setMaximumWidth (value);
        break;
    }
}

void setAbsoluteHeight (Section& section, Limit limit, int value)
{
    switch (limit)
    {
    case Limit::fixed:
        section.setFixedHeight (value);
        break;
    case Limit::minimum:
        section.setMinimumHeight (value);
        break;
    case Limit::maximum:
        section.setMaximumHeight (value);
        break;
    }
}

// Fractions above 1 are cut to 1, so 1.5 means the full extent. A negative value passes through
// and has the effect of no relative limit, because the arranger tests for at least 0. The fixed
// form writes both ends, which ties the section to one share of the area.
void setRelativeWidth (Section& section, Limit limit, float value)
{
    value = std::min (value, 1.0f);
    if (limit != Limit::maximum)
        section.minRelativeWidth = value;
    if (limit != Limit::minimum)
        section.maxRelativeWidth = value;
}

void setRelativeHeight (Section& section, Limit limit, float value)
{
    value = std::min (value, 1.0f);
    if (limit != Limit::maximum)
        section.minRelativeHeight = value;
    if (limit != Limit::minimum)
        section.maxRelativeHeight = value;
}

/** Width keywords let both axes follow the children; height and size keywords let neither. */
void setChildrenFlags (Section& section, bool fromChildren)
{
    section.widthFromChildren = fromChildren;
    section.heightFromChildren = fromChildren;
}

/** Two numbers give width and height, one gives both, any other count gives 0 and 0. */
template <typename Number>
std::pair<Number, Number> widthAndHeight (const std::vector<Token>& values, const Token& key)
{
    const auto numbers = parseValueVector<Number> (values, key.line);
    if (numbers.size () == 2)
        return {numbers[0], numbers[1]};
    if (numbers.size () == 1)
        return {numbers[0], numbers[0]};
    // The pair of zeros is still applied by the callers, so a wrong count changes the section's
    // size settings instead of leaving them as they were.
    reportCount (key);
    return {Number (0), Number (0)};
}

// The cast also gives null when the section has no arranger at all, so both cases end in the same
// message and the caller leaves without changing anything.
BasicArranger* basicArrangerOf (Section& section, const Token& key)
{
    if (auto* basic = dynamic_cast<BasicArranger*> (section.arranger.get ()))
        return basic;
    reportMarkupProblem (
        "setting " + quotedKey (key) +
            " is only supported if the Section has an arranger of type BasicArranger",
        key.line, false);
    return nullptr;
}
} // namespace

//==============================================================================
template <typename Number> Number parseValue (const Token& token)
{
    // Reads as much of the text as forms a number. Text without a leading number, or a number
    // outside the type's range, is reported and gives 0.
    const auto& text = token.text;
    const std::string fromConstant =
        token.constantName.empty () ? "" : " (constant '" + token.constantName + "')";

    // The classic locale keeps the point as decimal separator, whatever locale the host process
    // has set.
    std::istringstream in (text);
    in.imbue (std::locale::classic ());
    Number value{};
    in >> value;
    if (in.fail ())
    {
        reportMarkupProblem ("value '" + text + "'" + fromConstant + " could not be parsed as " +
                                 typeName<Number> (),
                             token.line, true);
        return Number (0);
    }

    // Writing the number back and comparing the text reveals input that was read only in part: 3.5
    // read as int gives 3, and 12px gives 12. The comparison is of spelling, so 0.50 is reported
    // too, since it prints as 0.5. The parsed value is returned in each case.
    std::ostringstream out;
    out.imbue (std::locale::classic ());
    out << value;
    if (out.str () != text)
        reportMarkupProblem ("value '" + text + "'" + fromConstant +
                                 " may be parsed incorrectly to (" + typeName<Number> () + ")" +
                                 out.str (),
                             token.line, false);
    return value;
}

// Accepts one bare value or a list in square brackets: 8 gives one number, [4 8] gives two. An
// empty result stands for no tokens, missing brackets or empty brackets, so callers must check the
// size before they read an element.
template <typename Number>
std::vector<Number> parseValueVector (const std::vector<Token>& values, int line)
{
    std::vector<Number> numbers;
    if (values.empty ())
    {
        reportMarkupProblem ("no value tokens for vector", 0, true);
        return numbers;
    }

    if (values.size () == 1)
    {
        // A lone token of another kind is reported but still goes to parseValue, so this branch
        // returns exactly one number.
        if (values.front ().kind != TokenKind::Word)
            reportMarkupProblem ("expected scalar", line, true);
        numbers.push_back (parseValue<Number> (values.front ()));
        return numbers;
    }

    if (values.front ().kind != TokenKind::OpenBracket ||
        values.back ().kind != TokenKind::CloseBracket)
    {
        reportMarkupProblem ("expected square brackets", line, true);
        return numbers;
    }

    // Skips the two brackets. A token that cannot be parsed still adds a 0, so the count matches
    // the number of tokens between the brackets.
    for (size_t i = 1; i + 1 < values.size (); ++i)
        numbers.push_back (parseValue<Number> (values[i]));
    return numbers;
}

// The bodies are in this source file while the header only declares the templates, so other files
// can link only against the types instantiated here.
template int parseValue<int> (const Token&);
template float parseValue<float> (const Token&);
template std::vector<int> parseValueVector<int> (const std::vector<Token>&, int);
template std::vector<float> parseValueVector<float> (const std::vector<Token>&, int);

// Four numbers go in JUCE's order of top, left, bottom, right. Two numbers [10 4] give 10 at the
// left and right and 4 at the top and bottom. Any other count except one, three included, is
// reported and gives a zero border.
juce::BorderSize<int> parseBorder (const std::vector<Token>& values, const Token& key)
{
    const auto v = parseValueVector<int> (values, key.line);
    switch (v.size ())
    {
    case 4:
        return {v[0], v[1], v[2], v[3]};
    case 2:
        return {v[1], v[0], v[1], v[0]}; // horizontal first, then vertical
    case 1:
        return juce::BorderSize<int> (v[0]);
    default:
        reportCount (key);
        return juce::BorderSize<int> (0);
    }
}

//==============================================================================
void MarginAttribute::apply (Section& section, const Token& key,
                             const std::vector<Token>& values) const
{
    // The old margin is replaced even when parsing fails, then by zeros.
    section.margin = parseBorder (values, key);
}

void PaddingAttribute::apply (Section& section, const Token& key,
                              const std::vector<Token>& values) const
{
    section.padding = parseBorder (values, key);
}

// Sets both axes. A single number counts for width and height, so size = 40 gives 40 × 40.
void SizeAttribute::apply (Section& section, const Token& key,
                           const std::vector<Token>& values) const
{
    const auto [width, height] = widthAndHeight<int> (values, key);
    const auto limit = limitOf (key.text);
    setAbsoluteWidth (section, limit, width);
    setAbsoluteHeight (section, limit, height);

    // A negative value switches a relative limit off; otherwise the arranger would overwrite the
    // new absolute limit at the next arrangement. Only the ends that were written are cleared:
    // maxSize after relativeSize drops the relative maximum and keeps the relative minimum.
    if (limit != Limit::maximum)
        section.minRelativeWidth = section.minRelativeHeight = -1.0f;
    if (limit != Limit::minimum)
        section.maxRelativeWidth = section.maxRelativeHeight = -1.0f;
    setChildrenFlags (section, false);
}

// Unlike the absolute form, this does not clear the other kind: absolute limits set earlier stay,
// and the arranger goes back to the base ones after each arrangement.
void RelativeSizeAttribute::apply (Section& section, const Token& key,
                                   const std::vector<Token>& values) const
{
    const auto [width, height] = widthAndHeight<float> (values, key);
    const auto limit = limitOf (key.text);
    setRelativeWidth (section, limit, width);
    setRelativeHeight (section, limit, height);
    setChildrenFlags (section, false);
}

// Changes one axis and leaves the limits of the other as they are. With several numbers the count
// is reported but the first is used, so [100 50] for width still sets 100; with none, nothing
// changes.
void DimensionAttribute::apply (Section& section, const Token& key,
                                const std::vector<Token>& values) const
{
    const auto numbers = parseValueVector<int> (values, key.line);
    if (numbers.size () != 1)
        reportCount (key);
    if (numbers.empty ())
        return;

    const auto limit = limitOf (key.text);
    // Leaving out the first letter lets the test match both width and maxWidth.
    const bool isWidth = key.text.find ("idth") != std::string::npos;
    if (isWidth)
    {
        setAbsoluteWidth (section, limit, numbers.front ());
        if (limit != Limit::maximum)
            section.minRelativeWidth = -1.0f;
        if (limit != Limit::minimum)
            section.maxRelativeWidth = -1.0f;
    }
    else
    {
        setAbsoluteHeight (section, limit, numbers.front ());
        if (limit != Limit::maximum)
            section.minRelativeHeight = -1.0f;
        if (limit != Limit::minimum)
            section.maxRelativeHeight = -1.0f;
    }
    setChildrenFlags (section, isWidth);
}

void RelativeDimensionAttribute::apply (Section& section, const Token& key,
                                        const std::vector<Token>& values) const
{
    const auto numbers = parseValueVector<float> (values, key.line);
    if (numbers.size () != 1)
        reportCount (key);
    if (numbers.empty ())
        return;

    const auto limit = limitOf (key.text);
    // The capital is enough here, because in each relative keyword the axis name follows another
    // word.
    const bool isWidth = key.text.find ("Width") != std::string::npos;
    if (isWidth)
        setRelativeWidth (section, limit, numbers.front ());
    else
        setRelativeHeight (section, limit, numbers.front ());
    setChildrenFlags (section, isWidth);
}

// The codes are JUCE's justification flags, and combined words are their sums: centred is 4 + 32 =
// 36, centredTop is 4 + 8 = 12. The arranger tests the single bits.
void JustificationAttribute::apply (Section& section, const Token& key,
                                    const std::vector<Token>& values) const
{
    static const std::map<std::string, int> codes{
        {"left", 1},         {"right", 2},          {"horizontallyCentred", 4},
        {"top", 8},          {"topLeft", 9},        {"topRight", 10},
        {"centredTop", 12},  {"bottom", 16},        {"bottomLeft", 17},
        {"bottomRight", 18}, {"centredBottom", 20}, {"verticallyCentred", 32},
        {"centredLeft", 33}, {"centredRight", 34},  {"centred", 36}};

    if (values.size () != 1)
        reportMarkupProblem ("invalid element count for juce::Justification", key.line, true);
    if (values.empty ())
        return;

    const auto found = codes.find (values.front ().text);
    if (found == codes.end ())
        reportMarkupProblem ("invalid value '" + values.front ().text + "' for juce::Justification",
                             key.line, true);
    // An unknown word gives 0, which the arranger places at the top or left because no centring,
    // bottom or right bit is set.
    section.justification = found != codes.end () ? found->second : 0;
}

// Needs a BasicArranger on the section. An unknown word is reported and leaves the direction
// unchanged; of several words only the first counts.
void ArrangeAttribute::apply (Section& section, const Token& key,
                              const std::vector<Token>& values) const
{
    auto* arranger = basicArrangerOf (section, key);
    if (arranger == nullptr)
        return;

    if (values.size () != 1)
        reportCount (key);
    if (values.empty ())
        return;

    const auto& word = values.front ();
    if (word.text == "horizontal")
        arranger->arrangement = BasicArranger::horizontal;
    else if (word.text == "vertical")
        arranger->arrangement = BasicArranger::vertical;
    else
        reportMarkupProblem ("invalid value '" + word.text + "' for " + quotedKey (key), word.line,
                             true);
}

// One number makes spacers of fixed size, two give a minimum and a maximum. A maximum below the
// minimum is raised to it, so [10 5] becomes 10 to 10.
void ChildSpacerSizeAttribute::apply (Section& section, const Token& key,
                                      const std::vector<Token>& values) const
{
    auto* arranger = basicArrangerOf (section, key);
    if (arranger == nullptr)
        return;

    const auto numbers = parseValueVector<int> (values, key.line);
    // Starts from zeros because the struct's own default maximum is unlimited; after a wrong count
    // the spacers then take no room.
    BasicArranger::SpacerSize size{0, 0};
    if (numbers.size () == 2)
        size = {numbers[0], std::max (numbers[0], numbers[1])};
    else if (numbers.size () == 1)
        size = {numbers[0], numbers[0]};
    else
        reportCount (key);

    arranger->childSpacerSize = size;
    // Writing a spacer size is enough to get spacers between the children.
    if (size.maximum > 0 && arranger->childSpacerPlacement == 0)
        arranger->childSpacerPlacement = BasicArranger::inBetween;
}

// Each code is a set of bits, joined by OR: before with after gives 2 | 4 = 6, the same as
// beforeAndAfter. The result replaces the old placement, including the inBetween that
// childSpacerSize may have set.
void ChildSpacerPlacementAttribute::apply (Section& section, const Token& key,
                                           const std::vector<Token>& values) const
{
    static const std::map<std::string, int> codes{
        {"inBetween", 1}, {"before", 2}, {"after", 4}, {"beforeAndAfter", 6}, {"all", 7}};

    auto* arranger = basicArrangerOf (section, key);
    if (arranger == nullptr)
        return;

    if (values.empty ())
        reportCount (key);

    int placement = 0;
    for (const auto& word : values)
    {
        // An unknown word is reported and adds no bit, while the other words still count.
        const auto found = codes.find (word.text);
        if (found != codes.end ())
            placement |= found->second;
        else
            reportMarkupProblem ("invalid value '" + word.text + "' for " + quotedKey (key),
                                 key.line, true);
    }
    arranger->childSpacerPlacement = placement;
}

// An unknown word is reported and falls back to visible. Without a value the section keeps its
// present visibility.
void VisibilityAttribute::apply (Section& section, const Token& key,
                                 const std::vector<Token>& values) const
{
    if (values.size () != 1)
        reportMarkupProblem ("invalid element count for tarvon::Layout::Visibility", key.line,
                             true);
    if (values.empty ())
        return;

    const auto& word = values.front ().text;
    auto visibility = Visibility::visible;
    if (word == "hidden")
        visibility = Visibility::hidden;
    else if (word == "collapsed")
        visibility = Visibility::collapsed;
    else if (word != "visible")
        reportMarkupProblem ("invalid value '" + word + "' for tarvon::Layout::Visibility",
                             key.line, true);
    section.setVisibility (visibility);
}

//==============================================================================
const std::map<std::string, std::unique_ptr<Attribute>>& attributeRegistry ()
{
    // The lambda runs once, at the first call, and later calls return the same map. It fills the
    // map step by step because an initialiser list cannot hand over unique_ptr values, which can
    // only be moved.
    static const auto registry = []
    {
        std::map<std::string, std::unique_ptr<Attribute>> map;
        // emplace keeps an existing entry, so if a keyword were added twice, the first attribute
        // would stay.
        auto add = [&map] (const char* keyword, std::unique_ptr<Attribute> attribute)
        { map.emplace (keyword, std::move (attribute)); };

        add ("margin", std::make_unique<MarginAttribute> ());
        add ("padding", std::make_unique<PaddingAttribute> ());
        // The objects of one class are identical; apply tells the keywords apart by the key token
        // it receives.
        for (const char* keyword : {"size", "minSize", "maxSize"})
            add (keyword, std::make_unique<SizeAttribute> ());
        for (const char* keyword : {"relativeSize", "minRelativeSize", "maxRelativeSize"})
            add (keyword, std::make_unique<RelativeSizeAttribute> ());
        for (const char* keyword :
             {"height", "minHeight", "maxHeight", "width", "minWidth", "maxWidth"})
            add (keyword, std::make_unique<DimensionAttribute> ());
        for (const char* keyword : {"relativeHeight", "minRelativeHeight", "maxRelativeHeight",
                                    "relativeWidth", "minRelativeWidth", "maxRelativeWidth"})
            add (keyword, std::make_unique<RelativeDimensionAttribute> ());
        add ("justification", std::make_unique<JustificationAttribute> ());
        add ("arrange", std::make_unique<ArrangeAttribute> ());
        add ("childSpacerSize", std::make_unique<ChildSpacerSizeAttribute> ());
        add ("childSpacerPlacement", std::make_unique<ChildSpacerPlacementAttribute> ());
        add ("visibility", std::make_unique<VisibilityAttribute> ());
        return map;
    }();
    return registry;
}
} // namespace tarvon::Layout
