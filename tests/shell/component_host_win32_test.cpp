// The extension-tool host with real registration files through MSXML and the test tool DLL:
// load order, entries skipped, refused tools, the menu text cut at the block's end, Execute's
// command block, termination order, and the tool's calls reaching the engine's slots.
#include "engine/settings/settings_block.h"
#include "shell/component_host_win32.h"
#include "shell/utf8.h"
#include "tests/shell/shell_files_win32.h"
#include "tests/support/recording_engine.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::shell {
namespace {

using tests::FileExists;
using tests::RecordingEngine;
using tests::TempFolder;

// Runs a real ComponentHost against a temporary folder tree. A test writes registration files and
// copies the tool DLL with Install, calls Init, and then compares the host's count and menu texts
// with two records: the calls logged by the recording engine, and the report lines the tools write
// in the current folder. Install has to come before Init, because the tests expect the tools to be
// loaded by the time Init returns. The report grows during a test, so later checks index past
// lines already seen. The DTD test leaves the host out and calls ReadRepositoryFile directly.
const char* const WellClass = "{a1b2c3d4-0001-4000-8000-000000000001}";
const char* const RefuseClass = "{a1b2c3d4-0002-4000-8000-000000000002}";
// Upper-case hex letters here and lower-case ones above, so loading both also shows that the
// class-id text is read in either case.
const char* const UnterminatedClass = "{A1B2C3D4-0003-4000-8000-000000000003}";

// Both values are pasted in unescaped, so they must hold no quote, ampersand or angle bracket. No
// description attribute is written, so these entries also cover the case where it is missing.
std::string Registration(const std::string& file, const std::string& clsid) {
    return "  <comclass file=\"" + file + "\" clsid=\"" + clsid + "\"/>\n";
}

std::string Repository(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<repository>\n" + body + "</repository>\n";
}

// The host is built with the fixture, before SetUp enters the COM apartment, so its constructor
// must not need COM. The work that does need it starts in Init.
class ComponentHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(platform::CreateComObject(&m_engine), platform::result::Ok);
        m_settings = std::make_unique<engine::SettingsBlock>();
        const std::wstring base = m_temp.MakeFolder(L"tools") + L"\\";
        engine::CopySettingsText(m_settings->plugin_vr_dir, platform::FromWide(base.c_str()));
        engine::CopySettingsText(m_settings->last_dir, u"C:\\games\\");
    }
    // The order matters: the host goes first because its tools are COM objects that may hold
    // references to the engine, then the fixture's own engine reference, and the apartment last.
    // Leaving the apartment earlier would release COM objects outside it.
    void TearDown() override {
        m_host.reset();
        m_engine->Release();
        CoUninitialize();
    }
    // The registration folder with the given files, and the tool DLL in the component folder.
    void Install(const std::vector<std::pair<std::wstring, std::string>>& registrations) {
        // rps takes the registration files and bin the DLL, so a file attribute such as
        // test_tools.dll is looked up in bin.
        m_temp.MakeFolder(L"tools\\vrcom\\rps");
        m_temp.MakeFolder(L"tools\\vrcom\\bin");
        // A failed ASSERT returns from Install only, not from the calling test, and it compiles
        // only because Install returns void.
        ASSERT_TRUE(m_temp.CopyFixture(L"test_tools.dll", L"tools\\vrcom\\bin\\test_tools.dll"));
        for (const auto& [name, text] : registrations)
            ASSERT_TRUE(tests::WriteWholeFile(m_temp / (L"tools\\vrcom\\rps\\" + name), text));
    }
    // The window handle is made up and belongs to no window. It is only passed through, and comes
    // back in the execute report line as window=00001234.
    bool Init() { return m_host->Init(reinterpret_cast<HWND>(0x1234), m_engine, m_settings.get()); }
    std::vector<std::string> Report() {
        std::vector<std::string> lines;
        std::istringstream text(tests::ReadWholeFile(m_temp / L"extension_tool_report.txt"));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r') // the tool writes in text mode
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    TempFolder m_temp; // also the current folder, where the tools write their report
    // Holds the one reference that CreateComObject gave, which TearDown releases.
    RecordingEngine* m_engine = nullptr;
    std::unique_ptr<engine::SettingsBlock> m_settings;
    std::unique_ptr<ComponentHost> m_host = std::make_unique<ComponentHost>();
};

TEST_F(ComponentHostTest, LoadsRegistrationsInDocumentOrderAndCutsTheMenuText) {
    Install({{L"tools.xml", Repository(Registration("test_tools.dll", WellClass) +
                                       Registration("test_tools.dll", UnterminatedClass))}});
    EXPECT_TRUE(Init());
    // The second call is refused and loads nothing more, as the count of 2 after it shows.
    EXPECT_FALSE(Init()) << "once only";
    ASSERT_EQ(m_host->Count(), 2u);
    EXPECT_EQ(m_host->MenuText(0), u"Well Tool");
    EXPECT_EQ(m_host->MenuText(1), std::u16string(ExtensionToolMenuTextChars, u'U'))
        << "read to the block's end only";
    // Index 2 is one past the last tool and gives no text, which differs from a tool whose text is
    // empty.
    EXPECT_EQ(m_host->MenuText(2), std::nullopt);
    EXPECT_EQ(Report(), (std::vector<std::string>{"well:initialize last_dir=C:\\games\\",
                                                  "unterminated:initialize"}));
}

