#pragma once

#include <zuno/velmo/data_model.h>

#include <functional>
#include <memory>
#include <string>

namespace zuno::velmo {

class UndoRedoManager {
public:
    virtual ~UndoRedoManager() = default;
    // Runs `change`, which makes the writes, and records them as one undo step.
    virtual void recordChanges(const std::string& name, std::function<void()> change) = 0;
};
using UndoRedoManagerPtr = std::shared_ptr<UndoRedoManager>;

class ValueFactory {
public:
    virtual ~ValueFactory() = default;
    // A new, empty expression.
    virtual ExpressionPtr createExpression() = 0;
};
using ValueFactoryPtr = std::shared_ptr<ValueFactory>;

class ApplicationApi {
public:
    virtual ~ApplicationApi() = default;
    virtual ValueFactoryPtr getValueFactory() = 0;
};

class ProgramApi : public ApplicationApi {
public:
    virtual UndoRedoManagerPtr getUndoRedoManager() = 0;
};
using ProgramApiPtr = std::shared_ptr<ProgramApi>;

} // namespace zuno::velmo
