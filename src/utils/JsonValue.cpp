/*
 * Reads a JSON text into a tree of TJsonValue and answers questions about it without throwing on a
 * wrong kind. Parse checks the length, then a parser goes once through the text, its methods
 * sharing the cursor FPos: each starts on the first character of its piece and leaves the cursor
 * just after it. A failure returns false through all the callers, with the first message kept. The
 * accessors answer a missing member or another kind with a null value, an empty list or an empty
 * optional.
 */
#include "utils/JsonValue.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace {

// One shared null that lives as long as the program, so operator[] can return a reference even for
// a missing member and lookups can be chained: in doc["a"]["b"], an absent "a" simply yields null
// again.
const TJsonValue& NullValue() {
    static const TJsonValue null;
    return null;
}

const std::vector<TJsonValue>& NoItems() {
    static const std::vector<TJsonValue> none;
    return none;
}

// Writes one to four bytes by the size of the code: 0xE9 gives C3 A9. Callers replace surrogates
// beforehand, and the largest code a pair can form is 0x10FFFF, which fits the four-byte form.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// A recursive descent over the text, its depth bounded.
class TJsonParser {
public:
    // The text is viewed, not copied: it must outlive the parser.
    explicit TJsonParser(std::string_view text) : FText(text) {}

    bool Document(TJsonValue& value) {
        SkipSpace();
        if (!Value(value, 0)) return false;
        SkipSpace();
        // One value makes the whole document: "{} 1" is refused here.
        if (FPos != FText.size()) return Fail("texte après la fin du document");
        return true;
    }

    // The offset counts bytes from 0 and tells where reading stopped, which may be just past the
    // faulty character.
    std::string Error() const { return FError + " (octet " + std::to_string(FPos) + ")"; }

private:
    bool Fail(const char* what) {
        // The first message wins, being the closest to the cause. The constant false lets callers
        // fail in one statement.
        if (FError.empty()) FError = what;
        return false;
    }

