// Readings of a child's process tree: a descendant's CPU time and memory
// count for the child that started it.
#include "platform/process_stats.h"

#include <gtest/gtest.h>

#include "fixtures/child_lines.h"
#include "fixtures/fake_child.h"

namespace {

using namespace std::chrono_literals;
using testing_support::fakeChild;
using testing_support::readLine;

TEST(ProcessStats, CountsTheWholeTreeOfEachChild) {
  auto spinner = platform::spawn(fakeChild({"spin", "300"}));
  auto sleeper = platform::spawn(fakeChild({"sleep", "30"}));
  ASSERT_TRUE(spinner && sleeper);
  // The child has printed its line only once the grandchild's work is done, so the reading below
  // includes that time.
  ASSERT_EQ(readLine(**spinner), "spun") << "the grandchild has burnt its CPU time";

  // There is one reading per child, in the order given.
  const auto readings = platform::treeUsage({spinner->get(), sleeper->get()});
  ASSERT_EQ(readings.size(), 2u);
  ASSERT_TRUE(readings[0] && readings[1]);
  EXPECT_GE(readings[0]->cpu, 250ms) << "the grandchild's time is the child's";
  // A sleeping tree uses almost no CPU, which shows the readings are not swapped or shared.
  EXPECT_LT(readings[1]->cpu, 100ms);
  EXPECT_GT(readings[0]->residentBytes, 100u * 1024);
  EXPECT_GT(readings[1]->residentBytes, 100u * 1024);
}

TEST(ProcessStats, AnEndedChildHasNoReading) {
  auto child = platform::spawn(fakeChild({"exit", "0"}));
  ASSERT_TRUE(child);
  (*child)->wait();
  const auto readings = platform::treeUsage({child->get()});
  ASSERT_EQ(readings.size(), 1u);
  // A child that has been waited for gives an empty reading, not a zero one.
  EXPECT_FALSE(readings[0]);
  // No children gives no readings.
  EXPECT_TRUE(platform::treeUsage({}).empty());
}

}  // namespace
