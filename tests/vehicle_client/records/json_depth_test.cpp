/*
 * Checks json_depth::tooDeep against a table of texts built around json_depth::kMaxDepth. Nesting
 * exactly at the bound passes and one level more fails, while brackets inside strings or keys are
 * never counted.
 */
#include <vehicle_client/records/json_depth.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// arrays(3) gives "[[[]]]", three nested empty arrays.
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `depth` levels, alternating objects and arrays: {"a":[{"a":[...]}]}.
std::string mixed(std::size_t depth)
{
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += i % 2 == 0 ? "{\"a\":" : "[";
        close.insert(0, i % 2 == 0 ? "}" : "]");
    }
    // For depth 3 the loop builds {"a":[{"a": and }]}, so the result is {"a":[{"a":1}]}, three
    // levels deep.
    return open + "1" + close;
}

TEST(JsonDepth, CountsNestingOutsideStringsUpToTheBound)
{
    const std::size_t bound = json_depth::kMaxDepth;
    // 2000 openers, far past the bound, so counting any of them inside a string would fail the
    // case.
    const std::string brackets = std::string(1000, '[') + std::string(1000, '{');
    struct Case {
        const char* what;
        std::string text;
        bool tooDeep;
    };
    // In the escaped-backslash case the JSON string holds one backslash, so the next quote closes
    // it and arrays(bound) inside the outer array reaches bound + 1. In the last case the five
    // leading ] leave the count at zero rather than -5, so arrays(bound + 1) still exceeds the
    // bound.
    const std::vector<Case> cases = {
        {"scalar", "42", false},
        {"empty", "", false},
        {"arrays at the bound", arrays(bound), false},
        {"arrays one past the bound", arrays(bound + 1), true},
        {"objects and arrays at the bound", mixed(bound), false},
        {"objects and arrays one past the bound", mixed(bound + 1), true},
        {"siblings do not add up", "[" + arrays(bound - 1) + "," + arrays(bound - 1) + "]", false},
        {"brackets in a string", "[\"" + brackets + "\"]", false},
        {"brackets in a key", "{\"" + brackets + "\":1}", false},
        {"an escaped quote does not end the string", "[\"\\\"" + brackets + "\"]", false},
        {"an escaped backslash does", "[\"\\\\\"," + arrays(bound) + "]", true},
        {"unclosed brackets are counted as they open", std::string(bound + 1, '['), true},
        {"stray closing brackets do not lower the count below zero", std::string(5, ']') + arrays(bound + 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(json_depth::tooDeep(c.text), c.tooDeep);
    }
}

} // namespace
