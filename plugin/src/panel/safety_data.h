#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <type_traits>
#include <utility>

// The latest copy of one vehicle record, shared between the panel's polling
// thread, which stores, and the GUI thread, which reads. Every operation
// holds the lock for exactly one copy or one read and never across a call
// back into the holder, so no expression can wait on itself: the mutex is not
// recursive.
template <class T>
class SafetyData {
public:
    SafetyData() = default;
    SafetyData(const SafetyData&) = delete;
    SafetyData& operator=(const SafetyData&) = delete;

    // Store.
    void operator=(const T& record)
    {
        QMutexLocker lock(&mutex_);
        value_ = record;
    }

    // Copy: for a caller that works on the whole record without the lock.
    operator T() const
    {
        QMutexLocker lock(&mutex_);
        return value_;
    }

    // Field access: runs `reader` on the record under the lock and returns
    // what it returns, by value (`holder.read(&RobotStatusBlock::blocked)`,
    // or a lambda that gathers several fields of one step). The reader must
    // not touch this holder again.
    template <class Reader>
    auto read(Reader&& reader) const
    {
        using Result = std::decay_t<std::invoke_result_t<Reader, const T&>>;
        static_assert(!std::is_pointer_v<Result>, "a pointer into the record would outlive the lock");
        QMutexLocker lock(&mutex_);
        if constexpr (std::is_void_v<Result>)
            std::invoke(std::forward<Reader>(reader), std::as_const(value_));
        else
            return Result(std::invoke(std::forward<Reader>(reader), std::as_const(value_)));
    }

private:
    mutable QMutex mutex_;
    T value_{};
};
