// Translated formats against the program's own: a translation is used only when it takes the
// same arguments in the same order, or none.
#include "shell/text_format.h"

#include <gtest/gtest.h>

namespace vorlan::shell {
namespace {

// Checks the format rules from a table: FormatAccepted must give each row's verdict, and
// ChooseFormat must fall back to own where the candidate is refused. A second test checks the
// argument lists themselves.
struct FormatCase {
    const char16_t* own;
    const char16_t* candidate;
    bool accepted;
    const char* why;
};

// The caller passes what own asks for, so a candidate is judged by what it would read: %3i takes
// one int like %d, but %*d takes two. Taking only some is refused too, as with %d against %d-%d.
constexpr FormatCase FormatCases[] = {
    {u"スロット%dに状態を保存しました", u"Slot %d saved", true, "same conversion"},
    {u"スロット%dに状態を保存しました", u"%s saved", false, "a string for a number"},
    {u"スロット%dに状態を保存しました", u"", true, "no conversions"},
    {u"スロット%dに状態を保存しました", u"%d %d", false, "one argument too many"},
    {u"スロット%dに状態を保存しました", u"100%% %d", true, "%% takes nothing"},
    {u"スロット%dに状態を保存しました", u"Slot %3i saved", true, "width, and i for d"},
    {u"スロット%dに状態を保存しました", u"Slot %n", false, "%n writes memory"},
    {u"スロット%dに状態を保存しました", u"Slot %", false, "cut-off conversion"},
    {u"スロット%dに状態を保存しました", u"Slot %*d", false, "a width argument"},
    {u"スロット%dに状態を保存しました", u"Slot %lld", false, "a 64-bit argument"},
    {u"セーブスロット範囲%d～%dが選択されました", u"Range %d-%d", true, "two in order"},
    {u"セーブスロット範囲%d～%dが選択されました", u"Range %d", false, "one fewer"},
    {u"%s に保存されました", u"Saved to %s", true, "a string"},
    {u"%s に保存されました", u"Saved to %ls", false, "another string width"},
    {u"%s は存在しません\nこのディレクトリを作成しますか？", u"%s missing. Create?", true, ""},
    {u"VORLAN - %s", u"VORLAN - %d", false, "a number for a string"},
};

TEST(TextFormat, TranslationIsUsedOnlyWithTheProgramsConversions) {
    for (const FormatCase& c : FormatCases) {
        EXPECT_EQ(FormatAccepted(c.own, c.candidate), c.accepted) << c.why;
        EXPECT_EQ(ChooseFormat(c.own, c.candidate), c.accepted ? c.candidate : c.own) << c.why;
    }
}

TEST(TextFormat, ArgumentsAreListedInOrder) {
    using A = FormatArgument;
    // Each * takes an int of its own, so %*.*s gives Int, Int, String; %c gives Int because a char
    // is promoted when passed.
    EXPECT_EQ(FormatArguments(u"%d : %04d/%02d %s %-5.2f %p %c %x %llu %*.*s"),
              (std::vector<A>{A::Int, A::Int, A::Int, A::String, A::Double, A::Pointer, A::Int,
                              A::Int, A::Int64, A::Int, A::Int, A::String}));
    EXPECT_EQ(FormatArguments(u"plain 100%%"), std::vector<A>{});
    // An unknown conversion gives nullopt, unlike the empty list of a format without arguments.
    EXPECT_EQ(FormatArguments(u"%q"), std::nullopt);
}

} // namespace
} // namespace vorlan::shell
