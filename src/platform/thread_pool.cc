/*
 * Runs queued loops on worker threads that share one deque, one mutex and two condition variables.
 * A worker takes the next index of the earliest loop that still has one, runs the body with the
 * mutex released, then counts the index as done. The worker that empties the deque signals
 * finished_, which wait() and through it the destructor depend on.
 */
#include "platform/thread_pool.h"

namespace tessera {

int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

ThreadPool::ThreadPool(int threads) {
  for (int w = 0; w < threads; ++w) workers_.emplace_back([this, w] { work(w); });
}

ThreadPool::~ThreadPool() {
  wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::start(std::size_t count, Body body) {
  if (count == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loops_.push_back(Loop{std::move(body), count});
  }
  wake_.notify_all();
}

void ThreadPool::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return loops_.empty(); });
}

void ThreadPool::work(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // The first loop with an index left to hand out.
    Loop* loop = nullptr;
    for (auto& l : loops_) {
      if (l.next < l.count) {
        loop = &l;
        break;
      }
    }
    if (!loop) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    std::size_t index = loop->next++;
    lock.unlock();
    loop->body(worker, index);  // deque elements stay put while others are added
    lock.lock();
    // With a count of 3, the third completion makes done reach 3. Until then the loop can't be
    // popped, so the pointer stays valid.
    if (++loop->done == loop->count) {
      // Finished loops leave from the front, in order.
      while (!loops_.empty() && loops_.front().done == loops_.front().count) loops_.pop_front();
      if (loops_.empty()) finished_.notify_all();
    }
  }
}

}  // namespace tessera
