#pragma once

#include <cstddef>
#include <string_view>

// The bound on nesting for every JSON text from outside (vehicle replies,
// push frames, map documents, JSON-RPC bodies). The library parses without
// recursion, but copying, dumping, comparing and converting a value recurse
// once per level: a text nested 100,000 deep, a few hundred kilobytes, would
// overflow any thread's stack there. Such a text is refused before it is
// parsed, as malformed text is.
namespace json_depth {

// The deepest record, a map document's curve with the properties of its end
// points, nests seven levels; a JSON-RPC batch three. A copy, dump and
// comparison of 128 levels take under 32 KB of stack in a release build and
// under 512 KB under AddressSanitizer, far inside a thread's 8 MB.
inline constexpr std::size_t kMaxDepth = 128;

// Whether `text` opens more than kMaxDepth arrays and objects inside one
// another. One linear pass that counts brackets outside strings: for valid
// JSON that is its depth; a malformed text gives some count and is refused by
// the parser afterwards.
inline bool tooDeep(std::string_view text)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // an escaped quote does not end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace json_depth
