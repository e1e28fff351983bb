#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/KeptBlocks.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

#ifdef TV_KEPT_BLOCKS_POISON
#include <sanitizer/lsan_interface.h>
#endif

// The sanitizer build checks most of what matters here: a kept block handed
// out twice, a block of one size kept as another, a list used after its
// thread ended, or blocks not given back at thread end all show there as
// errors or leaks.
namespace tv {
namespace {

// Arrays and dictionaries share one block size; the items of an array that
// has not grown have another.
using ContainerBlocks = KeptBlocks<sizeof(PdfArray)>;
using FirstItemBlocks = KeptBlocks<kFirstCapacity * sizeof(PdfObject)>;
constexpr std::uint32_t kBound = ContainerBlocks::kKeptPerSize;

PdfObject MakeNumberedDict(std::int32_t number) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("N", PdfObject::MakeInt(number));
  dict.GetDict()->Add("Type", PdfObject::MakeName("Page"));
  return dict;
}

PdfObject MakeArrayOf(std::int32_t count) {
  PdfObject array = PdfObject::MakeArray(nullptr);
  for (std::int32_t i = 0; i < count; ++i) array.GetArray()->Add(PdfObject::MakeInt(i));
  return array;
}

// Each test's thread starts with no kept blocks and gives them all back when
// it ends.
template <typename Body>
void RunOnNewThread(Body body) {
  std::thread(body).join();
}

TEST(KeptBlocksTest, AThreadKeepsNoMoreThanTheBound) {
  RunOnNewThread([] {
    EXPECT_EQ(ContainerBlocks::KeptOnThisThread(), 0u);
    std::vector<PdfObject> values;
    for (std::int32_t i = 0; i < 3 * static_cast<std::int32_t>(kBound); ++i) {
      values.push_back(MakeArrayOf(1));
    }
    values.clear();
    EXPECT_EQ(ContainerBlocks::KeptOnThisThread(), kBound);
    EXPECT_EQ(FirstItemBlocks::KeptOnThisThread(), kBound);

    // The kept blocks serve the next values, which read back whole.
    for (std::int32_t i = 0; i < 10; ++i) values.push_back(MakeNumberedDict(i));
    EXPECT_EQ(ContainerBlocks::KeptOnThisThread(), kBound - 10);
    for (std::int32_t i = 0; i < 10; ++i) {
      EXPECT_EQ(values[static_cast<std::size_t>(i)].GetDict()->Lookup("N").GetInt(), i);
    }
  });
}

TEST(KeptBlocksTest, OnlyTheFirstStorageOfAGrowingContainerIsKept) {
  RunOnNewThread([] {
    PdfObject array = MakeArrayOf(1);
    array.GetArray()->Add(PdfObject::MakeInt(1));
    EXPECT_EQ(FirstItemBlocks::KeptOnThisThread(), 0u);
    for (std::int32_t i = 2; i < 20; ++i) array.GetArray()->Add(PdfObject::MakeInt(i));
    // 8 -> 16 -> 32 items: the first storage is kept, the 16 went to the heap.
    EXPECT_EQ(array.GetArray()->Capacity(), 32);
    EXPECT_EQ(FirstItemBlocks::KeptOnThisThread(), 1u);
    for (std::int32_t i = 0; i < 20; ++i) EXPECT_EQ(array.GetArray()->Get(i).GetInt(), i);
    array.Release();
    EXPECT_EQ(FirstItemBlocks::KeptOnThisThread(), 1u);

    // A dictionary past its first entries still finds the first of a key.
    PdfObject dict = PdfObject::MakeDict(nullptr);
    for (std::int32_t i = 0; i < 20; ++i) {
      dict.GetDict()->Add("K" + std::to_string(i), PdfObject::MakeInt(i));
    }
    dict.GetDict()->Add("K3", PdfObject::MakeInt(-1));
    EXPECT_EQ(dict.GetDict()->Lookup("K0").GetInt(), 0);
    EXPECT_EQ(dict.GetDict()->Lookup("K3").GetInt(), 3);
    EXPECT_EQ(dict.GetDict()->Lookup("K19").GetInt(), 19);

    // The kept first storage goes to the next small array.
    PdfObject small = MakeArrayOf(8);
    EXPECT_EQ(FirstItemBlocks::KeptOnThisThread(), 0u);
    EXPECT_EQ(small.GetArray()->Get(7).GetInt(), 7);
  });
}

TEST(KeptBlocksTest, ValuesFreedOnAnotherThread) {
  // One thread reads values, another frees them while it reads its own: each
  // thread's blocks are its own, whoever made them.
  constexpr std::int32_t kValues = 4000;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<PdfObject> handed;
  bool done = false;

  std::thread maker([&] {
    for (std::int32_t i = 0; i < kValues; ++i) {
      PdfObject value = MakeNumberedDict(i);
      value.GetDict()->Add("Kids", MakeArrayOf(i % 12));
      std::lock_guard lock(mutex);
      handed.push_back(std::move(value));
      ready.notify_one();
    }
    std::lock_guard lock(mutex);
    done = true;
    ready.notify_one();
  });

  std::thread freer([&] {
    std::int32_t expected = 0;
    for (;;) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return done || !handed.empty(); });
      if (handed.empty()) break;
      PdfObject value = std::move(handed.front());
      handed.pop_front();
      lock.unlock();
      EXPECT_EQ(value.GetDict()->Lookup("N").GetInt(), expected);
      EXPECT_EQ(value.GetDict()->Lookup("Kids").GetArray()->Count(), expected % 12);
      ++expected;
      // Freed here, then this thread's own values take the same blocks.
      value.Release();
      PdfObject own = MakeNumberedDict(-expected);
      EXPECT_EQ(own.GetDict()->Lookup("N").GetInt(), -expected);
      EXPECT_LE(ContainerBlocks::KeptOnThisThread(), kBound);
    }
    EXPECT_EQ(expected, kValues);
  });
  maker.join();
  freer.join();
}

