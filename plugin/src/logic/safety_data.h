#pragma once

#include <QMutex>

#include <functional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KIVO_TSAN_MUTEX 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIVO_TSAN_MUTEX 1
#endif
#endif
#ifdef KIVO_TSAN_MUTEX
#include <sanitizer/tsan_interface.h>
#endif

namespace safety_data_detail {

// Holds a QMutex for one scope. A contended QMutex is handed over inside Qt's
// own library, which ThreadSanitizer does not see; it is told of each lock
// and unlock here.
class Locker {
public:
    explicit Locker(QMutex& mutex)
        : mutex_(mutex)
    {
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_pre_lock(&mutex_, 0);
#endif
        mutex_.lock();
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_post_lock(&mutex_, 0, 0);
#endif
    }
    ~Locker()
    {
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_pre_unlock(&mutex_, 0);
#endif
        mutex_.unlock();
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_post_unlock(&mutex_, 0);
#endif
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

private:
    QMutex& mutex_;
};

} // namespace safety_data_detail

// The latest copy of one vehicle record, shared between the panel's polling
// thread, which stores, and the GUI thread, which reads. Every operation
// holds the lock for exactly one copy or one read and never across a call
// back into the holder, so no expression can wait on itself: the mutex is not
// recursive.
template <class T>
class SafetyData {
public:
    SafetyData()
    {
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_create(&mutex_, 0);
#endif
    }
    ~SafetyData()
    {
#ifdef KIVO_TSAN_MUTEX
        __tsan_mutex_destroy(&mutex_, 0);
#endif
    }
    SafetyData(const SafetyData&) = delete;
    SafetyData& operator=(const SafetyData&) = delete;

    // Store.
    void operator=(const T& record)
    {
        Lock lock(mutex_);
        value_ = record;
    }

    // Store, taking the record's contents: a large map is not copied.
    void operator=(T&& record)
    {
        Lock lock(mutex_);
        value_ = std::move(record);
    }

    // Copy: for a caller that works on the whole record without the lock.
    operator T() const
    {
        Lock lock(mutex_);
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
        Lock lock(mutex_);
        if constexpr (std::is_void_v<Result>)
            std::invoke(std::forward<Reader>(reader), std::as_const(value_));
        else
            return Result(std::invoke(std::forward<Reader>(reader), std::as_const(value_)));
    }

private:
    using Lock = safety_data_detail::Locker;

    mutable QMutex mutex_;
    T value_{};
};
