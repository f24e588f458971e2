// Path helpers against the behaviour the shell path functions give these paths.
#include "shell/path_utils.h"

#include <gtest/gtest.h>
#include <string>

namespace vorlan::shell {
namespace {

// Tables of paths are run through the path helpers, and each row carries a text that names the
// case when it fails. Helpers that edit their argument get a fresh copy of the row's path, while
// the others return a new value. Narrow turns both sides into plain strings for the comparison; it
// cuts each unit down to one char, so it suits ASCII paths alone. The last test replaces the
// system call behind ReadGrowingString with a fake that cuts long names.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Also used by the StripPath and RemoveFileSpec tests, where path is the text before the edit and
// expected the text after it.
struct AbsoluteCase {
    const char16_t* path;
    const char16_t* expected;
    const char* why;
};

TEST(MakeAbsolutePath, JoinsRelativePathsToTheProgramFolder) {
    // Dots are resolved while joining: a\.\b\..\c under C:\Emu drops the single dot, then b
    // together with the double dot, and leaves C:\Emu\a\c. A path that is already absolute skips
    // this step, so its dots stay.
    const AbsoluteCase cases[] = {
        {u"save", u"C:\\Emu\\save", "plain folder name"},
        {u"..\\data", u"C:\\data", "dots climb out of the program folder"},
        {u"D:\\x\\..\\y", u"D:\\x\\..\\y", "an absolute path is returned unchanged, dots included"},
        {u".\\save\\", u"C:\\Emu\\save\\", "the default folders keep their trailing separator"},
        {u"\\root", u"\\root", "a path from the drive's root is not relative"},
        {u"..\\..\\..\\up", u"C:\\up", "dots never climb above the drive"},
        {u"a\\.\\b\\..\\c", u"C:\\Emu\\a\\c", "mixed dot components"},
    };
    for (const AbsoluteCase& c : cases)
        EXPECT_EQ(Narrow(MakeAbsolutePath(c.path, u"C:\\Emu")), Narrow(c.expected)) << c.why;
}

// The settings store keeps the program folder with its trailing backslash and resolves the
// folders of its file against it.
TEST(MakeAbsolutePath, ResolvesAgainstAProgramFolderWithItsTrailingSeparator) {
    const AbsoluteCase cases[] = {
        {u".\\save\\", u"C:\\Prog\\save\\", "the default folders"},
        {u"save", u"C:\\Prog\\save", "a bare name"},
        {u"..\\Other\\", u"C:\\Other\\", "a double dot climbs out"},
        {u"a\\..\\b\\.\\c", u"C:\\Prog\\b\\c", "dots inside the path"},
        {u"D:\\x\\..\\y", u"D:\\x\\..\\y", "an absolute path stays as stored"},
        {u"\\\\server\\share\\", u"\\\\server\\share\\", "a network path is absolute"},
    };
    for (const AbsoluteCase& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.path, u"C:\\Prog\\"), c.expected) << c.why;
}

struct AppendCase {
    const char16_t* path;
    const char16_t* tail;
    const char16_t* expected;
    const char* why;
};

TEST(AppendPath, PutsExactlyOneSeparatorBetween) {
    // Whichever side brings the separator, one remains. A tail with a drive is complete by itself
    // and is not joined, and an empty tail adds nothing, not even a separator.
    const AppendCase cases[] = {
        {u"C:\\Emu", u"save", u"C:\\Emu\\save", "separator added"},
        {u"C:\\Emu\\", u"save", u"C:\\Emu\\save", "separator already there"},
        {u"C:\\Emu", u"\\save", u"C:\\Emu\\save", "leading separator of the tail skipped"},
        {u"C:\\", u"save", u"C:\\save", "drive root"},
        {u"C:\\Emu", u"D:\\other", u"D:\\other", "a tail with a drive replaces the path"},
        {u"C:\\Emu", u"", u"C:\\Emu", "empty tail"},
    };
    for (const AppendCase& c : cases) {
        // AppendPath works in place, so every row starts from its own string.
        std::u16string path = c.path;
        EXPECT_TRUE(AppendPath(path, c.tail)) << c.why;
        EXPECT_EQ(Narrow(path), Narrow(c.expected)) << c.why;
    }
}

struct ExtensionCase {
    const char16_t* path;
    const char16_t* extension;
    const char* why;
};

TEST(GetExtension, FindsTheTextAfterTheLastDotOfTheName) {
    // The search belongs to the last component: in C:\dir.old\file the dot comes before the final
    // backslash and does not count. No extension is reported as empty text, which is also the
    // answer for a name that ends in its dot.
    const ExtensionCase cases[] = {
        {u"image.PNG", u"PNG", "case kept"},
        {u"a.b.bmp", u"bmp", "last dot wins"},
        {u"name.", u"", "a name ending in a dot has no extension"},
        {u"C:\\dir.old\\file", u"", "a dot in a folder name is not the file's extension"},
        {u"file.a b", u"", "a dot followed by a space begins no extension"},
        {u"noext", u"", "no dot at all"},
        {u"C:\\Emu\\game.sfc", u"sfc", "full path"},
    };
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(Narrow(GetExtension(c.path)), Narrow(c.extension)) << c.why;
}

TEST(ExtractExtension, ReplacesThePathOnlyWhenThereIsAnExtension) {
    std::u16string with = u"image.PNG";
    EXPECT_TRUE(ExtractExtension(with));
    EXPECT_EQ(Narrow(with), "PNG");

    // Without an extension the path must come back untouched, so a caller can still use it after a
    // false result.
    std::u16string without = u"C:\\dir.old\\file";
    EXPECT_FALSE(ExtractExtension(without));
    EXPECT_EQ(Narrow(without), "C:\\dir.old\\file");
}

TEST(MatchesListedExtension, KeepsOnlyNamesWhoseOwnExtensionIsThePatterns) {
    // Windows also compares a search pattern with a file's short name, so *.dll can list
    // filter.dll_off, whose short extension is DLL. The helper looks at the long name again to
    // drop such files.
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool kept;
        const char* why;
    };
    // The name is tested just when the pattern ends in a star and one plain extension. A full
    // name, a second dot, a wildcard in the extension or no extension at all turns the test off
    // and keeps whatever was listed.
    const Case cases[] = {
        {u"filter.dll", u"C:\\Emu\\plugin\\*.dll", true, "a plug-in"},
        {u"FILTER.DLL", u"C:\\Emu\\plugin\\*.dll", true, "the case of the name aside"},
        {u"filter.dll", u"*.DLL", true, "the case of the pattern aside"},
        {u"my.filter.dll", u"*.dll", true, "only the last dot counts"},
        {u"filter.dll_off", u"C:\\Emu\\plugin\\*.dll", false,
         "switched off by its name; listed through its short name"},
        {u"filter.dllx", u"*.dll", false, "a longer extension"},
        {u"filter.dl", u"*.dll", false, "a shorter extension"},
        {u"dll", u"*.dll", false, "no extension at all"},
        {u"filter.dll.bak", u"*.dll", false, "the extension is the last one"},
        {u"board.rpi", u"D:/x/*.rpi", true, "a forward slash before the pattern"},
        {u"game.0.png", u"C:\\shots\\game.0.png", true, "a plain name is kept as listed"},
        {u"a.txt", u"C:\\shots\\*", true, "a pattern without an extension keeps all"},
        {u"a.tar.gz", u"*.tar.gz", true, "a pattern with two dots keeps all"},
        {u"a.sfc_old", u"*.s?c", true, "a wildcard in the extension keeps all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesListedExtension(c.name, c.pattern), c.kept) << c.why;
}

TEST(StripPath, KeepsTheLastComponent) {
    const AbsoluteCase cases[] = {
        {u"C:\\Emu\\lang\\jp.dll", u"jp.dll", "full path"},
        {u"jp.dll", u"jp.dll", "already a name"},
        {u"C:jp.dll", u"jp.dll", "drive-relative name"},
        {u"C:\\Emu\\lang\\", u"lang\\", "a trailing separator stays with the last folder"},
    };
    for (const AbsoluteCase& c : cases) {
        std::u16string path = c.path;
        StripPath(path);
        EXPECT_EQ(Narrow(path), Narrow(c.expected)) << c.why;
    }
}

TEST(RemoveFileSpec, LeavesTheFolder) {
    // The separator goes with the name, except at the drive root: C: without its backslash would
    // mean the current folder of that drive.
    const AbsoluteCase cases[] = {
        {u"C:\\Emu\\vorlan.exe", u"C:\\Emu", "program in a folder"},
        {u"C:\\vorlan.exe", u"C:\\", "program at the drive root keeps the root"},
        {u"vorlan.exe", u"", "bare name"},
    };
    for (const AbsoluteCase& c : cases) {
        std::u16string path = c.path;
        RemoveFileSpec(path);
        EXPECT_EQ(Narrow(path), Narrow(c.expected)) << c.why;
    }
}

// A stand-in for the module-name call: it cuts the name to the buffer and returns the buffer
// size when it had to cut, as the platform's call does.
struct CuttingSource {
    std::u16string name;
    // Lets a test see how often the reader had to ask again.
    int calls = 0;
    std::uint32_t operator()(char16_t* buffer, std::uint32_t size) {
        ++calls;
        // One place is kept for the terminator, so size must be at least 1; zero would wrap to a
        // huge value.
        const std::size_t fit = std::min<std::size_t>(name.size(), size - 1);
        name.copy(buffer, fit);
        // copy writes no terminator of its own.
        buffer[fit] = u'\0';
        // A result below size is the full length without the terminator, and a result equal to
        // size means the name was cut. With size 256, a name of 255 returns 255 and fits, while
        // one of 256 returns 256 with just 255 characters stored.
        return name.size() < size ? static_cast<std::uint32_t>(name.size()) : size;
    }
};

TEST(ReadGrowingString, ReadsNamesLongerThanTheFirstBuffer) {
    // 255 and 256 lie on either side of that limit, and 600 needs far more room.
    for (const std::size_t length :
         {std::size_t{10}, std::size_t{255}, std::size_t{256}, std::size_t{600}}) {
        CuttingSource source{std::u16string(length, u'x'), 0};
        // Captures by reference, so the calls are counted in source itself and not in a copy.
        auto ask = [&source](char16_t* b, std::uint32_t s) { return source(b, s); };
        EXPECT_EQ(ReadGrowingString(ask).size(), length) << "name of " << length;
    }
    CuttingSource exact{std::u16string(256, u'y'), 0};
    auto ask = [&exact](char16_t* b, std::uint32_t s) { return exact(b, s); };
    ReadGrowingString(ask);
    // The first answer equals the buffer size and must be read as cut, even though the number is
    // also the true length. The second call gets the whole name.
    EXPECT_EQ(exact.calls, 2) << "a name that fills the buffer exactly was cut";
}

} // namespace
} // namespace vorlan::shell
