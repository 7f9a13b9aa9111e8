// The one argument reader: a call that passes fewer arguments than its builtin's signature reads
// each missing one as its default, never the caller's values below; arguments beyond the
// signature are not seen; values of another type convert one way for every builtin.
#include "builtins/script_fixture.h"

#include <cstdio>

#include "host/headless/settings_testing.h"
#include "host/settings.h"
#include "platform/env.h"
#include "platform/random.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/dispatch.h"

namespace bt {
namespace {

class Arguments : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    host::settings_set_root(dir.path() + "/store");
  }
  void TearDown() override {
    host::settings_set_root("");
    ScriptTest::TearDown();
  }
  // The builtin's result, then the value the caller had left below the arguments, and the
  // reports of the call.
  std::vector<std::string> below(const std::string& builtin, const std::vector<Arg>& args) {
    std::vector<std::string> got = run("push.i 77\n" + call(builtin, args) + "bcall.d probe 1\n");
    for (const std::string& e : errors()) got.push_back("report " + e);
    return got;
  }
  testing_support::TempDir dir;
};

struct Short {
  const char* builtin;
  std::vector<Arg> passed;  // fewer than the signature takes
  std::vector<Arg> full;    // the same with the missing ones given as their defaults
};

TEST_F(Arguments, AShortCallReadsTheMissingOnesAsTheirDefaults) {
  const Short rows[] = {
      {"rand", {}, {0}},
      {"abs", {}, {0}},
      {"max", {5}, {5, 5}},
      {"timer_progress", {1000}, {1000, 0, 0}},
      {"sin%", {}, {0.0f}},
      {"itoa$", {}, {0}},
      {"strmid$", {"abcdef", 2}, {"abcdef", 2, 0}},
      {"strleft$", {"abc"}, {"abc", 0}},
      {"strsplit$", {"a,b"}, {"a,b", 0}},
      {"strcmp", {"a"}, {"a", ""}},
      {"strlen", {}, {""}},
      {"dim_create#", {}, {1}},
      {"file_read", {}, {0}},
      {"reg_read", {"Missing"}, {"Missing", 0}},
      {"reg_read$", {"Missing"}, {"Missing", ""}},
      {"get_variable", {}, {""}},
      {"thread_is_alive", {}, {0}},
      {"bi_async_key_state", {}, {0}},
  };
  for (const Short& r : rows) {
    rand_seed(1);
    std::vector<std::string> short_call = below(r.builtin, r.passed);
    rand_seed(1);
    std::vector<std::string> full_call = below(r.builtin, r.full);
    EXPECT_EQ(short_call, full_call) << r.builtin;
    ASSERT_GE(short_call.size(), 2u) << r.builtin;
    EXPECT_EQ(short_call[1], "77") << r.builtin;  // the caller's value is left alone
  }
}

TEST_F(Arguments, RandWithoutArgumentIsTheZeroSeedNotTheCallersValue) {
  rand_seed(1);
  std::vector<std::string> want = {"0", "77", "report 乱数の種に０が指定されました。"};
  EXPECT_EQ(below("rand", {}), want);
  EXPECT_EQ(rand_next(), 41);  // nothing was drawn
}

struct Extra {
  const char* builtin;
  std::vector<Arg> passed;  // more than the signature takes
  std::vector<Arg> exact;
};

TEST_F(Arguments, ArgumentsBeyondTheSignatureAreIgnored) {
  const Extra rows[] = {
      {"strlen", {"abc", 9, "x"}, {"abc"}},
      {"abs", {-4, 7}, {-4}},
      {"itoa$", {12, "x"}, {12}},
      {"strmid$", {"abcdef", 1, 2, 99}, {"abcdef", 1, 2}},
      {"dim_create#", {2, 3, 4, 5}, {2, 3, 4}},
      {"reg_read$", {"Missing", "dflt", "more"}, {"Missing", "dflt"}},
      {"bi_rand_float", {3}, {}},
  };
  for (const Extra& r : rows) {
    rand_seed(1);
    std::vector<std::string> more = below(r.builtin, r.passed);
    rand_seed(1);
    std::vector<std::string> exact = below(r.builtin, r.exact);
    EXPECT_EQ(more, exact) << r.builtin;
    ASSERT_GE(more.size(), 2u) << r.builtin;
    EXPECT_EQ(more[1], "77") << r.builtin;  // one result replaced every argument
  }
  EXPECT_EQ(result("dim_create#", {1, 1, 2, 5}), "[int 1x1x2: 0 0]");
}

// A test builtin that reads its arguments through every reader and gives them back as text.
int bi_readings(const vm_call& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%d %d %g %g [%.*s] [%.*s] %d given=%d", c.int_arg(1),
                c.int_arg(2), static_cast<double>(c.float_arg(1)),
                static_cast<double>(c.float_arg(3)), static_cast<int>(c.text_arg(1).size()),
                c.text_arg(1).data(), static_cast<int>(c.text_arg(4).size()), c.text_arg(4).data(),
                c.value_arg(5).type, c.given());
  vm_push_string(text);
  return 0;
}

TEST_F(Arguments, EveryReaderConvertsOneWayAndReadsDefaults) {
  ASSERT_TRUE(vm_builtin_add_extra(
      {"readings", 0x7E57B0A1, VM_BUILTIN_REGULAR, "v|i=-7f=2.5s=\"dflt\"v", bi_readings}));
  struct Row {
    std::vector<Arg> args;
    const char* want;
  } rows[] = {
      // Nothing passed: argument 1 has no default (0, 0, ""), the rest read their own.
      {{}, "'0 -7 0 2.5 [] [dflt] 0 given=0'"},
      // An int by its value; a float truncated; a text is no number.
      {{3}, "'3 -7 3 2.5 [] [dflt] 0 given=1'"},
      {{2.7f}, "'2 -7 2.7 2.5 [] [dflt] 0 given=1'"},
      {{-2.7f}, "'-2 -7 -2.7 2.5 [] [dflt] 0 given=1'"},
      {{3e9f}, "'-2147483648 -7 3e+09 2.5 [] [dflt] 0 given=1'"},
      {{"12"}, "'0 -7 0 2.5 [12] [dflt] 0 given=1'"},
      // Passed arguments replace the defaults; a number is no text.
      {{1, 5, 0.5f, 9, "t", 8}, "'1 5 1 0.5 [] [] 2 given=5'"},
  };
  for (const Row& r : rows) EXPECT_EQ(result("readings", r.args), r.want);
}

TEST_F(Arguments, ATextReadsUpToItsFirstNul) {
  EXPECT_EQ(run("push.s \"ab\\x00cd\"\nbcall strlen 1\nbcall.d probe 1\n"),
            std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace bt
