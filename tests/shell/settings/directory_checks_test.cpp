// The directory page's folder checks over a fake file system: which folders an apply checks,
// the separator, the offer to create a folder, and the creation of its parents.
#include "platform/com/com_ptr.h"
#include "shell/settings/directory_checks.h"
#include "tests/support/recording_engine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace vorlan::shell {
namespace {

using engine::SettingsBlock;

// Runs the directory checks against folders held in memory, so that the creation order, the
// questions and the stored text can be compared exactly. FakeFiles answers the existence queries
// and refuses a folder whose parent is absent, which turns a wrong creation order into a failure.
// Answer plays the user's reply and records the path it was asked about. The tests go from
// creating a tree and recognising roots, through the check of one settings field, to the apply
// that picks the folders and stops at a failure. Narrowing copies each unit into a char, which is
// exact for the ASCII paths used here.
std::string Narrow(std::u16string_view s) {
    return std::string(s.begin(), s.end());
}

// Folders by their path without a last separator, as Windows names them either way; a drive
// exists only when its root is listed, every share root exists.
class FakeFiles final : public DirectoryFileSystem {
public:
    // The set is stored as given and only queries are normalised by Key, so apart from drive roots
    // the folders must be listed without a last separator or they are never found.
    explicit FakeFiles(std::set<std::u16string> folders) : m_folders(std::move(folders)) {}

    // The count runs over the life of the fake, not per call under test, so one instance has to
    // get by with fewer than 1000 queries before it reports a recursion that never reaches a root.
    bool IsDirectory(std::u16string_view path) override {
        ++m_queries;
        EXPECT_LT(m_queries, 1000) << "endless recursion";
        return m_folders.count(Key(path)) != 0;
    }
    bool CreateFolder(std::u16string_view path) override {
        const std::u16string key = Key(path);
        const std::size_t separator = key.find_last_of(u'\\');
        std::u16string parent = key.substr(0, separator);
        // Cutting C:\a at its separator leaves C:, but drives are listed as C:\, so the separator
        // goes back on before the lookup.
        if (parent.size() == 2 && parent[1] == u':')
            parent += u'\\';
        const bool share_root = parent.starts_with(u"\\\\") && IsRootPath(parent);
        // With no separator substr returned the whole key, so the parent means nothing and the
        // npos test has to refuse first.
        if (separator == std::u16string::npos || (!share_root && !m_folders.count(Key(parent))))
            return false;
        // Refused folders are not recorded, so this list holds the successful creations in their
        // order.
        created.push_back(Narrow(key));
        m_folders.insert(key);
        return true;
    }

