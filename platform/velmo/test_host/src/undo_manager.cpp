/*
 * Groups data-model writes into named steps. recordChanges opens a step at depth zero, and nested
 * calls only raise the depth. While the step is open, RecordingDataModel reports each write's
 * prior value through noteChange, and closeStep files the step once depth returns to zero. undo
 * pops the latest step and restores its keys in reverse order.
 */
#include <velmo_test_host/undo_manager.h>

namespace testhost {

void UndoManager::recordChanges(const std::string& name, std::function<void()> change)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Serials start at 1, which leaves 0 free to mean that no step is open.
        if (depth_++ == 0) open_ = Step{++serial_, name, {}};
    }
    try {
        // Runs with no lock held, since its writes call back into openStep and noteChange.
        change();
    } catch (...) {
        // What the change wrote before it failed stays one step, so it can be undone.
        closeStep();
        throw;
    }
    closeStep();
}

void UndoManager::closeStep()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (--depth_ == 0) {
        steps_.push_back(std::move(*open_));
        open_.reset();
    }
}

UndoManager::OpenStep UndoManager::openStep() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return {};
    return {open_->serial, open_->name};
}

void UndoManager::noteChange(Change change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) open_->changes.push_back(std::move(change));
}

bool UndoManager::undo()
{
    Step step;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (steps_.empty()) return false;
        step = std::move(steps_.back());
        steps_.pop_back();
    }
    // Reverse order matters when a key was written more than once in a step: the earliest prior
    // value is applied last, so writes 1 to 2 then 2 to 3 restore 1.
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) {
        if (auto model = it->model.lock()) model->restore(it->key, it->before);
    }
    return true;
}

std::vector<std::string> UndoManager::stepNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    names.reserve(steps_.size());
    // Names are listed from oldest to newest, and the last one is the next to be undone.
    for (const Step& step : steps_) names.push_back(step.name);
    return names;
}

} // namespace testhost
