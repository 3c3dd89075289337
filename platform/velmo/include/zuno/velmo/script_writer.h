#pragma once

#include <zuno/velmo/data_model.h>

#include <memory>
#include <string>

namespace zuno::velmo {

// Writes a robot program's script. Lines come out in call order; `whileTrue`
// and `ifCondition` open a block and `end` closes the innermost one.
class ScriptWriter {
public:
    virtual ~ScriptWriter() = default;
    virtual void appendLine(const std::string& line) = 0;
    virtual void whileTrue() = 0;
    virtual void ifCondition(const ExpressionPtr& condition) = 0;
    virtual void elseCondition() = 0;
    virtual void sleep(double seconds) = 0;
    virtual void end() = 0;
};
using ScriptWriterPtr = std::shared_ptr<ScriptWriter>;

} // namespace zuno::velmo
