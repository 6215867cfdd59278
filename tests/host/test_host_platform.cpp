#include "host_platform.h"

#include <gtest/gtest.h>

using namespace tamarel::host;

TEST(ScaledWindowRect, ScalesOriginAndSizeByMonitorDpi) {
    struct Case {
        int dpi;
        QRect expected;
    };
    const Case cases[] = {
        {96, QRect(10, 10, 1280, 800)},   {120, QRect(12, 12, 1600, 1000)},
        {144, QRect(15, 15, 1920, 1200)}, {168, QRect(17, 17, 2240, 1400)}, // 17.5 is truncated
        {192, QRect(20, 20, 2560, 1600)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledWindowRect(QPoint(10, 10), QSize(1280, 800), c.dpi), c.expected) << "dpi " << c.dpi;
}

TEST(ToUtf8, ConvertsValidTextAndEmptiesInvalidText) {
    struct Case {
        const char16_t* input;
        std::string expected;
    };
    const char16_t unpairedHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t unpairedLowAtEnd[] = {u'a', 0xDE00, 0};
    const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
    const Case cases[] = {
        {nullptr, ""},
        {u"", ""},
        {u"--perfil", "--perfil"},
        {u"Bogotá año", "Bogot\xC3\xA1 a\xC3\xB1o"},
        {u"\u2212", "\xE2\x88\x92"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {unpairedHigh, ""},
        {unpairedLowAtEnd, ""},
        {highAtEnd, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.input), c.expected);
}

TEST(ToUtf8, ReadsAtMost32767Characters) {
    std::u16string longText(40000, u'a');
    EXPECT_EQ(ToUtf8(longText.c_str()).size(), 32767u);
}

namespace {

// A byte array of the whole literal, NULs included, without the literal's own terminator.
template <std::size_t N> QByteArray raw(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

} // namespace

TEST(ArgumentsFromCommandLine, DropsTheProgramPathAndKeepsTheOrder) {
    const QByteArray cmdline = raw("/opt/tamarel/tamarel\0--uno\0dos tres\0Bogot\xC3\xA1\0");
    EXPECT_EQ(ArgumentsFromCommandLine(cmdline),
              (std::vector<std::string>{"--uno", "dos tres", "Bogot\xC3\xA1"}));
}

TEST(ArgumentsFromCommandLine, EdgeCases) {
    EXPECT_TRUE(ArgumentsFromCommandLine(QByteArray()).empty());
    EXPECT_TRUE(ArgumentsFromCommandLine(raw("tamarel\0")).empty());
    // An empty argument stays, in its place.
    EXPECT_EQ(ArgumentsFromCommandLine(raw("tamarel\0\0b\0")), (std::vector<std::string>{"", "b"}));
    // Bytes that are not UTF-8 arrive as the empty text, like an unpaired surrogate.
    EXPECT_EQ(ArgumentsFromCommandLine(raw("tamarel\0a\xFFz\0ok\0")), (std::vector<std::string>{"", "ok"}));
}

TEST(CommandLineArgumentsUtf8, GivesThisProcessArgumentsWithoutItsPath) {
    // The test runner starts this program without arguments of its own unless a filter is given.
    for (const std::string& a : CommandLineArgumentsUtf8())
        EXPECT_NE(a.find("--gtest"), std::string::npos) << a;
}

TEST(TitleBarDarkFor, FollowsTheDesktopColourScheme) {
    EXPECT_EQ(TitleBarDarkFor(std::nullopt), std::nullopt);
    EXPECT_EQ(TitleBarDarkFor(0u), false);
    EXPECT_EQ(TitleBarDarkFor(1u), true);
    EXPECT_EQ(TitleBarDarkFor(2u), false);
}
