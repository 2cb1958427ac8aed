// The JSON reader on what a program may print: sound documents, and the broken,
// truncated or hostile ones it must refuse whole.
#include <gtest/gtest.h>

#include <string>

#include "utils/JsonValue.h"

TEST(JsonValue, ReadsObjectsArraysNumbersAndEscapes) {
    const auto value = TJsonValue::Parse(
        R"({"a":[1,-2,3.5,1e3,9223372036854775807],"t":true,"n":null,"s":"\u00e9\ud83d\ude00\n\"x\"","o":{"k":"v"}})");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["a"].Items().size(), 5u);
    EXPECT_EQ((*value)["a"].Items()[1].Integer(), -2);
    EXPECT_EQ((*value)["a"].Items()[2].Integer(), std::nullopt);  // a fraction is no integer
    EXPECT_EQ((*value)["a"].Items()[4].Integer(), INT64_MAX);
    EXPECT_EQ((*value)["t"].Bool(), true);
    EXPECT_TRUE((*value)["n"].IsNull());
    EXPECT_EQ((*value)["s"].String(), "é\xF0\x9F\x98\x80\n\"x\"");
    EXPECT_EQ((*value)["o"]["k"].String(), "v");
    // What is missing, or of another kind, reads as nothing.
    EXPECT_TRUE((*value)["absent"]["deeper"].IsNull());
    EXPECT_EQ((*value)["s"].Integer(), std::nullopt);
    EXPECT_TRUE((*value)["o"].Items().empty());
}

TEST(JsonValue, RefusesWhatIsNotOneWholeDocument) {
    const char* broken[] = {
        "",  "{",  R"({"a":1)", R"({"a":1,})", R"({"a" 1})", "[1,2", R"("abc)", "tru", "01x", "{} {}",
        "-", "1.", R"({"a":"\x"})", "\"a\nb\"", R"(["\ud800\u12"])",
    };
    for (const char* text : broken) {
        std::string error;
        EXPECT_FALSE(TJsonValue::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Nesting deeper than the bound is refused, not followed down the stack.
    const std::string deep = std::string(MaxJsonDepth + 2, '[') + std::string(MaxJsonDepth + 2, ']');
    std::string error;
    EXPECT_FALSE(TJsonValue::Parse(deep, &error));
    EXPECT_NE(error.find("imbrication"), std::string::npos);
    const std::string fine = std::string(MaxJsonDepth, '[') + std::string(MaxJsonDepth, ']');
    EXPECT_TRUE(TJsonValue::Parse(fine));
}
