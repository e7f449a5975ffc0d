// links_test.cpp: the lock file under contention. Holders remove the file as they let go,
// so a taker may open or lock a file that is already gone; it must find that out and try
// again, neither refusing the path nor holding "the" lock beside another holder.
#include "host/links.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/test_support.h"

namespace host {
namespace {

TEST(OwnLock, NeverTwoHoldersWhileHoldersComeAndGo) {
    TempDirectory dir("ownlock");
    std::string path = dir.at("modem.lock");
    std::atomic<int> holders{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};  // anything but "held" or "held elsewhere"
    std::vector<std::thread> takers;
    for (int t = 0; t < 8; ++t) {
        takers.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                OwnLock lock = takeOwnLock(path);
                if (lock.outcome == LockOutcome::heldElsewhere) continue;
                if (lock.outcome != LockOutcome::held) {
                    ++refused;
                    continue;
                }
                int now = ++holders;
                int most = mostAtOnce.load();
                while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                --holders;
                ++taken;
                releaseOwnLock(lock);
            }
        });
    }
    for (std::thread& taker : takers) taker.join();
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GT(taken.load(), 0);
}

TEST(OwnLock, AHeldLockIsRefusedAndFreeAgainOnceLetGo) {
    TempDirectory dir("ownlock");
    std::string path = dir.at("modem.lock");
    OwnLock first = takeOwnLock(path);
    ASSERT_EQ(first.outcome, LockOutcome::held) << first.error;
    EXPECT_EQ(takeOwnLock(path).outcome, LockOutcome::heldElsewhere);
    releaseOwnLock(first);
    OwnLock second = takeOwnLock(path);
    EXPECT_EQ(second.outcome, LockOutcome::held);
    releaseOwnLock(second);
}

}  // namespace
}  // namespace host