TEST(KeptBlocksTest, AThreadThatOnlyFreesKeepsNothing) {
  std::vector<PdfObject> values;
  RunOnNewThread([&] {
    for (std::int32_t i = 0; i < 10; ++i) values.push_back(MakeNumberedDict(i));
  });
  RunOnNewThread([&] {
    values.clear();
    EXPECT_EQ(ContainerBlocks::KeptOnThisThread(), 0u);
  });
}

TEST(KeptBlocksTest, ValueFreedAfterItsThreadGaveItsBlocksBack) {
  RunOnNewThread([] {
    // Made before the thread's first block is taken, so destroyed after its
    // kept blocks went back to the heap: this value goes to the heap too.
    thread_local PdfObject outliving;
    outliving = MakeNumberedDict(1);
    outliving.GetDict()->Add("Kids", MakeArrayOf(3));
    std::vector<PdfObject> churn;
    for (std::int32_t i = 0; i < 100; ++i) churn.push_back(MakeArrayOf(2));
  });
}

// Freed when the program ends, after the main thread's kept blocks went
// back to the heap.
PdfObject freed_at_exit;

TEST(KeptBlocksTest, ValueFreedWhenTheProgramEnds) {
  freed_at_exit = MakeNumberedDict(7);
  freed_at_exit.GetDict()->Add("Kids", MakeArrayOf(9));
  EXPECT_EQ(freed_at_exit.GetDict()->Lookup("Kids").GetArray()->Count(), 9);
}

#ifdef TV_KEPT_BLOCKS_POISON
// The leak checker reads no poisoned memory, and a kept block is poisoned
// whole: it must still find every block a thread keeps, and still report a
// block handed out from them and lost.

// Fills this thread's kept blocks of every size; no value outlives it.
[[gnu::noinline]] void KeepBlocksOnThisThread() {
  std::vector<PdfObject> values;
  for (std::int32_t i = 0; i < 3 * static_cast<std::int32_t>(kBound); ++i) {
    values.push_back(MakeNumberedDict(i));
    values.back().GetDict()->Add("Kids", MakeArrayOf(i % 8));
  }
}

TEST(KeptBlocksTest, TheLeakCheckerFindsTheKeptBlocks) {
  RunOnNewThread([] {
    KeepBlocksOnThisThread();
    ASSERT_EQ(ContainerBlocks::KeptOnThisThread(), kBound);
    ASSERT_EQ(FirstItemBlocks::KeptOnThisThread(), kBound);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);

    // Some taken again, some kept.
    std::vector<PdfObject> values;
    for (std::int32_t i = 0; i < 10; ++i) values.push_back(MakeNumberedDict(i));
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  });
}

// A block lost on purpose, its address hidden from the leak checker, which
// takes only a plain address for a pointer.
std::atomic<std::uintptr_t> hidden_block{0};
constexpr std::uintptr_t kHiding = ~std::uintptr_t{0};

[[gnu::noinline]] void TakeAndHideAKeptBlock() {
  hidden_block = reinterpret_cast<std::uintptr_t>(ContainerBlocks::Take(sizeof(PdfArray))) ^ kHiding;
}

// Overwrites the stack where the calls before it left addresses.
[[gnu::noinline]] void ScrubTheStack() {
  volatile char scratch[16384];
  for (volatile char& byte : scratch) byte = 0;
}

TEST(KeptBlocksTest, AKeptBlockHandedOutAndLostIsStillALeak) {
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;
  bool checked = false;
  // The thread holds its other kept blocks while the checker looks.
  std::thread holder([&] {
    KeepBlocksOnThisThread();
    TakeAndHideAKeptBlock();
    ScrubTheStack();
    std::unique_lock lock(mutex);
    taken = true;
    changed.notify_all();
    changed.wait(lock, [&] { return checked; });
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return taken; });
  }
  // The checker prints the lost block's report: that is what this expects.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 1);
  {
    std::lock_guard lock(mutex);
    checked = true;
    changed.notify_all();
  }
  holder.join();
  ::operator delete(reinterpret_cast<void*>(hidden_block ^ kHiding));
}
#endif

}  // namespace
}  // namespace tv
