#pragma once
// Two small thread channels: a bounded broadcast (every receiver sees every
// message sent after it subscribed; one that falls behind loses the oldest)
// and a one-shot (one value, one waiter).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace tavro::review {

namespace detail {
template <class T>
struct BroadcastCore {
  explicit BroadcastCore(std::size_t cap) : capacity(cap) {}
  std::mutex mu;
  std::condition_variable cv;
  std::size_t capacity;
  std::deque<T> ring;          // the last `capacity` messages
  std::uint64_t next_seq = 0;  // sequence number of the next message sent
  std::size_t receivers = 0;
  std::size_t senders = 0;
};
}  // namespace detail

struct Lagged {
  std::uint64_t skipped = 0;
};
struct Closed {};

template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver(BroadcastReceiver&& o) noexcept : core_(std::move(o.core_)), next_(o.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver() {
    if (!core_) return;
    std::lock_guard lock(core_->mu);
    --core_->receivers;
  }

  // The next message, Lagged when messages were lost (the receiver then goes
  // on from the oldest kept), Closed when every sender is gone and all is read.
  // Without `timeout` it waits as long as it takes; on time-out: nullopt.
  std::optional<std::variant<T, Lagged, Closed>> recv(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    std::unique_lock lock(core_->mu);
    auto have = [&] { return next_ < core_->next_seq || core_->senders == 0; };
    if (timeout) {
      if (!core_->cv.wait_for(lock, *timeout, have)) return std::nullopt;
    } else {
      core_->cv.wait(lock, have);
    }
    std::uint64_t oldest = core_->next_seq - core_->ring.size();
    if (next_ < oldest) {
      std::uint64_t skipped = oldest - next_;
      next_ = oldest;
      return std::variant<T, Lagged, Closed>(Lagged{skipped});
    }
    if (next_ == core_->next_seq) return std::variant<T, Lagged, Closed>(Closed{});
    T value = core_->ring[next_ - oldest];
    ++next_;
    return std::variant<T, Lagged, Closed>(std::move(value));
  }

 private:
  template <class>
  friend class BroadcastSender;
  BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core, std::uint64_t next)
      : core_(std::move(core)), next_(next) {}
  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t next_;
};

// The sending side; copies are further senders of the same channel.
template <class T>
class BroadcastSender {
 public:
  explicit BroadcastSender(std::size_t capacity)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity)) {
    core_->senders = 1;
  }
  BroadcastSender(const BroadcastSender& o) : core_(o.core_) {
    std::lock_guard lock(core_->mu);
    ++core_->senders;
  }
  BroadcastSender& operator=(const BroadcastSender& o) {
    if (this != &o) {
      BroadcastSender copy(o);
      std::swap(core_, copy.core_);  // `copy` now releases our old channel
    }
    return *this;
  }
  ~BroadcastSender() {
    std::lock_guard lock(core_->mu);
    if (--core_->senders == 0) core_->cv.notify_all();
  }

  // Fails (false) when no receiver exists; the message is then dropped.
  bool send(T value) {
    {
      std::lock_guard lock(core_->mu);
      if (core_->receivers == 0) return false;
      core_->ring.push_back(std::move(value));
      if (core_->ring.size() > core_->capacity) core_->ring.pop_front();
      ++core_->next_seq;
    }
    core_->cv.notify_all();
    return true;
  }

  BroadcastReceiver<T> subscribe() {
    std::lock_guard lock(core_->mu);
    ++core_->receivers;
    return BroadcastReceiver<T>(core_, core_->next_seq);
  }

  std::size_t receiver_count() const {
    std::lock_guard lock(core_->mu);
    return core_->receivers;
  }

 private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;
template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot();

namespace detail {
template <class T>
struct OneShotCore {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  ~OneShotSender() { close(); }

  // False when the receiver is gone (the value is dropped). Sends once.
  bool send(T value) {
    if (!core_) return false;
    bool delivered;
    {
      std::lock_guard lock(core_->mu);
      delivered = !core_->receiver_gone;
      if (delivered) core_->value = std::move(value);
      core_->sender_gone = true;
    }
    core_->cv.notify_all();
    core_.reset();
    return delivered;
  }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> one_shot();
  explicit OneShotSender(std::shared_ptr<detail::OneShotCore<T>> c) : core_(std::move(c)) {}
  void close() {
    if (!core_) return;
    {
      std::lock_guard lock(core_->mu);
      core_->sender_gone = true;
    }
    core_->cv.notify_all();
    core_.reset();
  }
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) = delete;
  ~OneShotReceiver() {
    if (!core_) return;
    std::lock_guard lock(core_->mu);
    core_->receiver_gone = true;
  }

  // The value, or nullopt when the sender went away without one (or on time-out).
  std::optional<T> recv(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    std::unique_lock lock(core_->mu);
    auto done = [&] { return core_->sender_gone; };
    if (timeout) {
      if (!core_->cv.wait_for(lock, *timeout, done)) return std::nullopt;
    } else {
      core_->cv.wait(lock, done);
    }
    return std::move(core_->value);
  }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> one_shot();
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotCore<T>> c) : core_(std::move(c)) {}
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto core = std::make_shared<detail::OneShotCore<T>>();
  return {OneShotSender<T>(core), OneShotReceiver<T>(core)};
}

}  // namespace tavro::review
