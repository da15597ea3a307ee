#include "platform/lookahead.h"

#include <system_error>

namespace tessera {

Lookahead::Lookahead(std::size_t items, int workers, std::size_t window, std::size_t byte_budget,
                     Work work)
    : work_(std::move(work)),
      window_(window == 0 ? 1 : window),
      byte_budget_(byte_budget),
      state_(items, State::waiting),
      bytes_(items, 0) {
  for (int i = 0; i < workers && static_cast<std::size_t>(i) < items; ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      break;  // the ones started will do; the taker works the rest itself
    }
  }
}

Lookahead::~Lookahead() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool Lookahead::may_start() const {
  if (next_ >= state_.size()) return false;
  if (next_ >= taken_ + window_) return false;
  // The item right after the taker's always may; later ones within the budget.
  return next_ == taken_ || in_flight_ < byte_budget_;
}

void Lookahead::run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    start_.wait(hold, [this] { return stopping_ || may_start(); });
    if (stopping_) return;
    const std::size_t item = next_++;
    state_[item] = State::working;
    hold.unlock();
    const std::size_t bytes = work_(item);
    hold.lock();
    state_[item] = State::done;
    bytes_[item] = bytes;
    in_flight_ += bytes;
    ready_.notify_all();
  }
}

bool Lookahead::take(std::size_t item) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (state_[item] == State::waiting) {
    // Nobody has started it, and items are started in order: the workers go
    // on after it.
    next_ = item + 1;
    state_[item] = State::done;
    return false;
  }
  ready_.wait(hold, [&] { return state_[item] == State::done; });
  return true;
}

void Lookahead::release(std::size_t item) {
  bool budget_was_full;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    budget_was_full = in_flight_ >= byte_budget_;
    in_flight_ -= bytes_[item];
    bytes_[item] = 0;
    taken_ = item + 1;
  }
  // One more item fits the window; below a full budget, several may start.
  if (budget_was_full)
    start_.notify_all();
  else
    start_.notify_one();
}

}  // namespace tessera