    void SkipSpace() {
        while (FPos < FText.size() &&
               (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r'))
            ++FPos;
    }

    bool Literal(std::string_view word) {
        // Only the word's own length is compared: "truex" passes here and is refused by the
        // caller, which finds an x where a separator or the end should be.
        if (FText.substr(FPos, word.size()) != word) return Fail("valeur inconnue");
        FPos += word.size();
        return true;
    }

    bool Value(TJsonValue& value, int depth) {
        // The root has depth 0 and each object or array adds one. The limit keeps hostile or
        // broken nesting from exhausting the stack through the recursion.
        if (depth > MaxJsonDepth) return Fail("imbrication trop profonde");
        if (FPos >= FText.size()) return Fail("fin du texte inattendue");
        switch (FText[FPos]) {
            case '{': return Object(value, depth);
            case '[': return Array(value, depth);
            // The kind is set before the content is read, so a failure leaves a half-filled value;
            // Parse discards the whole tree then.
            case '"': value.FKind = TJsonValue::TKind::String; return StringText(value.FString);
            case 't': value.FKind = TJsonValue::TKind::Bool; value.FBool = true; return Literal("true");
            case 'f': value.FKind = TJsonValue::TKind::Bool; value.FBool = false; return Literal("false");
            case 'n': value.FKind = TJsonValue::TKind::Null; return Literal("null");
            default: return Number(value);
        }
    }

    bool Object(TJsonValue& value, int depth) {
        value.FKind = TJsonValue::TKind::Object;
        ++FPos;
        SkipSpace();
        // The empty object is settled before the loop, which demands a name at each turn. That is
        // also why a comma before the closing brace fails.
        if (FPos < FText.size() && FText[FPos] == '}') {
            ++FPos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (FPos >= FText.size() || FText[FPos] != '"') return Fail("nom de membre attendu");
            std::string key;
            if (!StringText(key)) return false;
            SkipSpace();
            if (FPos >= FText.size() || FText[FPos] != ':') return Fail("« : » attendu");
            ++FPos;
            SkipSpace();
            TJsonValue member;
            if (!Value(member, depth + 1)) return false;
            // A repeated name replaces the earlier value: {"a":1,"a":2} keeps 2.
            value.FMembers.insert_or_assign(std::move(key), std::move(member));
            SkipSpace();
            if (FPos >= FText.size()) return Fail("fin du texte inattendue");
            if (FText[FPos] == '}') {
                ++FPos;
                return true;
            }
            if (FText[FPos] != ',') return Fail("« , » ou « } » attendu");
            ++FPos;
        }
    }

    bool Array(TJsonValue& value, int depth) {
        value.FKind = TJsonValue::TKind::Array;
        ++FPos;
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == ']') {
            ++FPos;
            return true;
        }
        for (;;) {
            SkipSpace();
            TJsonValue item;
            // After a comma a value is required: in "[1,]" the bracket reaches Number, which
            // refuses it.
            if (!Value(item, depth + 1)) return false;
            value.FItems.push_back(std::move(item));
            SkipSpace();
            if (FPos >= FText.size()) return Fail("fin du texte inattendue");
            if (FText[FPos] == ']') {
                ++FPos;
                return true;
            }
            if (FText[FPos] != ',') return Fail("« , » ou « ] » attendu");
            ++FPos;
        }
    }

    bool Hex4(std::uint32_t& code) {
        // Checked once for the four digits, so the loop may read without testing the end.
        if (FPos + 4 > FText.size()) return Fail("fin du texte inattendue");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = FText[FPos++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return Fail("échappement \\u invalide");
        }
        return true;
    }

    // Called with the cursor on the opening quote, for names and values alike; on success it
    // stands after the closing one.
    bool StringText(std::string& out) {
        ++FPos;  // the opening quote
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            if (c == '"') return true;
            // The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be negative
            // and taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("caractère de contrôle dans un texte");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leads to the unterminated text error below.
            if (FPos >= FText.size()) break;
            const char escaped = FText[FPos++];
            switch (escaped) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t code = 0;
                    if (!Hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && FText.substr(FPos, 2) == "\\u") {
                        FPos += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low)) return false;
                        if (low >= 0xDC00 && low < 0xE000) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            AppendUtf8(out, 0xFFFD);
                            code = low;
                        }
                    }
                    if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;  // a lone surrogate
                    AppendUtf8(out, code);
                    break;
                }
                default: return Fail("échappement invalide");
            }
        }
        return Fail("texte non terminé");
    }

    // Value sends every unrecognized first character here, so this is also where something that is
    // no value at all gets refused.
    bool Number(TJsonValue& value) {
        const std::size_t start = FPos;
        if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
        // Tells whether at least one digit was consumed: "-", "1." and "1e" all fail through it.
        const auto digits = [this] {
            const std::size_t from = FPos;
            while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
            return FPos > from;
        };
        if (!digits()) return Fail("valeur inattendue");
        bool integral = true;
        if (FPos < FText.size() && FText[FPos] == '.') {
            ++FPos;
            // The way a number is written decides, not its value: 2.0 and 1e3 are not stored as
            // integers.
            integral = false;
            if (!digits()) return Fail("nombre invalide");
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            ++FPos;
            integral = false;
            if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
            if (!digits()) return Fail("nombre invalide");
        }
        // A view has no terminating zero, hence the copy handed to strtod below.
        const std::string_view literal = FText.substr(start, FPos - start);
        value.FKind = TJsonValue::TKind::Number;
        if (integral) {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), number);
            // Beyond 64 bits, as with 9223372036854775808, FInteger is left untouched and only the
            // floating-point value is set.
            if (error == std::errc() && end == literal.data() + literal.size()) value.FInteger = number;
        }
        // strtod depends on the locale's decimal point; the program keeps LC_NUMERIC at "C".
        value.FNumber = std::strtod(std::string(literal).c_str(), nullptr);
        return true;
    }

    std::string_view FText;
    // Never passes the end of FText: substr would throw beyond it.
    std::size_t FPos = 0;
    std::string FError;
};

// An absent member and one written null look the same here; Has tells them apart. A member found
// is returned by reference into this value and lives no longer than it.
const TJsonValue& TJsonValue::operator[](std::string_view key) const {
    if (FKind != TKind::Object) return NullValue();
    const auto found = FMembers.find(key);
    return found == FMembers.end() ? NullValue() : found->second;
}

bool TJsonValue::Has(std::string_view key) const { return FKind == TKind::Object && FMembers.find(key) != FMembers.end(); }

const std::vector<TJsonValue>& TJsonValue::Items() const { return FKind == TKind::Array ? FItems : NoItems(); }

std::optional<bool> TJsonValue::Bool() const {
    if (FKind != TKind::Bool) return std::nullopt;
    return FBool;
}

std::optional<std::int64_t> TJsonValue::Integer() const {
    if (FKind != TKind::Number) return std::nullopt;
    return FInteger;
}

std::optional<std::string> TJsonValue::String() const {
    if (FKind != TKind::String) return std::nullopt;
    return FString;
}

std::optional<TJsonValue> TJsonValue::Parse(std::string_view text, std::string* error) {
    // The length is checked before any parsing, so an oversized text costs nothing more; this
    // message carries no offset.
    if (text.size() > MaxJsonBytes) {
        if (error != nullptr) *error = "document trop long";
        return std::nullopt;
    }
    TJsonParser parser(text);
    TJsonValue value;
    // The caller gets a complete tree or nothing, and may pass a null error when the reason does
    // not matter.
    if (!parser.Document(value)) {
        if (error != nullptr) *error = parser.Error();
        return std::nullopt;
    }
    return value;
}
