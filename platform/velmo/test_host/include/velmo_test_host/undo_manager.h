#pragma once

#include <velmo_test_host/data_model.h>

#include <zuno/velmo/program_api.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testhost {

// Runs each change as one named step and can undo the latest step. A change
// recorded inside another joins the outer step.
class UndoManager : public zuno::velmo::UndoRedoManager {
public:
    void recordChanges(const std::string& name, std::function<void()> change) override;

    // Every key the latest step wrote returns to what it held before the step;
    // false when there is no step to undo.
    bool undo();
    std::vector<std::string> stepNames() const;

private:
    friend class RecordingDataModel;

    struct Change {
        std::weak_ptr<RecordingDataModel> model;
        std::string key;
        std::optional<Value> before;
    };
    struct Step {
        std::size_t serial = 0;
        std::string name;
        std::vector<Change> changes;
    };
    struct OpenStep {
        std::size_t serial = 0;
        std::string name;
    };

    OpenStep openStep() const;
    void noteChange(Change change);
    void closeStep();

    mutable std::mutex mutex_;
    std::vector<Step> steps_;
    std::optional<Step> open_;
    int depth_ = 0;
    std::size_t serial_ = 0;
};

} // namespace testhost