    std::vector<std::string> created;

private:
    static std::u16string Key(std::u16string_view path) {
        std::u16string key(path);
        if (key.size() > 3 && key.back() == u'\\')
            key.pop_back();
        return key;
    }
    std::set<std::u16string> m_folders;
    int m_queries = 0;
};

// CheckDirectories gets no program folder as an argument, so the block has to carry it for the
// apply tests.
std::unique_ptr<SettingsBlock> ProgramBlock() {
    auto block = std::make_unique<SettingsBlock>();
    engine::CopySettingsText(block->program_folder, u"C:\\Emu\\");
    return block;
}

// The returned function keeps the pointer, so the vector must outlive it. The path is recorded for
// a no as well as for a yes.
AskCreateFolder Answer(bool yes, std::vector<std::string>* asked) {
    return [yes, asked](const std::u16string& path) {
        asked->push_back(Narrow(path));
        return yes;
    };
}

// One call of CreateDirectoryTree: the folders that exist before it, its result, and the folders
// it makes in order.
struct TreeCase {
    const char16_t* path;
    std::set<std::u16string> present;
    bool result;
    std::vector<std::string> created;
    const char* why;
};

TEST(CreateDirectoryTree, CreatesTheMissingParentsOutermostFirst) {
    const TreeCase cases[] = {
        {u"C:\\a\\b\\", {u"C:\\"}, true, {"C:\\a", "C:\\a\\b"}, "a, then b"},
        {u"C:\\a\\b", {u"C:\\", u"C:\\a"}, true, {"C:\\a\\b"}, "only the missing part"},
        {u"C:\\a", {u"C:\\", u"C:\\a"}, true, {}, "an existing folder"},
        {u"Q:\\a\\", {u"C:\\"}, false, {}, "a drive that does not exist"},
        {u"\\\\srv\\share\\new\\", {}, true, {"\\\\srv\\share\\new"}, "a share root"},
        {u"\\\\srv\\share", {}, true, {}, "the share root itself"},
        {u"C:\\", {}, true, {}, "a drive root"},
        {u"folder", {u"C:\\"}, false, {}, "no separator: no parent can be formed"},
        {u"a/b", {u"C:\\"}, false, {}, "a forward slash separates too, down to no separator"},
    };
    // Each case gets its own fake, since folders created by one case would count as present in the
    // next.
    for (const TreeCase& c : cases) {
        FakeFiles files(c.present);
        EXPECT_EQ(CreateDirectoryTree(files, c.path), c.result) << c.why;
        EXPECT_EQ(files.created, c.created) << c.why;
    }
}

// The function takes no file system, so the text alone decides. C: lacks the separator that makes
// it a root, and two separators without a server name are none either. FakeFiles relies on this
// answer for share roots.
TEST(IsRootPath, KnowsDriveUncAndSeparatorRoots) {
    for (const char16_t* root :
         {u"C:\\", u"c:/", u"\\", u"\\\\srv", u"\\\\srv\\share", u"\\\\srv\\share\\"})
        EXPECT_TRUE(IsRootPath(root)) << Narrow(root);
    for (const char16_t* not_root : {u"C:", u"C:\\a", u"\\\\srv\\share\\a", u"", u"a", u"\\\\"})
        EXPECT_FALSE(IsRootPath(not_root)) << Narrow(not_root);
}

TEST(EnsureDirectory, OffersToCreateAMissingFolder) {
    auto block = ProgramBlock();
    std::vector<std::string> asked;
    engine::CopySettingsText(block->save_dir, u"D:\\games\\saves");
    FakeFiles files({u"C:\\", u"C:\\Emu", u"D:\\"});
    // Neither D:\games nor its child is listed. One question covers the whole path, and the yes
    // leads to two creations, the parent first.
    EXPECT_TRUE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(true, &asked)));
    EXPECT_EQ(asked, std::vector<std::string>{"D:\\games\\saves\\"});
    EXPECT_EQ(files.created, (std::vector<std::string>{"D:\\games", "D:\\games\\saves"}));
    EXPECT_EQ(Narrow(block->save_dir), "D:\\games\\saves\\") << "the field keeps the separator";

    // The reply is now no, so a true result can come only from finding the folder created above.
    EXPECT_TRUE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(false, &asked)));
    EXPECT_EQ(Narrow(block->save_dir), "D:\\games\\saves\\") << "applied twice: one separator";
    EXPECT_EQ(asked.size(), 1u) << "an existing folder asks nothing";

    engine::CopySettingsText(block->save_dir, u".\\states");
    EXPECT_FALSE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(false, &asked)));
    EXPECT_EQ(asked.back(), "C:\\Emu\\states\\") << "asked with the absolute path";
    EXPECT_EQ(files.created.size(), 2u) << "no: nothing created";

    engine::CopySettingsText(block->save_dir, u"");
    EXPECT_TRUE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(false, &asked)));
    EXPECT_EQ(Narrow(block->save_dir), "") << "empty stands for the program folder";
}

TEST(EnsureDirectory, RefusesAFolderWhoseSeparatorDoesNotFit) {
    auto block = ProgramBlock();
    // Marker values on both sides of save_dir: a separator or terminator written outside the field
    // would change one of them.
    block->save_rom_dir = 0x5A5A5A5A;         // the field before save_dir
    block->save_sram_to_rom_dir = 0x3C3C3C3C; // the field after it
    // 3 + 1020 gives 1023 characters, 1024 units with the terminator. A separator would push the
    // terminator to a 1025th unit.
    const std::u16string longest = u"C:\\" + std::u16string(1020, u'x');
    engine::CopySettingsText(block->save_dir, longest);
    ASSERT_EQ(std::u16string(block->save_dir).size(), 1023u);
    std::vector<std::string> asked;
    FakeFiles files({u"C:\\"});
    // The reply would be yes, so the refusal comes from the length alone. It also comes before the
    // question: nothing is asked, nothing is created and the text stays whole.
    EXPECT_FALSE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(true, &asked)));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(files.created.empty());
    EXPECT_EQ(std::u16string(block->save_dir), longest);
    EXPECT_EQ(block->save_rom_dir, 0x5A5A5A5A);
    EXPECT_EQ(block->save_sram_to_rom_dir, 0x3C3C3C3C);

    // One character less: 3 + 1019 is 1022, and the separator brings it to 1023, the length the
    // field was just shown to hold.
    const std::u16string fits = u"C:\\" + std::u16string(1019, u'x');
    engine::CopySettingsText(block->save_dir, fits);
    EXPECT_TRUE(EnsureDirectory(block->save_dir, u"C:\\Emu\\", files, Answer(true, &asked)));
    EXPECT_EQ(std::u16string(block->save_dir), fits + u"\\") << "1022 characters take one more";
    EXPECT_EQ(block->save_sram_to_rom_dir, 0x3C3C3C3C);
}