TEST_F(ComponentHostTest, TheShippedRegistrationFileLoadsItsTwoWillingTools) {
    // This file registers three tools, and the report shows their order: well, refuse,
    // unterminated.
    Install({{L"shipped.xml", tests::ReadWholeFile(tests::FixturePath(L"extension_tools.xml"))}});
    EXPECT_TRUE(Init());
    ASSERT_EQ(m_host->Count(), 2u);
    EXPECT_EQ(m_host->MenuText(0), u"Well Tool");
    // The refused tool is gone, and its DLL stays loaded.
    const std::vector<std::string> report = Report();
    ASSERT_EQ(report.size(), 4u);
    // The refusing tool is initialized and destroyed before the next one is initialized. It takes
    // no index, so three registrations give a count of 2 and the unterminated tool moves up to
    // index 1.
    EXPECT_EQ(report[1], "refuse:initialize");
    EXPECT_EQ(report[2], "refuse:destroyed");
    EXPECT_EQ(report[3], "unterminated:initialize");
    // GetModuleHandleW neither loads a module nor adds a reference, so a handle here means the DLL
    // was already in the process.
    EXPECT_NE(GetModuleHandleW((m_temp / L"tools\\vrcom\\bin\\test_tools.dll").c_str()), nullptr);
}

TEST_F(ComponentHostTest, BadEntriesAndFilesSkipOnlyThemselves) {
    m_temp.MakeFolder(L"tools\\vrcom");
    ASSERT_TRUE(m_temp.CopyFixture(L"lang_code.dll", L"tools\\vrcom\\outside.dll"));
    Install({
        {L"a.xml", Repository(Registration("test_tools.dll",
                                           "{a1b2c3d4-0001-4000-8000-000000000001") + // no }
                              Registration("test_tools.dll", WellClass))},
        {L"b.xml",
         Repository(Registration("..\\outside.dll", WellClass) +
                    Registration("missing.dll", WellClass) +
                    Registration("test_tools.dll", "{a1b2c3d4-0009-4000-8000-000000000009}"))},
        {L"c.xml", "<repository><comclass file=\"test_tools.dll\""}, // not well-formed
        {L"d.xml", Repository(Registration("test_tools.dll", RefuseClass))},
    });
    EXPECT_TRUE(Init());
    // Only the second entry of a.xml survives. The three in b.xml fail on the path, the absent
    // file and a class the DLL does not offer, c.xml does not parse, and the tool in d.xml
    // refuses.
    EXPECT_EQ(m_host->Count(), 1u);
    EXPECT_FALSE(FileExists(m_temp / L"lang_code_marker.txt"))
        << "a registration outside the component folder never loads";
    EXPECT_EQ(GetModuleHandleW((m_temp / L"tools\\vrcom\\outside.dll").c_str()), nullptr);
}

TEST_F(ComponentHostTest, ARepositoryWithADtdOrExternalEntitiesIsRefused) {
    // What a DTD could bring in: an attribute default, and the file name from an entity.
    const std::string defaults = "<!ATTLIST comclass description CDATA \"from the dtd\">\n"
                                 "<!ENTITY tool \"test_tools.dll\">\n";
    ASSERT_TRUE(tests::WriteWholeFile(m_temp / L"defaults.dtd", defaults));
    // The test files declare no encoding, so XML reads them as UTF-8, and the path inside them has
    // to be UTF-8 too.
    const std::string outside = EncodeUtf8(platform::FromWide((m_temp / L"defaults.dtd").c_str()));
    const std::string entry =
        "<comclass file=\"&tool;\" clsid=\"" + std::string(WellClass) + "\"/>";
    struct Case {
        std::string text;
        const char* why;
    };
    // Each case defines the tool entity by another route. If any were followed, the entry would
    // become a valid registration of test_tools.dll, so an empty list shows that the whole
    // document was refused.
    const Case cases[] = {
        {"<!DOCTYPE repository [\n" + defaults + "]>\n<repository>" + entry + "</repository>",
         "an internal DTD"},
        {"<!DOCTYPE repository SYSTEM \"" + outside + "\">\n<repository>" + entry + "</repository>",
         "an external DTD"},
        {"<!DOCTYPE repository [\n<!ENTITY % outside SYSTEM \"" + outside +
             "\">\n%outside;\n]>\n<repository>" + entry + "</repository>",
         "an external parameter entity"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            tests::WriteWholeFile(m_temp / L"dtd.xml", "<?xml version=\"1.0\"?>\n" + c.text));
        const std::vector<ComponentEntry> entries =
            ReadRepositoryFile(platform::FromWide((m_temp / L"dtd.xml").c_str()));
        EXPECT_TRUE(entries.empty()) << c.why << ": " << entries.size() << " entries, the first "
                                     << (entries.empty() ? "" : EncodeUtf8(entries[0].file));
    }
    // The same registration without a DTD is read.
    ASSERT_TRUE(tests::WriteWholeFile(m_temp / L"plain.xml",
                                      Repository(Registration("test_tools.dll", WellClass))));
    const std::vector<ComponentEntry> plain =
        ReadRepositoryFile(platform::FromWide((m_temp / L"plain.xml").c_str()));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].file, u"test_tools.dll");
    // With the DTD's attribute default applied this would read "from the dtd".
    EXPECT_EQ(plain[0].description, u"");
}

