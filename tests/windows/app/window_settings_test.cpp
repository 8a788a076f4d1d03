// The window built from its settings, one setting turned away from the application's
// own value per case: the window shell (window_settings_probe.exe, the application's
// start with one setting changed) runs with the stand-in runtime beside it, which
// records the parent window's styles, state and size limits, the DWM and
// display-affinity calls, the runtime's switches and data folder, and the web view's
// settings. Needs a display (run under Xvfb).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.hpp"

#ifndef CDM_PROBE_APP_RELATIVE_PATH
#error "CDM_PROBE_APP_RELATIVE_PATH: the probe's path relative to this test's folder"
#endif
#ifndef CDM_STANDIN_RELATIVE_PATH
#error "CDM_STANDIN_RELATIVE_PATH: the stand-in loader's path relative to this test's folder"
#endif

namespace {

using cdm::test::beside_me;
using cdm::test::read_text;

// Each byte becomes one wide character, which is right for ASCII only; the case names are ASCII.
std::wstring widen_ascii(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One run of the probe: the stand-in's records and the exit status.
struct ProbeRun {
    std::vector<std::string> log;
    // The starting value is not 0, so a probe that never started cannot pass for a successful run.
    DWORD exit_code = 0xFFFFFFFF;
    std::string stderr_text;

    // The first record that begins with `prefix` (without it), or "(none)".
    std::string after(const std::string& prefix) const {
        // rfind with position 0 tests the start of the line only. For example, "parent-limits
        // min=0x0 max=0x0" asked for "parent-limits " gives "min=0x0 max=0x0". Later records with
        // the same prefix are ignored.
        for (const auto& line : log)
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "(none)";
    }
    // The whole line has to be equal, unlike in after(), which matches a prefix.
    bool has(const std::string& record) const {
        for (const auto& line : log)
            if (line == record) return true;
        return false;
    }
    // Reading in base 16 stops at the first character that is no hex digit, so the rest of the
    // record is ignored. Without the record, after() gives "(none)" and stoul throws; the test
    // asserts that the record exists before it runs a check that reads styles.
    DWORD style() const { return static_cast<DWORD>(std::stoul(after("parent-style style="), nullptr, 16)); }
    // The extended style stands in the same record behind "ex="; the 3 skips those characters.
    DWORD ex_style() const {
        const std::string rest = after("parent-style style=");
        return static_cast<DWORD>(std::stoul(rest.substr(rest.find("ex=") + 3), nullptr, 16));
    }
};

class WindowSettingsTable : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[64];
        // Process id and tick count keep parallel or repeated runs apart. If the folder exists all
        // the same, CreateDirectoryW fails and the assertion stops the test.
        swprintf(name, 64, L"cdm-window-settings-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        // GetTempPathW returns a path ending in a backslash, so the name is appended directly.
        // folder_ itself ends without one, which is why the file names below bring their own.
        folder_ = std::wstring(temp) + name;
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        ASSERT_TRUE(
            CopyFileW(beside_me(CDM_PROBE_APP_RELATIVE_PATH).c_str(), (folder_ + L"\\probe.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(beside_me(CDM_STANDIN_RELATIVE_PATH).c_str(), (folder_ + L"\\WebView2Loader.dll").c_str(),
                              FALSE));
    }
    void TearDown() override {
        // RemoveDirectoryW removes only an empty folder, so a new file written by SetUp or run()
        // has to be added to this list.
        for (const wchar_t* file : {L"probe.exe", L"WebView2Loader.dll", L"standin.log", L"play.txt", L"stderr.txt"})
            DeleteFileW((folder_ + L"\\" + file).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Runs the probe for one case and waits for it to end, then gathers exit status, error output
    // and log. A failed start or a timeout is recorded as a test failure, and the caller still
    // gets a result.
    ProbeRun run(const std::string& name) {
        const std::wstring log_path = folder_ + L"\\standin.log";
        const std::wstring play_path = folder_ + L"\\play.txt";
        const std::wstring err_path = folder_ + L"\\stderr.txt";
        // Without this, a probe that wrote no log would be judged by the records of the case
        // before it. The play file is emptied for the same reason.
        DeleteFileW(log_path.c_str());
        std::ofstream(play_path.c_str()).close();
        // The variables are set in the test's own process, because the null environment given to
        // CreateProcessW makes the child inherit a copy of it.
        SetEnvironmentVariableW(L"CDM_STANDIN_LOG", log_path.c_str());
        SetEnvironmentVariableW(L"CDM_STANDIN_PLAY", play_path.c_str());

        // The TRUE makes the handle inheritable. The child can write to it only because
        // CreateProcessW is also told to inherit handles.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = err;
        startup.hStdOutput = err;
        PROCESS_INFORMATION process{};
        // The quotes keep a temporary path with spaces in one piece. The command is a modifiable
        // string because CreateProcessW may write into that buffer.
        std::wstring command = L"\"" + folder_ + L"\\probe.exe\" " + widen_ascii(name);
        ProbeRun result;
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            folder_.c_str(), &startup, &process);
        // The child has its own inherited handle, so the parent's copy can go whether or not the
        // start succeeded.
        CloseHandle(err);
        if (!started) {
            ADD_FAILURE() << "cannot start the probe: error " << GetLastError();
            return result;
        }
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the probe did not end within 60 s";
            // The second wait lets the process really end before its files are read and later
            // deleted. The exit status is then normally 1, so the case also fails on that where 0
            // is expected.
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &result.exit_code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        result.stderr_text = read_text(err_path);
        std::istringstream lines(read_text(log_path));
        for (std::string line; std::getline(lines, line);) {
            // getline splits at the line feed; a carriage return left behind would break the exact
            // comparisons.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            result.log.push_back(line);
        }
        return result;
    }

    std::wstring folder_;
};

// The switches expected with the application's own settings. The proxy and no-throttling cases
// expect additions behind them, while the "switches" case expects its own value to replace them
// entirely.
constexpr const char* app_switches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

struct Case {
    const char* name;  // the probe's
    std::function<void(const ProbeRun&)> check;
};

TEST_F(WindowSettingsTable, EachSettingHasItsEffectOnTheWindowOrItsView) {
    const std::vector<Case> cases = {
        {"app",
         [](const ProbeRun& r) {
             // WS_OVERLAPPEDWINDOW combines several bits, so the masked value is compared with the
             // whole constant; a plain truth test would pass with just one of them set.
             EXPECT_EQ(r.style() & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
             EXPECT_FALSE(r.style() & WS_POPUP);
             EXPECT_EQ(r.ex_style() & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE), 0u);
             EXPECT_EQ(r.after("parent-state "), "label=main close=enabled maximized=0");
             EXPECT_EQ(r.after("parent-limits "), "min=0x0 max=0x0");
             EXPECT_EQ(r.after("parent-order "), "foreground=1 lowest=0");
             EXPECT_NE(r.after("parent-window ").find("client=1180x760 visible=1"), std::string::npos);
             EXPECT_EQ(r.after("display-affinity "), "(none)");
             EXPECT_EQ(r.after("dwm-extend-frame "), "(none)");
             EXPECT_EQ(r.after("environment arguments="), app_switches);
             EXPECT_TRUE(r.has("settings IsZoomControlEnabled=0"));
             EXPECT_TRUE(r.has("settings AreDevToolsEnabled=0"));
             // "(none)" means that the setting was never recorded, not that it was recorded with a
             // default value.
             EXPECT_EQ(r.after("settings IsScriptEnabled="), "(none)");
             EXPECT_EQ(r.after("settings UserAgent="), "(none)");
             EXPECT_EQ(r.after("default-background argb="), "ff06090e");
         }},
        {"label",
         [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-state label="), "second close=enabled maximized=0"); }},
        {"size",
         [](const ProbeRun& r) { EXPECT_NE(r.after("parent-window ").find("client=640x480"), std::string::npos); }},
        {"position", [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-window x=").rfind("37 y=53 ", 0), 0u); }},
        {"limits", [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-limits "), "min=400x300 max=1600x1000"); }},
        {"not-resizable",
         [](const ProbeRun& r) {
             // A fixed size also takes away the maximize box but leaves the minimize box. The next
             // case is the reverse check: without the maximize box the sizing frame stays.
             EXPECT_FALSE(r.style() & WS_THICKFRAME);
             EXPECT_FALSE(r.style() & WS_MAXIMIZEBOX);
             EXPECT_TRUE(r.style() & WS_MINIMIZEBOX);
         }},
        {"not-maximizable",
         [](const ProbeRun& r) {
             EXPECT_FALSE(r.style() & WS_MAXIMIZEBOX);
             EXPECT_TRUE(r.style() & WS_MINIMIZEBOX);
             EXPECT_TRUE(r.style() & WS_THICKFRAME);
         }},
        {"not-minimizable",
         [](const ProbeRun& r) {
             EXPECT_FALSE(r.style() & WS_MINIMIZEBOX);
             EXPECT_TRUE(r.style() & WS_MAXIMIZEBOX);
         }},
        {"not-closable",
         [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-state label=main "), "close=grayed maximized=0"); }},
        {"fullscreen",
         [](const ProbeRun& r) {
             EXPECT_TRUE(r.style() & WS_POPUP);
             // WS_CAPTION is made of two bits, border and dialog frame; the masked value is zero
             // only when both are gone.
             EXPECT_FALSE(r.style() & WS_CAPTION);
             const std::string placed = r.after("parent-window ");
             // The expected size is taken from the primary screen at run time, so the case holds
             // for any display. Only the start of the record is compared, since more fields
             // follow.
             const std::string screen = "x=0 y=0 width=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
                                        " height=" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
             EXPECT_EQ(placed.rfind(screen, 0), 0u) << placed;
         }},
        {"maximized",
         [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-state label=main close=enabled "), "maximized=1"); }},
        {"hidden",
         [](const ProbeRun& r) { EXPECT_NE(r.after("parent-window ").find("visible=0"), std::string::npos); }},
        {"not-focusable", [](const ProbeRun& r) { EXPECT_TRUE(r.ex_style() & WS_EX_NOACTIVATE); }},
        {"undecorated",
         [](const ProbeRun& r) {
             EXPECT_TRUE(r.style() & WS_POPUP);
             EXPECT_FALSE(r.style() & WS_CAPTION);
             // One unit on each side is expected here, and no such call at all when the shadow is
             // turned off too.
             EXPECT_EQ(r.after("dwm-extend-frame "), "1,1,1,1") << "the shadow of an undecorated window";
         }},
        {"undecorated-no-shadow",
         [](const ProbeRun& r) {
             EXPECT_TRUE(r.style() & WS_POPUP);
             EXPECT_EQ(r.after("dwm-extend-frame "), "(none)");
         }},
        {"not-focused", [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-order foreground="), "0 lowest=0"); }},
        {"on-bottom", [](const ProbeRun& r) { EXPECT_EQ(r.after("parent-order foreground=1 "), "lowest=1"); }},
        {"on-top", [](const ProbeRun& r) { EXPECT_TRUE(r.ex_style() & WS_EX_TOPMOST); }},
        {"no-taskbar", [](const ProbeRun& r) { EXPECT_TRUE(r.ex_style() & WS_EX_TOOLWINDOW); }},
        {"protected", [](const ProbeRun& r) { EXPECT_EQ(r.after("display-affinity "), "0x11"); }},
        {"dark", [](const ProbeRun& r) { EXPECT_EQ(r.after("dwm-attribute 20 value="), "1 result=ok"); }},
        {"colour", [](const ProbeRun& r) { EXPECT_EQ(r.after("default-background argb="), "ff204080"); }},
        {"zoom-keys", [](const ProbeRun& r) { EXPECT_TRUE(r.has("settings IsZoomControlEnabled=1")); }},
        {"devtools", [](const ProbeRun& r) { EXPECT_TRUE(r.has("settings AreDevToolsEnabled=1")); }},
        {"no-scripts", [](const ProbeRun& r) { EXPECT_TRUE(r.has("settings IsScriptEnabled=0")); }},
        {"user-agent", [](const ProbeRun& r) { EXPECT_EQ(r.after("settings UserAgent="), "CdmStudioTest/1.0"); }},
        {"proxy",
         [](const ProbeRun& r) {
             EXPECT_EQ(r.after("environment arguments="),
                       std::string(app_switches) + " --proxy-server=http://127.0.0.1:3128");
         }},
        {"switches", [](const ProbeRun& r) { EXPECT_EQ(r.after("environment arguments="), "--lang=de"); }},
        {"no-throttling",
         [](const ProbeRun& r) {
             EXPECT_EQ(r.after("environment arguments="),
                       std::string(app_switches) +
                           " --disable-background-timer-throttling --disable-renderer-backgrounding"
                           " --disable-backgrounding-occluded-windows");
         }},
        {"data-folder",
         [](const ProbeRun& r) { EXPECT_EQ(r.after("environment user-data-folder="), "C:\\cdm-own-profile"); }},
        // The stand-in, like a runtime older than private profiles, cannot make one: the
        // window gets no web view at all rather than one that keeps a profile.
        {"private",
         [](const ProbeRun& r) {
             // Three signs are checked together: no controller record, a failing exit status and
             // the message on the error output, which run() captured in a file.
             EXPECT_EQ(r.after("controller "), "(none)");
             EXPECT_NE(r.exit_code, 0u);
             EXPECT_NE(r.stderr_text.find("cannot create the WebView2 controller"), std::string::npos) << r.stderr_text;
         }},
    };
    for (const Case& c : cases) {
        // Names the case in every failure reported during this pass of the loop.
        SCOPED_TRACE(c.name);
        const ProbeRun r = run(c.name);
        // "private" is the one case meant to fail, so it skips these checks. For the others a
        // missing style record ends the whole test here, cases still to come included, as the
        // style checks cannot work without it.
        if (std::string(c.name) != "private") {
            EXPECT_EQ(r.exit_code, 0u) << r.stderr_text;
            ASSERT_NE(r.after("parent-style "), "(none)") << r.stderr_text;
        }
        c.check(r);
    }
}

}  // namespace
