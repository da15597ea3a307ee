#include "platform/lookahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessera {
namespace {

TEST(Lookahead, EveryItemIsWorkedOnceAndTakenInOrder) {
  for (int workers : {0, 1, 2, 7}) {
    const std::size_t n = 200;
    std::vector<std::string> results(n);
    std::vector<std::atomic<int>> times(n);
    {
      Lookahead ahead(n, workers, 4, 1 << 20, [&](std::size_t i) {
        times[i].fetch_add(1);
        results[i] = "item " + std::to_string(i);
        return std::size_t{1};
      });
      EXPECT_LE(ahead.workers(), workers);
      for (std::size_t i = 0; i < n; ++i) {
        if (!ahead.take(i)) {
          // Left to the taker: no worker touches it afterwards.
          times[i].fetch_add(1);
          results[i] = "item " + std::to_string(i);
        }
        EXPECT_EQ(results[i], "item " + std::to_string(i)) << workers << " workers";
        ahead.release(i);
      }
    }
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(times[i].load(), 1);
  }
}

// Runs 60 items of 10 bytes through four workers and a slow taker; returns
// the most items worked and waiting for the taker at once, and the farthest
// ahead of the taker an item was started.
std::pair<std::size_t, std::size_t> crowding(std::size_t window, std::size_t budget) {
  const std::size_t n = 60;
  std::mutex m;
  std::size_t released = 0, finished = 0, most_waiting = 0, most_ahead = 0;
  Lookahead ahead(n, 4, window, budget, [&](std::size_t i) {
    std::lock_guard<std::mutex> hold(m);
    most_ahead = std::max(most_ahead, i - released);
    ++finished;
    most_waiting = std::max(most_waiting, finished - released);
    return std::size_t{10};
  });
  for (std::size_t i = 0; i < n; ++i) {
    if (!ahead.take(i)) {
      std::lock_guard<std::mutex> hold(m);
      ++finished;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    {
      std::lock_guard<std::mutex> hold(m);
      released = i + 1;
    }
    ahead.release(i);
  }
  return {most_waiting, most_ahead};
}

TEST(Lookahead, WorkersStayWithinTheWindow) { EXPECT_LT(crowding(5, 1 << 20).second, 5u); }

TEST(Lookahead, WorkersStopStartingOnceTheBudgetIsFull) {
  // The budget counts worked items only, so each of the four workers may
  // have started one more while the third was finishing.
  const auto [waiting, ahead] = crowding(50, 25);
  EXPECT_LE(waiting, 3u + 4u);
  EXPECT_GE(ahead, 1u);
}

TEST(Lookahead, LeftEarlyWithoutTakingEverything) {
  std::atomic<int> worked{0};
  {
    Lookahead ahead(1000, 3, 8, 1 << 20, [&](std::size_t) {
      worked.fetch_add(1);
      return std::size_t{0};
    });
    ahead.take(0);
    ahead.release(0);
  }
  EXPECT_LE(worked.load(), 10);
}

}  // namespace
}  // namespace tessera
