/*
 * Turns the writer calls into indented Lua lines. Each opening call writes its line at the current
 * depth and pushes a block, else turns the top If into Else, and end pops before writing so it
 * lines up with its opener. For example, whileTrue, sleep(0.5), end gives "while true do", "
 * sleep(0.5)", "end".
 */
#include <velmo_test_host/data_model.h>
#include <velmo_test_host/lua_script_writer.h>

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace testhost {

void LuaScriptWriter::put(const std::string& text, std::size_t depth)
{
    lines_.push_back(std::string(2 * depth, ' ') + text);
}

void LuaScriptWriter::appendLine(const std::string& line) { put(line, blocks_.size()); }

void LuaScriptWriter::whileTrue()
{
    put("while true do", blocks_.size());
    blocks_.push_back(Block::Loop);
}

void LuaScriptWriter::ifCondition(const zuno::velmo::ExpressionPtr& condition)
{
    const auto* expression = dynamic_cast<const TextExpression*>(condition.get());
    // Only a TextExpression, as this host's ValueFactory makes, has text to put into the
    // condition.
    if (!expression) throw std::logic_error("ifCondition: not an expression of this host");
    put("if " + expression->text() + " then", blocks_.size());
    blocks_.push_back(Block::If);
}

void LuaScriptWriter::elseCondition()
{
    // A second else on the same block throws, because the top block is then Else.
    if (blocks_.empty() || blocks_.back() != Block::If) throw std::logic_error("elseCondition: no open if");
    blocks_.back() = Block::Else;
    // Written one level out, level with its if.
    put("else", blocks_.size() - 1);
}

void LuaScriptWriter::sleep(double seconds)
{
    // Shortest text that reads back as the same double, whatever the C locale.
    char text[64];
    // to_chars with no format gives the shortest round-trip form, so 0.1 gives "0.1".
    const auto result = std::to_chars(text, text + sizeof text, seconds);
    if (result.ec != std::errc()) throw std::logic_error("sleep: unprintable duration");
    put("sleep(" + std::string(text, result.ptr) + ")", blocks_.size());
}

void LuaScriptWriter::end()
{
    // An end with nothing open throws before anything is written.
    if (blocks_.empty()) throw std::logic_error("end: no open block");
    blocks_.pop_back();
    put("end", blocks_.size());
}

std::string LuaScriptWriter::script() const
{
    std::string text;
    for (const std::string& line : lines_) text += line + '\n';
    return text;
}

} // namespace testhost
