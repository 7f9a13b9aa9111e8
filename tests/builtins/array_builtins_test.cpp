// Array builtins through the dispatcher: dimensions, refused sizes, defaults and deep copies.
#include "builtins/script_fixture.h"

namespace bt {
namespace {

class ArrayBuiltins : public ScriptTest {};

const char* const kSizeMessage = "配列数は1以上を指定してください。";

TEST_F(ArrayBuiltins, CreateRightAlignsOneToThreeDimensions) {
  EXPECT_EQ(result("dim_create#", {5}), "[int 1x1x5: 0 0 0 0 0]");
  EXPECT_EQ(result("dim_create#", {2, 3}), "[int 1x2x3: 0 0 0 0 0 0]");
  EXPECT_EQ(result("dim_create%#", {2, 1, 2}), "[float 2x1x2: 0 0 0 0]");
  EXPECT_EQ(result("dim_create$#", {1, 3}), "[string 1x1x3: '' '' '']");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ArrayBuiltins, RefusedSizesGiveTheDefaultArray) {
  struct Case {
    const char* builtin;
    std::vector<Arg> args;
    const char* want;
    bool message;
  } cases[] = {
      {"dim_create#", {0}, "[int 1x1x1: 0]", true},
      {"dim_create#", {3, -1}, "[int 1x1x1: 0]", true},
      {"dim_create%#", {0}, "[float 1x1x1: 0]", false},  // only the int form speaks of small sizes
      {"dim_create$#", {-2, 2}, "[string 1x1x1: '']", false},
      // A size beyond memory is refused by every form, never allocated short.
      {"dim_create#", {65536, 65536}, "[int 1x1x1: 0]", true},
      {"dim_create%#", {2147483647, 2147483647, 2147483647}, "[float 1x1x1: 0]", true},
      {"dim_create$#", {4096, 4096, 4096}, "[string 1x1x1: '']", true},
      {"dim_create#", {1, 1, 1, 1}, "[int 1x1x1: 0]", false},
      {"dim_create#", {}, "[int 1x1x1: 0]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result(c.builtin, c.args), c.want) << c.builtin << " " << c.args.size();
    std::vector<std::string> want;
    if (c.message) want.push_back(kSizeMessage);
    EXPECT_EQ(errors(), want) << c.builtin;
  }
}

TEST_F(ArrayBuiltins, ReleaseGivesAFreshDefault) {
  std::string body = call("dim_create#", {1000}) + call("dim_release#", {}) +
                     call("dim_release%#", {}) + call("dim_release$#", {});
  std::vector<std::string> got = run(body);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1], "[int 1x1x1: 0]");
  EXPECT_EQ(got[2], "[float 1x1x1: 0]");
  EXPECT_EQ(got[3], "[string 1x1x1: '']");
  // Assigning the default drops the last reference of the big array.
  run(call("dim_create#", {1000}) + "set.ai.p @big#\n" + call("dim_release#", {}) +
      "set.ai.p @big#\npush @big#\nbcall.d probe 1\n");
}

TEST_F(ArrayBuiltins, CopiesShareNothingWithTheirSource) {
  std::string body =
      // A string array with a text in element 0, copied, then the copy changed.
      push(Arg(3)) + "\nbcall dim_create$# 1\nset.as.p @src$#\n" + push(Arg("ソ")) +
      "\npush.i 0\neset.s.p @src$# 1\n" + "push @src$#\nbcall dim_copy$# 1\nset.as.p @cp$#\n" +
      push(Arg("y")) + "\npush.i 0\neset.s.p @cp$# 1\n" + push(Arg("z")) +
      "\npush.i -1\neset.s.p @cp$# 1\n" +
      "push @src$#\nbcall.d probe 1\npush @cp$#\nbcall.d probe 1\n"
      // An int array of two dimensions keeps its shape and elements; changing the copy leaves it.
      "push.i 3\npush.i 2\nbcall dim_create# 2\nset.ai.p @a#\n"
      "push.i 7\npush.i 2\npush.i 1\neset.i.p @a# 2\n"
      "push @a#\nbcall dim_copy# 1\nset.ai.p @b#\npush @b#\nbcall.d probe 1\n"
      "push.i 9\npush.i 0\npush.i 0\neset.i.p @b# 2\npush @a#\nbcall.d probe 1\n"
      // Float arrays copy their bits.
      "push.i 2\nbcall dim_create%# 1\nset.af.p @f%#\npush.f 2.5\npush.i 1\neset.f.p @f%# 1\n"
      "push @f%#\nbcall dim_copy%# 1\nbcall.d probe 1\n";
  std::vector<std::string> got = run(body);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "[string 1x1x3: 'ソ' '' '']");
  EXPECT_EQ(got[1], "[string 1x1x3: 'y' '' 'z']");
  EXPECT_EQ(got[2], got[3]);  // the copy of @a# as it was
  EXPECT_NE(got[2].find(" 7"), std::string::npos) << got[2];
  EXPECT_EQ(got[2].substr(0, 11), "[int 1x2x3:");
  EXPECT_EQ(got[4], "[float 1x1x2: 0 2.5]");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ArrayBuiltins, CopyOfAValueOfAnotherTypeIsTheDefault) {
  EXPECT_EQ(result("dim_copy#", {5}), "[int 1x1x1: 0]");
  EXPECT_EQ(result("dim_copy$#", {"text"}), "[string 1x1x1: '']");
  EXPECT_EQ(run("push.i 2\nbcall dim_create# 1\nbcall dim_copy%# 1\nbcall.d probe 1\n")[0],
            "[float 1x1x1: 0]");
}

}  // namespace
}  // namespace bt
