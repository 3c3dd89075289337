#pragma once

#include <zuno/velmo/script_writer.h>

#include <string>
#include <vector>

namespace testhost {

// Renders the block operations as Lua, two blanks of indent per open block.
// A misuse (an `end` or `else` with no matching block, an unknown expression)
// throws std::logic_error, as a plug-in fault should fail a test loudly.
class LuaScriptWriter : public zuno::velmo::ScriptWriter {
public:
    void appendLine(const std::string& line) override;
    void whileTrue() override;
    void ifCondition(const zuno::velmo::ExpressionPtr& condition) override;
    void elseCondition() override;
    void sleep(double seconds) override;
    void end() override;

    const std::vector<std::string>& lines() const { return lines_; }
    // The lines joined, each ended by a newline.
    std::string script() const;
    // Blocks still open.
    std::size_t openBlocks() const { return blocks_.size(); }

private:
    enum class Block { Loop, If, Else };
    void put(const std::string& text, std::size_t depth);

    std::vector<std::string> lines_;
    std::vector<Block> blocks_;
};

} // namespace testhost
