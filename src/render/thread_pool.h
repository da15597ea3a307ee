// A fixed set of worker threads that run the iterations of a loop in
// parallel; the calling thread waits until all are done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera::render {

class ThreadPool {
 public:
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()); }
  // Calls body(worker, index) for every index in [0, count), each index once,
  // spread over the workers; returns when all calls have returned.
  void parallel_for(std::size_t count, const std::function<void(int, std::size_t)>& body);

 private:
  void work(int worker);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, std::size_t)>* body_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  int busy_ = 0;
  unsigned long generation_ = 0;
  bool stopping_ = false;
};

// The number of threads "all cores" means here.
int hardware_threads();

}  // namespace tessera::render
