/*
 * Feeds M4TRio_fread_str text from memory and checks the token, the returned count and the
 * warnings that reach the log window.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/FileTokens.h"
#include "support/LogEnv.h"

using m4tr::test::LogEnv;

namespace
{
std::string ReadToken(const std::string& text, int* consumed = nullptr)
{
    // The stream is opened for reading only, so the cast leads to no write into the constant text.
    std::FILE* f = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::string out;
    int n = M4TRio_fread_str(f, out);
    std::fclose(f);
    if (consumed)
        *consumed = n;
    return out;
}
} // namespace

TEST(FileTokens, TokenReaderGroupsQuotedBlanks)
{
    LogEnv log;
    int consumed = 0;
    EXPECT_EQ(ReadToken("ab\"c d\"", &consumed), "abc d");
    // The count covers the characters read, quotes included: seven here for a token of five.
    EXPECT_EQ(consumed, 7);
    EXPECT_EQ(ReadToken("  \r\n\tword next"), "word");
    EXPECT_EQ(ReadToken("\"my map\" x"), "my map");
    EXPECT_EQ(ReadToken(""), "");
    EXPECT_TRUE(log.LogView.Texts().empty());
    EXPECT_EQ(ReadToken("\"a\nb\""), "ab");
    EXPECT_EQ(ReadToken("\"open"), "open");
    EXPECT_EQ(log.LogView.Texts(), (std::vector<std::string>{"M4TRio_fread_str warning:\r\n - newline in string\r\n",
                                                             "M4TRio_fread_str warning:\r\n - string open at EOF\r\n"}));
}
