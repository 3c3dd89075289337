#pragma once

#include <zuno/velmo/data_model.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace testhost {

class UndoManager;

// An expression that keeps the text appended to it.
class TextExpression : public zuno::velmo::Expression {
public:
    void append(const std::string& text) override;
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

using Value = std::variant<bool, double, std::string, zuno::velmo::ExpressionPtr>;

// One write through DataModel::set, with the undo step it was made in.
struct Write {
    Write(std::string writtenKey, Value written, std::size_t inStep = 0, std::string inStepName = {})
        : key(std::move(writtenKey))
        , value(std::move(written))
        , step(inStep)
        , stepName(std::move(inStepName))
    {}
    std::string key;
    Value value;
    std::size_t step; // 0 outside any step, else the step's serial number
    std::string stepName;
};
bool operator==(const Write& a, const Write& b);
std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Write& write);

// The host's data model for one node. Thread-safe: views read it from their
// own threads. Every write is logged in order; writes made while the undo
// manager records a step join that step and are undone with it.
class RecordingDataModel : public zuno::velmo::DataModel, public std::enable_shared_from_this<RecordingDataModel> {
public:
    explicit RecordingDataModel(std::shared_ptr<UndoManager> undo = nullptr);

    bool get(const std::string& key, bool defaultValue) const override;
    double get(const std::string& key, double defaultValue) const override;
    std::string get(const std::string& key, const std::string& defaultValue) const override;
    zuno::velmo::ExpressionPtr get(const std::string& key, zuno::velmo::ExpressionPtr defaultValue) const override;

    void set(const std::string& key, bool value) override;
    void set(const std::string& key, double value) override;
    void set(const std::string& key, const std::string& value) override;
    void set(const std::string& key, zuno::velmo::ExpressionPtr value) override;

    // What a stored program or installation holds, put in place without a log entry.
    void load(const std::map<std::string, Value>& values);
    std::map<std::string, Value> values() const;
    std::optional<Value> value(const std::string& key) const;

    std::vector<Write> writes() const;
    void clearWrites();

private:
    friend class UndoManager;

    template <class T>
    T read(const std::string& key, T defaultValue) const;
    void write(const std::string& key, Value value);
    // Undo puts a key back as it was: a value, or absent.
    void restore(const std::string& key, const std::optional<Value>& before);

    std::shared_ptr<UndoManager> undo_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
    std::vector<Write> writes_;
};

} // namespace testhost
