// String lists in one text: written quoted and escaped, read back to the same strings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/param/string_list.h"

namespace {

using Nw::Host::Param::joinStringList;
using Nw::Host::Param::splitStringList;

// The empty third string still joins as a pair of quotes, so splitting gives three strings back.
// The apostrophe is escaped even though the string sits inside double quotes.
TEST(StringList, WritesEachStringQuotedAndReadsItBack) {
    const std::vector<std::string> strings = {"/a b/say \"hi\".png", "it's\\here", ""};
    const std::string text = joinStringList(strings);
    EXPECT_EQ(text, R"("/a b/say \"hi\".png" "it\'s\\here" "")");
    EXPECT_EQ(splitStringList(text), strings);
    EXPECT_EQ(joinStringList({}), "");
    EXPECT_TRUE(splitStringList("  \t ").empty());
}

TEST(StringList, ReadsUnquotedAndSingleQuotedStrings) {
    // A space escaped with a backslash stays inside its bare word, and a double quote that is
    // never closed still ends the last string at the end of the text.
    EXPECT_EQ(splitStringList(R"(one 'two three' fo\ ur "five)"),
              (std::vector<std::string>{"one", "two three", "fo ur", "five"}));
}

} // namespace
