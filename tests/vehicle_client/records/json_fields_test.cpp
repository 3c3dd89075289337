/*
 * Tests json_fields::read and the KIVO_JSON_FIELD macro through a small Numbers record whose
 * from_json reads each member by its own key. A fractional number bound for an integer field is
 * truncated toward zero if the result fits, and otherwise raises kNumberDoesNotFit without
 * touching the record. Whole numbers keep the library's own wrapping conversion, and wrong JSON
 * types raise kTypeError.
 */
#include <vehicle_client/records/json_fields.h>

#include "record_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace record_json;

namespace {

// Defaults are nonzero, so a test can tell whether a failed read changed a field.
struct Numbers {
    int i = -7;
    std::uint8_t u8 = 7;
    std::int64_t i64 = -7;
    std::uint64_t u64 = 7;
    std::vector<int> list = {-7};
};

void from_json(const json& j, Numbers& r)
{
    KIVO_JSON_FIELD(j, r, i);
    KIVO_JSON_FIELD(j, r, u8);
    KIVO_JSON_FIELD(j, r, i64);
    KIVO_JSON_FIELD(j, r, u64);
    KIVO_JSON_FIELD(j, r, list);
}

TEST(JsonFields, ReadReportsPresenceAndLeavesAbsentFields)
{
    int field = 9;
    // Both an absent key and a document that is not an object return false and leave the field as
    // it was.
    EXPECT_FALSE(json_fields::read(json::parse(R"({"other": 1})"), "field", field));
    EXPECT_FALSE(json_fields::read(json::parse("[1]"), "field", field));
    EXPECT_EQ(field, 9);
    EXPECT_TRUE(json_fields::read(json::parse(R"({"field": 4})"), "field", field));
    EXPECT_EQ(field, 4);
}

// The library would cast such numbers with undefined behaviour; they raise
// instead, and the field keeps its value.
TEST(JsonFields, FractionalNumbersMustFitTheIntegerField)
{
    struct Case {
        const char* text;
        int error;
    };
    // The limit is on the truncated value: 2147483647.9 truncates to the int maximum and fits,
    // while 2147483648.0 is one past it. For u8, -0.9 truncates to 0 and fits, but -1.0 does not.
    const std::vector<Case> cases = {
        {R"({"i": 2147483647.9})", 0},
        {R"({"i": -2147483648.9})", 0},
        {R"({"i": 2147483648.0})", kNumberDoesNotFit},
        {R"({"i": -2147483649.0})", kNumberDoesNotFit},
        {R"({"i": 1e300})", kNumberDoesNotFit},
        {R"({"u8": 255.9})", 0},
        {R"({"u8": -0.9})", 0},
        {R"({"u8": 256.0})", kNumberDoesNotFit},
        {R"({"u8": -1.0})", kNumberDoesNotFit},
        {R"({"i64": -9.2e18})", 0},
        {R"({"i64": 9.3e18})", kNumberDoesNotFit},
        {R"({"u64": 1.8e19})", 0},
        {R"({"u64": 1.9e19})", kNumberDoesNotFit},
        {R"({"list": [1.5, 2147483648.0]})", kNumberDoesNotFit},
        {R"({"list": [1.5, -1e300]})", kNumberDoesNotFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Numbers n;
        EXPECT_EQ(errorId([&] { json::parse(c.text).get_to(n); }), c.error);
        // After an error, i, u8 and list all keep their defaults. list stays {-7} even though its
        // first element 1.5 would fit, so the list is not half-replaced.
        if (c.error != 0) {
            EXPECT_EQ(n.i, -7);
            EXPECT_EQ(n.u8, 7);
            EXPECT_EQ(n.list, std::vector<int>{-7});
        }
    }

    // -3.99 truncates toward zero to -3, and in the list 2.5, -2.5 and true become 2, -2 and 1.
    const auto n = read<Numbers>(R"({"i": -3.99, "u8": 255.9, "list": [2.5, -2.5, true]})");
    EXPECT_EQ(n.i, -3);
    EXPECT_EQ(n.u8, 255);
    EXPECT_EQ(n.list, (std::vector<int>{2, -2, 1}));
}

// Whole numbers keep the library's own conversion: 300 in an 8-bit field is 44.
TEST(JsonFields, IntegerNumbersKeepTheLibrarysConversion)
{
    // 300 wraps modulo 256 to 44, while the 64-bit extremes are read exactly.
    const auto n = read<Numbers>(R"({"u8": 300, "u64": 18446744073709551615, "i64": -9223372036854775808})");
    EXPECT_EQ(n.u8, 44);
    EXPECT_EQ(n.u64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(n.i64, std::numeric_limits<std::int64_t>::min());
    // A scalar where a list is expected, or a string element in an int list, is a type error, not
    // a conversion.
    EXPECT_EQ(errorId([] { read<Numbers>(R"({"list": 1})"); }), kTypeError);
    EXPECT_EQ(errorId([] { read<Numbers>(R"({"list": ["1"]})"); }), kTypeError);
}

} // namespace
