#pragma once
// A JSON document read into a tree, for what another program prints as JSON
// (smartctl --json). Untrusted input: a malformed or truncated text, nesting
// deeper than MaxJsonDepth, or a text longer than MaxJsonBytes is refused with
// a reason, never read halfway.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int MaxJsonDepth = 64;
inline constexpr std::size_t MaxJsonBytes = 16 * 1024 * 1024;

class TJsonValue {
public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    TKind Kind() const { return FKind; }
    bool IsNull() const { return FKind == TKind::Null; }
    bool IsObject() const { return FKind == TKind::Object; }
    bool IsArray() const { return FKind == TKind::Array; }

    // The member `key` of an object; a null value when this is no object or has no such member.
    const TJsonValue& operator[](std::string_view key) const;
    bool Has(std::string_view key) const;
    // The elements of an array; empty for anything else.
    const std::vector<TJsonValue>& Items() const;

    // The value as that type, or nothing when it is of another kind (an integer: one without fraction that fits).
    std::optional<bool> Bool() const;
    std::optional<std::int64_t> Integer() const;
    std::optional<std::string> String() const;

    // The text parsed; nothing and `error` set (French) when it is not one whole JSON value.
    static std::optional<TJsonValue> Parse(std::string_view text, std::string* error = nullptr);

private:
    friend class TJsonParser;
    TKind FKind = TKind::Null;
    bool FBool = false;
    double FNumber = 0;
    std::optional<std::int64_t> FInteger;  // the exact value of an integer literal
    std::string FString;
    std::vector<TJsonValue> FItems;
    std::map<std::string, TJsonValue, std::less<>> FMembers;
};
