#pragma once

#include <string>

namespace script_text {

// `text` as one double-quoted string literal of the robot script (Lua rules):
// backslash, quote and control bytes escaped, every other byte (UTF-8 too) kept.
std::string quoted(const std::string& text);

// The text written in place of a limit that is not set.
inline const char* const kNotSet = "-2147483648";

// A stored limit as an unquoted argument: the text itself when it is a finite
// decimal number, otherwise "not set", so a tampered program cannot inject script.
std::string limitArgument(const std::string& stored);

} // namespace script_text
