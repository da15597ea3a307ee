/*
 * Runs numbered loop iterations on threads that sleep between loops, with the loop's state guarded
 * by one mutex: parallel_for announces a loop by raising generation_, workers claim indexes until
 * none is left, and the last to finish wakes the caller.
 */
#include "render/thread_pool.h"

namespace tessera::render {

int hardware_threads() {
  unsigned n = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the count is not known.
  return n == 0 ? 1 : static_cast<int>(n);
}

ThreadPool::ThreadPool(int threads) {
  for (int w = 0; w < threads; ++w) workers_.emplace_back([this, w] { work(w); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::parallel_for(std::size_t count,
                              const std::function<void(int, std::size_t)>& body) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  body_ = &body;
  count_ = count;
  next_ = 0;
  busy_ = size();
  ++generation_;
  wake_.notify_all();
  // Waiting for every worker, not just every index, ensures none still needs body_ when it is
  // cleared.
  done_.wait(lock, [this] { return busy_ == 0; });
  body_ = nullptr;
}

void ThreadPool::work(int worker) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    while (next_ < count_) {
      std::size_t index = next_++;
      const auto* body = body_;
      lock.unlock();
      (*body)(worker, index);
      lock.lock();
    }
    if (--busy_ == 0) done_.notify_all();
  }
}

}  // namespace tessera::render
