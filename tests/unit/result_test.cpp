/*
 * Checks how MOZARU_TRY and MOZARU_TRY_ASSIGN leave a function on failure and hand its error to
 * the caller. Small helpers use the macros and some append a word to the caller's vector as they
 * go, so a test can compare the returned error with the steps that ran.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mozaru {
namespace {

Status Fails(std::string why) { return Error{std::move(why), 2}; }
// Code 5 here and code 2 in Fails differ, so a check on the code also tells which helper the error
// came from.
Result<int> Number(bool ok) {
  if (ok) return 7;
  return Error{"no number", 5};
}

// Each step records that it ran, so the tests see where a chain stopped.
Status Chain(bool first_ok, std::vector<std::string>& ran) {
  ran.push_back("first");
  MOZARU_TRY(first_ok ? Status() : Fails("first failed"));
  ran.push_back("second");
  MOZARU_TRY(Fails("second failed"));
  ran.push_back("after");
  return {};
}

Result<std::string> Doubled(bool ok, std::vector<std::string>& ran) {
  MOZARU_TRY_ASSIGN(int number, Number(ok));
  ran.push_back("taken");
  std::string text;
  // Here the macro assigns to an existing variable, while the use above declares its own. The 7
  // becomes "7", and the sum below "77".
  MOZARU_TRY_ASSIGN(text, Result<std::string>(std::to_string(number)));
  return text + text;
}

TEST(ResultTest, TryStopsAtTheFirstFailureAndKeepsItsError) {
  std::vector<std::string> ran;
  Status first = Chain(false, ran);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.message(), "first failed");
  EXPECT_EQ(first.error().code, 2);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});

  ran.clear();
  Status second = Chain(true, ran);
  EXPECT_EQ(second.message(), "second failed");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST(ResultTest, TryAssignTakesTheValueOrReturnsTheError) {
  std::vector<std::string> ran;
  Result<std::string> good = Doubled(true, ran);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "77");
  EXPECT_EQ(ran, std::vector<std::string>{"taken"});

  ran.clear();
  Result<std::string> bad = Doubled(false, ran);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "no number");
  EXPECT_EQ(bad.error().code, 5);
  EXPECT_TRUE(ran.empty());
}

// A value that cannot be copied is moved out of the Result, and a Result
// failing inside a function that returns Status hands on its error.
Status TakeOwned(bool ok, std::unique_ptr<int>& into) {
  MOZARU_TRY_ASSIGN(into,
                    ok ? Result<std::unique_ptr<int>>(std::make_unique<int>(3))
                       : Result<std::unique_ptr<int>>(Error{"none"}));
  return {};
}

TEST(ResultTest, TryAssignMovesAndCrossesIntoStatus) {
  std::unique_ptr<int> owned;
  ASSERT_TRUE(TakeOwned(true, owned).ok());
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(*owned, 3);
  // Emptied first, so a null pointer after the failing call shows that nothing was assigned.
  owned.reset();
  Status failed = TakeOwned(false, owned);
  EXPECT_EQ(failed.message(), "none");
  EXPECT_EQ(owned, nullptr);
}

}  // namespace
}  // namespace mozaru
