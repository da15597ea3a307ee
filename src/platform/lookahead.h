// Work done ahead on other threads: the items of a list are worked in list
// order by worker threads, at most a window of items (and a budget of bytes)
// ahead of the one thread that takes the results, in the same order. An item
// that no worker has started when its turn comes is left to the taking
// thread, which does it its own way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera {

class Lookahead {
 public:
  // Works one item and tells how many bytes its result holds. It must not
  // throw; the caller keeps the results.
  using Work = std::function<std::size_t(std::size_t item)>;

  // Starts up to `workers` threads (fewer when the system refuses more).
  // The budget counts the bytes of worked items that the taker has not
  // released; items being worked count once they are done, so each worker
  // may go past it by one item.
  Lookahead(std::size_t items, int workers, std::size_t window, std::size_t byte_budget, Work work);
  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;
  // Items not started yet are left; those being worked are finished first.
  ~Lookahead();

  // Item i's turn (every item is taken, in order): true once a worker has
  // worked it; false when no worker had started it, which none will now.
  bool take(std::size_t item);
  // The taker is done with item i: its bytes no longer count, and the
  // window moves on.
  void release(std::size_t item);

  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  enum class State : unsigned char { waiting, working, done };
  void run();
  // Whether a worker may start the next item now.
  bool may_start() const;

  Work work_;
  std::size_t window_;
  std::size_t byte_budget_;
  std::vector<State> state_;
  std::vector<std::size_t> bytes_;
  std::size_t next_ = 0;       // the first item nobody has started
  std::size_t taken_ = 0;      // items released by the taker
  std::size_t in_flight_ = 0;  // bytes of worked items not yet released
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable start_;  // workers wait here for room
  std::condition_variable ready_;  // the taker waits here for its item
  std::vector<std::thread> threads_;
};

}  // namespace tessera