// A stored combination of radio choices and the names of the folders an apply has to check for it,
// in order.
struct ConditionCase {
    bool per_kind;
    int common, sram, state, spc; // 0 beside the ROM image, 1 in the folder
    std::vector<std::string> checked;
    const char* why;
};

TEST(DirectoryApply, ChecksTheFoldersInOrderUnderTheirConditions) {
    const ConditionCase cases[] = {
        {false, 0, 0, 0, 0, {}, "everything beside the ROM image"},
        {false, 1, 0, 0, 0, {"common"}, "the common folder"},
        {false, 1, 1, 1, 1, {"common", "sram", "state"}, "no SPC check without per-kind"},
        {true, 0, 0, 0, 0, {"spc"}, "per-kind checks SPC whatever its radio says"},
        {true, 0, 1, 0, 1, {"sram", "spc"}, "save RAM in a folder"},
        {true, 1, 1, 1, 0, {"common", "sram", "state", "spc"}, "all four, in order"},
        {false, 0, 0, 1, 0, {"state"}, "the state folder alone"},
    };
    for (const ConditionCase& c : cases) {
        auto block = ProgramBlock();
        // The braces fill the choices by position: common, sram, state, spc, then per_kind, which
        // is the first member of the case.
        StoreDirectoryChoices(*block, {c.common, c.sram, c.state, c.spc, c.per_kind});
        std::vector<std::string> checked;
        // The folders come back as pointers to members of the block, so they are told apart by
        // comparing them with the members' addresses. Names are added in the order returned, which
        // makes the comparison below test the order too.
        for (auto folder : FoldersToCheck(*block)) {
            if (folder == &SettingsBlock::save_dir)
                checked.push_back("common");
            if (folder == &SettingsBlock::save_sram_dir)
                checked.push_back("sram");
            if (folder == &SettingsBlock::save_state_dir)
                checked.push_back("state");
            if (folder == &SettingsBlock::save_spc_dir)
                checked.push_back("spc");
        }
        EXPECT_EQ(checked, c.checked) << c.why;
        // Reading the choices back must give what was stored, even where a choice has no effect on
        // the checks, such as the SPC radio of 1 without per-kind.
        EXPECT_EQ(DirectoryChoicesOf(*block),
                  (DirectoryChoices{c.common, c.sram, c.state, c.spc, c.per_kind}))
            << c.why;
    }
}

TEST(DirectoryApply, StopsAtTheFirstFailure) {
    auto block = ProgramBlock();
    // The SPC radio is 0, but per-kind is on, so four folders are due: common, sram, state and
    // SPC.
    StoreDirectoryChoices(*block, {1, 1, 1, 0, true});
    engine::CopySettingsText(block->save_dir, u"C:\\common");
    engine::CopySettingsText(block->save_sram_dir, u"C:\\sram");
    engine::CopySettingsText(block->save_state_dir, u"C:\\state");

    // The common folder exists and passes silently, which makes the save RAM folder the first to
    // need an answer.
    FakeFiles files({u"C:\\", u"C:\\common"});
    std::vector<std::string> asked;
    EXPECT_FALSE(CheckDirectories(*block, files, Answer(false, &asked)));
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\sram\\"}) << "the state folder is not asked";
    EXPECT_EQ(Narrow(block->save_state_dir), "C:\\state") << "nor given its separator";

    asked.clear();
    // The same block and files are used again. The folder declined before is still missing and is
    // asked about a second time, and now the check runs on to the end.
    EXPECT_TRUE(CheckDirectories(*block, files, Answer(true, &asked)));
    EXPECT_EQ(asked, (std::vector<std::string>{"C:\\sram\\", "C:\\state\\", "C:\\Emu\\save\\"}))
        << "the default SPC folder is taken from the program folder";
    // Three questions but four creations: C:\Emu is not listed, so it is made as the parent of
    // C:\Emu\save without a question of its own.
    EXPECT_EQ(files.created,
              (std::vector<std::string>{"C:\\sram", "C:\\state", "C:\\Emu", "C:\\Emu\\save"}));
}

} // namespace
} // namespace vorlan::shell
