// Section::applyMarkup: walks the classified tokens of a layout text, builds the sections and
// applies their attributes.

#include "ui/foundation/layout/LayoutAttributes.h"
#include "ui/foundation/layout/LayoutMarkup.h"
#include "ui/foundation/layout/Section.h"

namespace tarvon::Layout
{
void Section::applyMarkup (const char* markup, const std::map<std::string, std::string>& constants)
{
    const std::string text (markup != nullptr ? markup : "");
    // Checked before anything is tokenized, built or laid out, so that a refusal costs one
    // pass over the characters.
    if (const int line = findLineOfBlockBeyond (text, maxMarkupNesting); line > 0)
    {
        reportMarkupProblem ("sections nested more than " + std::to_string (maxMarkupNesting) +
                                 " blocks deep: the text is ignored",
                             line, true);
        return;
    }

    const auto tokens = tokenizeMarkup (text);
    if (tokens.empty ())
        return;

    const auto classified = classifyTokens (tokens, false);
    const auto& registry = attributeRegistry ();
    constexpr int valueKinds = TokenKind::Word | TokenKind::Equals | TokenKind::OpenBracket |
                               TokenKind::CloseBracket | TokenKind::OpenAngle |
                               TokenKind::CloseAngle | TokenKind::Expression;

    Section* current = this;
    Section* lastNamed = nullptr;

    for (size_t i = 0; i < classified.size (); ++i)
    {
        const auto& token = classified[i];
        switch (token.kind)
        {
        case TokenKind::Name:
            // Always a new child: an existing section of the same name is not reused.
            lastNamed = current->addChildSection (
                juce::String::fromUTF8 (token.text.data (), (int)token.text.size ()));
            break;

        case TokenKind::Key:
        {
            const auto attribute = registry.find (token.text);
            if (attribute == registry.end ())
            {
                reportMarkupProblem ("unknown attribute '" + token.text + "'", token.line, false);
                break; // its "=" and value are passed over below
            }

            std::vector<Token> values;
            if (i + 1 < classified.size () && classified[i + 1].kind == TokenKind::Equals)
            {
                size_t next = i + 2;
                while (next < classified.size () && (classified[next].kind & valueKinds) != 0)
                    values.push_back (classified[next++]);
                i = next - 1;
            }

            const auto expanded = expandConstants (values, constants);
            if (lastNamed != nullptr)
                attribute->second->apply (*lastNamed, token, expanded);
            break;
        }

        case TokenKind::OpenBrace:
            if (lastNamed != nullptr)
                current = lastNamed;
            break;

        case TokenKind::CloseBrace:
            if (current != this && current->parent != nullptr)
                current = current->parent;
            break;

        default:
            break;
        }
    }

    const auto content = current->getContentSize ();
    current->setBounds (current->bounds.withSize (content.getWidth (), content.getHeight ()));
}
} // namespace tarvon::Layout
