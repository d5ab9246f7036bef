// The order and grouping of the scripts the bridge runs in a page.
#include <gtest/gtest.h>

#include "bridge/script_queue.hpp"
#include "fake_platform.hpp"

namespace orvalia {
namespace {

using testing::FakeNativeWindow;

std::string alone_in_batch(const std::string& script) { return "try{" + script + "\n}catch(e){}\n"; }

class ScriptQueueTest : public ::testing::Test {
 protected:
  FakeNativeWindow page{"https://app.example.com/"};
  FakeNativeWindow* shown = &page;  // null once the window is gone
  ScriptQueue queue{[this] { return static_cast<NativeWindow*>(shown); }};
};

TEST_F(ScriptQueueTest, ScriptsGoAloneAndUnchangedWhileNothingIsInFlight) {
  queue.evaluate("a()");
  queue.evaluate("b()");  // a port that reports at once: nothing ever waits
  page.hold_completions = true;
  queue.evaluate("c()");
  ASSERT_TRUE(page.finish_script());
  queue.evaluate("d()");
  EXPECT_EQ(page.scripts, (std::vector<std::string>{"a()", "b()", "c()", "d()"}));
}

TEST_F(ScriptQueueTest, ScriptsHandedOverDuringAnEvaluationGoTogetherInOrderWhenItEnds) {
  page.hold_completions = true;
  for (const char* script : {"a()", "b()", "c()", "d()"}) queue.evaluate(script);
  EXPECT_EQ(page.scripts, std::vector<std::string>{"a()"});
  ASSERT_TRUE(page.finish_script());
  ASSERT_EQ(page.scripts.size(), 2u);
  EXPECT_EQ(page.scripts[1], alone_in_batch("b()") + alone_in_batch("c()") + alone_in_batch("d()"));
  ASSERT_TRUE(page.finish_script());
  EXPECT_FALSE(page.finish_script());  // nothing was waiting: no empty evaluation
  queue.evaluate("e()");
  EXPECT_EQ(page.scripts.back(), "e()");
}

// The page calls again as soon as it has its answer, often before the engine reports the script
// done: the loop's next round ends the evaluation, so that call's answer does not wait for the report.
TEST_F(ScriptQueueTest, TheLoopsNextRoundEndsAnEvaluationThePageHasNotReported) {
  std::vector<std::function<void()>> rounds;
  ScriptQueue paced([this] { return static_cast<NativeWindow*>(shown); },
                    [&rounds](std::function<void()> task) { rounds.push_back(std::move(task)); });
  page.hold_completions = true;
  for (const char* script : {"a()", "b()", "c()"}) paced.evaluate(script);
  ASSERT_EQ(rounds.size(), 1u);
  rounds[0]();
  ASSERT_EQ(page.scripts.size(), 2u);
  EXPECT_EQ(page.scripts[1], alone_in_batch("b()") + alone_in_batch("c()"));
  ASSERT_TRUE(page.finish_script());  // the late report of a(): the batch is still in flight
  paced.evaluate("d()");
  EXPECT_EQ(page.scripts.size(), 2u);
  ASSERT_TRUE(page.finish_script());  // the batch reported first: its round does nothing
  EXPECT_EQ(page.scripts.back(), "d()");
  for (std::size_t i = 1; i < rounds.size(); ++i) rounds[i]();
  EXPECT_EQ(page.scripts.size(), 3u);
}

TEST(ScriptBatch, StopsAtTheByteLimitAndSendsALongScriptAlone) {
  const std::string small(10, 's'), long_script(100, 'l');
  const std::size_t wrapped = alone_in_batch(small).size();
  std::deque<std::string> waiting{long_script, small, small, small, small, long_script};
  EXPECT_EQ(joined_scripts(waiting, 100), long_script);
  EXPECT_EQ(joined_scripts(waiting, 3 * wrapped), alone_in_batch(small) + alone_in_batch(small) + alone_in_batch(small));
  EXPECT_EQ(joined_scripts(waiting, 3 * wrapped), small);  // the next does not fit beside it
  EXPECT_EQ(joined_scripts(waiting, 3 * wrapped), long_script);
  EXPECT_TRUE(waiting.empty());
}

TEST_F(ScriptQueueTest, ScriptsOfAWindowThatIsGoneAreDroppedAndLateCompletionsAreHarmless) {
  page.hold_completions = true;
  queue.evaluate("a()");
  queue.evaluate("b()");
  shown = nullptr;
  ASSERT_TRUE(page.finish_script());
  EXPECT_EQ(page.scripts, std::vector<std::string>{"a()"});

  FakeNativeWindow other("https://app.example.com/");
  other.hold_completions = true;
  {
    ScriptQueue short_lived([&other] { return static_cast<NativeWindow*>(&other); });
    short_lived.evaluate("c()");
    short_lived.evaluate("d()");
  }
  EXPECT_TRUE(other.finish_script());  // the queue has gone: nothing more is sent
  EXPECT_EQ(other.scripts, std::vector<std::string>{"c()"});
}

}  // namespace
}  // namespace orvalia