// Install is not called, so the tools folder exists but has no vrcom below it. Init still
// succeeds, and index 0 is already out of range.
TEST_F(ComponentHostTest, NoRegistrationFolderLoadsNothing) {
    EXPECT_TRUE(Init());
    EXPECT_EQ(m_host->Count(), 0u);
    EXPECT_FALSE(m_host->Execute(0));
    ExtensionToolInfo info;
    EXPECT_FALSE(m_host->GetInfo(0, &info));
}

TEST_F(ComponentHostTest, ExecuteReachesTheEngineInItsSlotsAndTerminateComesFirst) {
    Install({{L"tools.xml", Repository(Registration("test_tools.dll", WellClass) +
                                       Registration("test_tools.dll", UnterminatedClass))}});
    m_engine->Script().rom_loaded = true;
    m_engine->Script().running = false;
    m_engine->Script().rom_name = u"TEST ROM";
    m_engine->Script().memory = {{0x7E0000, 0xAB}, {0x7E0001, 0xCD}, {0x7E0002, 0xEF}};
    m_engine->Settings().renderer.sound_volume = -350;
    m_engine->Settings().sound.ch_enabled[3] = false;
    m_engine->Settings().sound.param = 0x22;
    m_engine->Settings().renderer.shortcuts[14] = {0x3B, 0x2A}; // save_current_slot: Shift+F1
    // Taken before Init, so that the reference a tool adds, and later gives back, shows as a
    // difference.
    const std::uint32_t references = m_engine->References();
    ASSERT_TRUE(Init());
    EXPECT_EQ(m_engine->References(), references + 1) << "the tool took its own reference";
    // Drops whatever was logged during Init, so the list below holds the calls of Execute alone.
    m_engine->ClearCalls();

    EXPECT_TRUE(m_host->Execute(0));
    // One past the last tool: it fails without touching the engine, since the six calls below all
    // come from Execute(0).
    EXPECT_FALSE(m_host->Execute(2));
    EXPECT_EQ(m_engine->CallNames(),
              (std::vector<std::string>{"IsRomLoaded", "IsRunning", "GetRomName", "ReadByte",
                                        "ReadBlock", "TransferSettings"}));
    // One byte at 0x7E0000 gives ab, then two from 0x7E0001 give cd and ef, which the report joins
    // as "bytes=ab cd ef".
    EXPECT_EQ(m_engine->Calls()[3], "ReadByte(0x7e0000)");
    EXPECT_EQ(m_engine->Calls()[4], "ReadBlock(0x7e0001, 2)");
    EXPECT_EQ(m_engine->Calls()[5], "TransferSettings(0)") << "read, never written";
    EXPECT_EQ(tests::ReadWholeFile(m_temp / L"extension_tool_settings.txt"),
              "sound_volume=-350 ch3_enabled=0 param=0x22 save_current_slot=0x3b,0x2a\n");
    std::vector<std::string> report = Report();
    ASSERT_EQ(report.size(), 3u);
    // The two numbers are result codes, not booleans: 0 is S_OK for the loaded ROM, and
    // -2147467259 is E_FAIL (0x80004005) as a signed number, for an engine that is not running.
    // Index 2 follows the two initialize lines.
    EXPECT_EQ(report[2], "well:execute window=00001234 loaded=0 running=-2147467259 "
                         "name=TEST ROM bytes=ab cd ef");

    m_host->TerminateAll();
    EXPECT_EQ(m_host->Count(), 0u);
    EXPECT_EQ(m_engine->References(), references);
    report = Report();
    ASSERT_EQ(report.size(), 7u);
    // Termination takes two passes: each tool is told to terminate before the first one is
    // destroyed. The three earlier lines plus these four make seven.
    EXPECT_EQ(std::vector<std::string>(report.begin() + 3, report.end()),
              (std::vector<std::string>{"well:terminate", "unterminated:terminate",
                                        "well:destroyed", "unterminated:destroyed"}));
    m_host.reset(); // the destructor terminates nothing twice
    EXPECT_EQ(Report().size(), 7u);
}

} // namespace
} // namespace vorlan::shell
