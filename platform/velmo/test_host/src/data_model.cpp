/*
 * Keeps a keyed store of typed values and logs every write, tagged with the undo step open at that
 * moment. A write first asks the UndoManager for the open step, then updates the map and the log
 * under the model's own lock, and last hands the key's prior value back to the manager, which
 * calls restore on undo. Reads fall back to the caller's default when a key is absent or holds
 * another type. TextExpression builds up condition text under its own lock.
 */
#include <velmo_test_host/data_model.h>
#include <velmo_test_host/undo_manager.h>

#include <iomanip>

namespace testhost {

void TextExpression::append(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_ += text;
}

std::string TextExpression::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

bool operator==(const Write& a, const Write& b)
{
    // Two writes are equal only when key, value and step tag all match, so a comparison also
    // checks which step a write fell in.
    return a.key == b.key && a.value == b.value && a.step == b.step && a.stepName == b.stepName;
}

std::ostream& operator<<(std::ostream& out, const Value& value)
{
    struct Printer {
        std::ostream& out;
        void operator()(bool v) const { out << (v ? "true" : "false"); }
        // Seventeen significant digits print any double so that it reads back exactly, so values
        // that differ only in the last bit print differently.
        void operator()(double v) const { out << std::setprecision(17) << v; }
        void operator()(const std::string& v) const { out << std::quoted(v); }
        // An expression prints as its address, so two writes print alike only when they hold the
        // same expression object, not merely equal text.
        void operator()(const zuno::velmo::ExpressionPtr& v) const { out << "expression@" << v.get(); }
    };
    std::visit(Printer{out}, value);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Write& write)
{
    out << write.key << " = " << write.value;
    // Step 0 means no step was open at the write, and such writes print with no step suffix.
    if (write.step != 0) out << " [step " << write.step << " " << write.stepName << "]";
    return out;
}

RecordingDataModel::RecordingDataModel(std::shared_ptr<UndoManager> undo)
    : undo_(std::move(undo))
{}

template <class T>
T RecordingDataModel::read(const std::string& key, T defaultValue) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // A key holding another alternative, such as a double read as a bool, gives the default and is
    // never converted.
    if (const T* stored = std::get_if<T>(&it->second)) return *stored;
    return defaultValue;
}

bool RecordingDataModel::get(const std::string& key, bool defaultValue) const { return read(key, defaultValue); }
double RecordingDataModel::get(const std::string& key, double defaultValue) const { return read(key, defaultValue); }
std::string RecordingDataModel::get(const std::string& key, const std::string& defaultValue) const
{
    return read(key, defaultValue);
}
zuno::velmo::ExpressionPtr RecordingDataModel::get(const std::string& key,
                                                   zuno::velmo::ExpressionPtr defaultValue) const
{
    return read(key, std::move(defaultValue));
}

void RecordingDataModel::set(const std::string& key, bool value) { write(key, value); }
void RecordingDataModel::set(const std::string& key, double value) { write(key, value); }
void RecordingDataModel::set(const std::string& key, const std::string& value) { write(key, value); }
void RecordingDataModel::set(const std::string& key, zuno::velmo::ExpressionPtr value) { write(key, std::move(value)); }

void RecordingDataModel::write(const std::string& key, Value value)
{
    // The undo manager's lock is never held while this one is, nor the reverse.
    const UndoManager::OpenStep step = undo_ ? undo_->openStep() : UndoManager::OpenStep{};
    // Stays empty for a key that is new, so undoing that write erases the key instead of setting a
    // value.
    std::optional<Value> before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = values_.find(key);
        if (it != values_.end()) before = it->second;
        values_[key] = value;
        writes_.push_back(Write{key, std::move(value), step.serial, step.name});
    }
    // Only writes inside a step are reported. The model passes a weak reference, so an undo that
    // runs after the model is gone skips its changes.
    if (step.serial != 0) undo_->noteChange(UndoManager::Change{weak_from_this(), key, std::move(before)});
}

void RecordingDataModel::restore(const std::string& key, const std::optional<Value>& before)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Restoring adds nothing to the write log and records no undo change, so an undo does not show
    // in writes().
    if (before)
        values_[key] = *before;
    else
        values_.erase(key);
}

void RecordingDataModel::load(const std::map<std::string, Value>& values)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Merges into what is held: keys missing from the given map keep their values, and nothing is
    // logged or recorded for undo.
    for (const auto& [key, value] : values) values_[key] = value;
}

std::map<std::string, Value> RecordingDataModel::values() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

std::optional<Value> RecordingDataModel::value(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::vector<Write> RecordingDataModel::writes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void RecordingDataModel::clearWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties only the log; the stored values stay.
    writes_.clear();
}

} // namespace testhost
