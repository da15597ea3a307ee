// A fixed set of worker threads that run the iterations of loops in
// parallel. A loop is started with start() and runs while the caller goes
// on; loops started one after another are worked off in order; wait()
// returns when all are done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera {

class ThreadPool {
 public:
  using Body = std::function<void(int worker, std::size_t index)>;

  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  // Starts body(worker, index) for every index in [0, count), each once.
  void start(std::size_t count, Body body);
  // Waits until every loop started has finished.
  void wait();
  // start() and wait().
  void parallel_for(std::size_t count, Body body) {
    start(count, std::move(body));
    wait();
  }

 private:
  struct Loop {
    Body body;
    std::size_t count;
    std::size_t next = 0;
    std::size_t done = 0;
  };
  void work(int worker);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Loop> loops_;
  bool stopping_ = false;
};

// The number of threads "all cores" means here.
int hardware_threads();

}  // namespace tessera
