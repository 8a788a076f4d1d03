// The application's whole use of WebView2, against the stand-in runtime: the real
// brelvanth-cdm-studio.exe runs with the stand-in WebView2Loader.dll beside it (in a
// folder of this test's own), which records what the host asks for and plays page
// requests through the host's request handler. Needs a display (run under Xvfb).
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#include <webview2_sdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_files.hpp"
#include "text/utf.hpp"

#ifndef CDM_APP_RELATIVE_PATH
#error "CDM_APP_RELATIVE_PATH: the application's path relative to this test's folder"
#endif
#ifndef CDM_STANDIN_RELATIVE_PATH
#error "CDM_STANDIN_RELATIVE_PATH: the stand-in loader's path relative to this test's folder"
#endif
#ifndef CDM_PROBE_RELATIVE_PATH
#error "CDM_PROBE_RELATIVE_PATH: the search probe DLL's path relative to this test's folder"
#endif
#ifndef CDM_PAGE_SOURCE_PATH
#error "CDM_PAGE_SOURCE_PATH: the page's source file, as this test reaches it"
#endif

namespace {

constexpr const char* page_origin = "http://brelvanth.localhost";
constexpr const char* transport_origin = "http://brelvanth-ipc.localhost";
constexpr const char* title = "Brelvanth CDM & Document Intelligence Studio";
constexpr const char* switches =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// UTF-8 as UTF-16, by the core's conversion (ill-formed input becomes U+FFFD).
std::wstring widen(std::string_view s) {
    const auto utf16 = cdm::text::utf8_to_utf16(cdm::text::to_utf8_lossy(s));
    return utf16 ? std::wstring(utf16->begin(), utf16->end()) : std::wstring();
}

// UTF-16 as UTF-8, by the core's conversion.
std::string narrow(std::wstring_view w) {
    return cdm::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

using cdm::test::beside_me;
using cdm::test::read_text;

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == '\\')
            out += '\\';
        else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

struct Response {
    std::string status;  // "200 OK", "none", "not-routed"
    std::vector<std::string> headers;
    std::string body;
};

// What the stand-in counted of one kind of its objects when it had played all.
struct Live {
    long objects = 0, refs = 0;
};

// The objects the runtime hands the host for one request or one event: the host holds
// none of them once it has answered, or once its handler has returned.
const std::vector<std::string> per_event_kinds = {
    "RequestArgs",    "Request",       "RequestHeaders", "Response",          "Deferral",
    "NavigationArgs", "NewWindowArgs", "MessageArgs",    "ProcessFailedArgs", "FrameCreatedArgs"};

// Records of the stand-in that mean the host broke a rule of the runtime's, whatever
// the run: a deferral completed twice, a response the environment did not make, a
// release too many (or a reference taken again after the last), a navigation before
// the document-creation script was in, a call the host has no business making; and a
// play file naming a resource context the stand-in does not know.
const std::vector<std::string> broken_rules = {
    "deferral completed twice", "foreign response", "over-release ",    "add-ref after release ",
    "navigate before script ",  "unexpected call ", "unknown context ", "off the UI thread "};

// One run of the application with the stand-in: what it logged, its exit status and
// its error stream.
struct AppRun {
    std::vector<std::string> log;
    std::map<int, Response> responses;                       // by request number, 1 = the document
    std::map<std::string, Live> live;                        // by kind, when the stand-in had played all
    std::vector<std::string> answers;                        // the messages the host posted, in order
    std::vector<std::pair<int, std::string>> frame_answers;  // posted to frames: frame, text
    DWORD exit_code = 0xFFFFFFFF;
    std::string stderr_text;

    // The position of the first record that begins with `prefix`, or -1.
    int find(const std::string& prefix) const {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    bool has(const std::string& record) const { return std::find(log.begin(), log.end(), record) != log.end(); }
};

class WebViewHost : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[64];
        swprintf(name, 64, L"cdm-webview-host-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        folder_ = std::wstring(temp) + name;
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(beside_me(CDM_APP_RELATIVE_PATH).c_str(),
                              (folder_ + L"\\brelvanth-cdm-studio.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(beside_me(CDM_STANDIN_RELATIVE_PATH).c_str(), (folder_ + L"\\WebView2Loader.dll").c_str(),
                              FALSE));
    }
    void TearDown() override { remove_tree(folder_); }

    // SHFileOperation would do, but a plain walk keeps the test's own behaviour clear.
    static void remove_tree(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring n = entry.cFileName;
                if (n == L"." || n == L"..") continue;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(folder + L"\\" + n);
                else
                    DeleteFileW((folder + L"\\" + n).c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    // Runs the app; `play` are the requests after the document one; `environment`
    // is added to the app's environment (replacing a variable of the same name);
    // `working_folder` is its current folder, this test's folder when empty.
    // `meanwhile`, when given, runs while the application does (with its process).
    AppRun run(const std::vector<std::string>& play, const std::map<std::wstring, std::wstring>& environment = {},
               const std::wstring& working_folder = {}, const std::function<void(HANDLE)>& meanwhile = {}) {
        const std::wstring log_path = folder_ + L"\\standin.log";
        const std::wstring play_path = folder_ + L"\\play.txt";
        const std::wstring err_path = folder_ + L"\\stderr.txt";
        DeleteFileW(log_path.c_str());
        {
            std::ofstream out(narrow(play_path), std::ios::binary);
            for (const auto& line : play) out << line << "\n";
        }
        SetEnvironmentVariableW(L"CDM_STANDIN_LOG", log_path.c_str());
        SetEnvironmentVariableW(L"CDM_STANDIN_PLAY", play_path.c_str());
        std::map<std::wstring, std::optional<std::wstring>> previous;
        for (const auto& [k, v] : environment) {
            previous[k] = variable(k);
            SetEnvironmentVariableW(k.c_str(), v.c_str());
        }

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = err;
        startup.hStdOutput = err;
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + folder_ + L"\\brelvanth-cdm-studio.exe\"";
        AppRun result;
        const std::wstring& current = working_folder.empty() ? folder_ : working_folder;
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            current.c_str(), &startup, &process);
        CloseHandle(err);
        for (const auto& [k, v] : previous) SetEnvironmentVariableW(k.c_str(), v ? v->c_str() : nullptr);
        if (!started) {
            ADD_FAILURE() << "cannot start the application: error " << GetLastError();
            return result;
        }
        if (meanwhile) meanwhile(process.hProcess);
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the application did not end within 60 s";
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &result.exit_code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);

        result.stderr_text = read_text(err_path);
        std::istringstream lines(read_text(log_path));
        for (std::string line; std::getline(lines, line);) result.log.push_back(line);
        for (const auto& line : result.log) {
            int index = 0;
            char kind[16] = {};
            int consumed = 0;
            if (std::sscanf(line.c_str(), "%15s %d %n", kind, &index, &consumed) < 2) continue;
            const std::string rest = line.substr(static_cast<std::size_t>(consumed));
            const std::string k = kind;
            if (k == "response") {
                auto& r = result.responses[index];
                if (rest.rfind("status=", 0) == 0) {
                    const auto space = rest.find(" reason=");
                    r.status = rest.substr(7, space - 7) + " " + rest.substr(space + 8);
                } else {
                    r.status = rest;
                }
            } else if (k == "header") {
                result.responses[index].headers.push_back(rest);
            } else if (k == "body") {
                result.responses[index].body = unescape(rest);
            }
        }
        for (const auto& line : result.log) {
            if (line.rfind("answer ", 0) == 0) result.answers.push_back(unescape(line.substr(7)));
            if (line.rfind("frame-answer ", 0) == 0) {
                const std::string rest = line.substr(13);
                const auto space = rest.find(' ');
                result.frame_answers.emplace_back(std::stoi(rest.substr(0, space)), unescape(rest.substr(space + 1)));
            }
        }
        for (const auto& line : result.log) {
            char kind[64] = {};
            Live counts;
            if (std::sscanf(line.c_str(), "live %63s objects=%ld refs=%ld", kind, &counts.objects, &counts.refs) == 3)
                result.live[kind] = counts;
        }
        check_runtime_rules(result);
        return result;
    }

    // What every run must show: no broken rule; and once all was played (the host had
    // answered every request), nothing handed out for a request or an event still held.
    static void check_runtime_rules(const AppRun& run) {
        for (const auto& line : run.log)
            for (const auto& rule : broken_rules) EXPECT_NE(line.rfind(rule, 0), 0u) << line;
        if (run.find("played all") < 0) return;
        EXPECT_FALSE(run.live.empty()) << "no object counts after \"played all\"";
        for (const auto& kind : per_event_kinds) {
            const auto found = run.live.find(kind);
            if (found == run.live.end()) continue;  // none made in this run
            EXPECT_EQ(found->second.objects, 0) << kind << " still held, " << found->second.refs << " references";
        }
    }

    static std::optional<std::wstring> variable(const std::wstring& name) {
        const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (n == 0) return std::nullopt;
        std::wstring value(n, L'\0');
        value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), n));
        return value;
    }

    std::wstring folder_;
};

std::string local_app_data() {
    PWSTR raw = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    std::string out = raw ? narrow(raw) : "";
    CoTaskMemFree(raw);
    return out;
}

TEST_F(WebViewHost, CreatesTheWebViewAsConfiguredAndOpensThePageAfterTheBridgeScriptIsIn) {
    const AppRun run = this->run({});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;  // the stand-in closes the window when done

    EXPECT_TRUE(run.has("environment browser-folder=-"));
    EXPECT_TRUE(run.has("environment user-data-folder=" + local_app_data() + "\\com.taverlund.cdm.studio"));
    EXPECT_TRUE(run.has(std::string("environment arguments=") + switches));
    // The runtime version the SDK targets, as Microsoft's own options object reports it.
    EXPECT_TRUE(run.has("environment target-version=" + narrow(CDM_WEBVIEW2_TARGET_VERSION)));
    EXPECT_TRUE(run.has(std::string("controller parent-title=") + title + " parent-class=BrelvanthCdmStudioWindow"));
    EXPECT_TRUE(run.has("settings IsZoomControlEnabled=0"));
    EXPECT_TRUE(run.has("settings AreDevToolsEnabled=0"));
    // No browser keys, pinch zoom or status bubble: a desktop application's window.
    EXPECT_TRUE(run.has("settings AreBrowserAcceleratorKeysEnabled=0"));
    EXPECT_TRUE(run.has("settings IsPinchZoomEnabled=0"));
    EXPECT_TRUE(run.has("settings IsStatusBarEnabled=0"));
    // The page's colour from the first frame: the web view's before it is shown, and
    // the window's own background beneath it.
    const int colour = run.find("default-background ");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(run.log[colour], "default-background argb=ff06090e");
    EXPECT_LT(colour, run.find("visible 1"));
    EXPECT_TRUE(run.has("parent-background 06090e"));
    EXPECT_TRUE(run.has("visible 1"));
    const int bounds = run.find("bounds ");
    ASSERT_GE(bounds, 0);
    EXPECT_NE(run.log[bounds].find("client-area"), std::string::npos) << run.log[bounds];
    // The page's origin is routed to the host; calls come over the message channel, so
    // the transport's origin is not.
    EXPECT_TRUE(run.has(std::string("filter ") + page_origin + "/* context=0"));
    EXPECT_EQ(run.find(std::string("filter ") + transport_origin), -1);
    // Drags from other programs go into the document, where the host's script meets them.
    EXPECT_TRUE(run.has("external-drop 1"));

    // Exactly one script, holding the call key and set for the message channel,
    // registered before the navigation, as are the watches of messages and of failed
    // processes.
    const int script = run.find("script 1 ");
    const int navigate = run.find("navigate ");
    ASSERT_GE(script, 0);
    ASSERT_GE(navigate, 0);
    EXPECT_EQ(run.find("script 2 "), -1);
    EXPECT_LT(script, navigate);
    for (const std::string watch : {"web-resource-requested handler", "web-message handler", "process-failed handler",
                                    "navigation-starting handler", "new-window handler", "accelerator handler"}) {
        const int at = run.find(watch);
        ASSERT_GE(at, 0) << watch;
        EXPECT_LT(at, navigate) << watch;
    }
    EXPECT_NE(run.log[script].find("key=found"), std::string::npos);
    // Registered is not yet in: the runtime completes the addition later, and only then
    // may the page be opened.
    EXPECT_EQ(run.find("navigate before script "), -1);
    EXPECT_EQ(run.log[navigate], std::string("navigate ") + page_origin + "/");
    const std::string script_text = read_text(folder_ + L"\\standin.log.script1.js");
    EXPECT_NE(script_text.find("const ENDPOINT = \"\";"), std::string::npos);
    EXPECT_EQ(script_text.find(transport_origin), std::string::npos);
    EXPECT_EQ(script_text.find("@CALL_KEY@"), std::string::npos);
    EXPECT_EQ(run.find("unexpected call"), -1);
}

// The main window as the runtime finds it when asked for a controller: 1180 x 760
// client pixels at the primary monitor's scale, centred on its work area with the
// frame of a standard overlapped window (bottom border not counted), visible, with
// the default window icon at the large-icon size.
TEST_F(WebViewHost, OpensTheMainWindowCentredWithItsIcon) {
    const AppRun run = this->run({});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;

    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    const UINT dpi = GetDpiForSystem();
    const double scale = dpi / 96.0;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    const int client_w = static_cast<int>(std::lround(1180 * scale));
    const int client_h = static_cast<int>(std::lround(760 * scale));
    const int width = client_w + (frame.right - frame.left);
    const int height = client_h + (frame.bottom - frame.top);
    const RECT& work = info.rcWork;
    // Centred in physical pixels, then taken to logical pixels (the window's position)
    // and back to physical ones when the window is made.
    const int physical_x = work.left + (work.right - work.left - width) / 2;
    const int physical_y = work.top + (work.bottom - work.top - (client_h - frame.top)) / 2;
    const int x = static_cast<int>(std::lround(std::lround(physical_x / scale) * scale));
    const int y = static_cast<int>(std::lround(std::lround(physical_y / scale) * scale));
    const std::string expected = "parent-window x=" + std::to_string(x) + " y=" + std::to_string(y) +
                                 " width=" + std::to_string(width) + " height=" + std::to_string(height) +
                                 " client=" + std::to_string(client_w) + "x" + std::to_string(client_h) + " visible=1";
    const int window = run.find("parent-window ");
    ASSERT_GE(window, 0);
    EXPECT_EQ(run.log[window], expected);
    // Set by the run on a scaled display (scaled_placement_test.sh): the client size
    // the scale must give.
    wchar_t wanted[32] = {};
    if (GetEnvironmentVariableW(L"CDM_EXPECT_CLIENT", wanted, 32) > 0) {
        EXPECT_NE(run.log[window].find("client=" + narrow(wanted) + " "), std::string::npos) << run.log[window];
    }

    int icon_w = GetSystemMetrics(SM_CXICON), icon_h = GetSystemMetrics(SM_CYICON);
    if (icon_w <= 0) icon_w = 32;
    if (icon_h <= 0) icon_h = 32;
    EXPECT_TRUE(run.has("parent-icon big " + std::to_string(icon_w) + "x" + std::to_string(icon_h) + " bits=32"));
    // The small one is the icon group's own small image, at the system's small size.
    int small_w = GetSystemMetrics(SM_CXSMICON), small_h = GetSystemMetrics(SM_CYSMICON);
    if (small_w <= 0) small_w = 16;
    if (small_h <= 0) small_h = 16;
    EXPECT_TRUE(run.has("parent-icon small " + std::to_string(small_w) + "x" + std::to_string(small_h) + " bits=32"))
        << run.log[run.find("parent-icon small")];
}

// A change of scale (the window went to a monitor of another DPI, or the user changed
// the scale): the window takes the rectangle the system suggests, and the web view
// covers the new client area, also when only the position changed.
TEST_F(WebViewHost, TakesTheSuggestedRectangleOnAChangeOfScaleAndTheWebViewFollows) {
    struct Case {
        int dpi;
        RECT suggested;
    };
    const std::vector<Case> cases = {
        {144, {40, 30, 40 + 1800, 30 + 1200}},     // to 150 %: larger
        {96, {300, 200, 300 + 1200, 200 + 800}},   // back to 100 %: smaller, moved
        {120, {350, 260, 350 + 1200, 260 + 800}},  // same size, moved only
    };
    std::vector<std::string> play;
    for (const auto& c : cases)
        play.push_back("DPI " + std::to_string(c.dpi) + " " + std::to_string(c.suggested.left) + " " +
                       std::to_string(c.suggested.top) + " " + std::to_string(c.suggested.right) + " " +
                       std::to_string(c.suggested.bottom));
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;

    int from = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RECT& r = cases[i].suggested;
        const std::string sent = play[i].substr(4);
        int changed = -1;
        for (int k = from; k < static_cast<int>(run.log.size()); ++k)
            if (run.log[k] == "dpi-changed " + sent) {
                changed = k;
                break;
            }
        ASSERT_GE(changed, 0) << sent;
        int handled = -1;
        for (int k = changed + 1; k < static_cast<int>(run.log.size()); ++k)
            if (run.log[k].rfind("dpi-handled ", 0) == 0) {
                handled = k;
                break;
            }
        ASSERT_GE(handled, 0) << sent;
        const std::string window = "window=" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                   std::to_string(r.right) + " " + std::to_string(r.bottom) + " ";
        EXPECT_EQ(run.log[handled].rfind("dpi-handled " + window, 0), 0u) << run.log[handled];
        // The web view's last bounds are the client area the window has now.
        const std::string client = run.log[handled].substr(run.log[handled].find("client=") + 7);
        const std::string width = client.substr(0, client.find('x')), height = client.substr(client.find('x') + 1);
        std::string last_bounds;
        for (int k = 0; k < handled; ++k)
            if (run.log[k].rfind("bounds ", 0) == 0) last_bounds = run.log[k];
        EXPECT_EQ(last_bounds, "bounds 0 0 " + width + " " + height + " client-area") << sent;
        from = handled + 1;
    }
}

// The title bar is drawn in the app mode the user chose (dark when AppsUseLightTheme
// is 0; light when it is 1 or absent), as the window is made, before the web view is
// asked for, and again whenever the user switches the mode.
TEST_F(WebViewHost, DrawsTheTitleBarInTheAppModeAndFollowsItsSwitches) {
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    struct Case {
        std::optional<DWORD> at_start;      // AppsUseLightTheme
        std::vector<std::string> switches;  // THEME play lines
        std::vector<std::string> expected;  // the title bar's dark flag, as set, with the switches between
    };
    const std::vector<Case> cases = {
        {std::nullopt,
         {"THEME 0", "THEME 1", "THEME absent"},
         {"value=0", "theme-changed 0", "value=1", "theme-changed 1", "value=0", "theme-changed absent", "value=0"}},
        {0, {"THEME 1"}, {"value=1", "theme-changed 1", "value=0"}},
        {1, {}, {"value=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at_start ? "AppsUseLightTheme " + std::to_string(*c.at_start) : "no AppsUseLightTheme");
        if (c.at_start) {
            const DWORD v = *c.at_start;
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &v, sizeof v),
                      ERROR_SUCCESS);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
        }
        const AppRun run = this->run(c.switches);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
        EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;

        // DWMWA_USE_IMMERSIVE_DARK_MODE (20), and 19, its number before Windows 10 20H1,
        // only where 20 failed, with the same flag.
        std::vector<std::string> seen;
        int first = -1;
        for (std::size_t i = 0; i < run.log.size(); ++i) {
            const std::string& line = run.log[i];
            if (line.rfind("theme-changed ", 0) == 0) seen.push_back(line);
            if (line.rfind("dwm-attribute 20 ", 0) != 0) continue;
            if (first < 0) first = static_cast<int>(i);
            const std::string value = line.substr(17, line.find(" result=") - 17);
            seen.push_back(value);
            if (line.ends_with("result=failed")) {
                ASSERT_LT(i + 1, run.log.size());
                EXPECT_EQ(run.log[i + 1].rfind("dwm-attribute 19 " + value + " ", 0), 0u) << run.log[i + 1];
            }
        }
        EXPECT_EQ(seen, c.expected);
        ASSERT_GE(first, 0);
        EXPECT_LT(first, run.find("controller "));
    }
}

// A DLL loaded by name comes from System32 or the executable's folder, never from the
// current folder or a folder on PATH, where anyone may have put one of that name.
TEST_F(WebViewHost, TakesNoDllFromTheCurrentFolderOrPath) {
    const std::wstring current = folder_ + L"\\current", on_path = folder_ + L"\\on-path";
    ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(on_path.c_str(), nullptr));
    struct Case {
        std::wstring folder;
        std::string file;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {folder_, "cdm-probe-beside-exe.dll", "found"},  // the probe does load
        {current, "cdm-probe-in-current-folder.dll", "not-found"},
        {on_path, "cdm-probe-on-path.dll", "not-found"},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) {
        ASSERT_TRUE(
            CopyFileW(beside_me(CDM_PROBE_RELATIVE_PATH).c_str(), (c.folder + L"\\" + widen(c.file)).c_str(), FALSE));
        play.push_back("LOAD " + c.file);
    }
    const AppRun run = this->run(play, {{L"PATH", on_path + L";" + variable(L"PATH").value_or(L"")}}, current);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    for (const auto& c : cases) EXPECT_TRUE(run.has("load " + c.file + " " + c.outcome)) << c.file;
}

TEST_F(WebViewHost, ServesThePageForEveryPathUnderTheAppOrigin) {
    const std::string page = read_text(widen(CDM_PAGE_SOURCE_PATH));
    ASSERT_FALSE(page.empty());
    const std::string o = page_origin;
    struct Case {
        std::string request;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"GET " + o + "/index.html?x=1#top -", "text/html"},
        {"GET " + o + "/index -", "text/html"},
        {"GET " + o + "/missing.css -", "text/html"},
        {"GET " + o + "/a/b/c -", "text/html"},
        {"GET " + o + "/logo.svg -", "image/svg+xml"},
        {"GET " + o + "/%69ndex.html -", "text/html"},
        {"POST " + o + "/ " + o + " ignored body", "text/html"},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) play.push_back(c.request);
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;

    // Request 1 is the document the window opened.
    for (std::size_t i = 0; i <= cases.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const std::string type = i == 0 ? "text/html" : cases[i - 1].type;
        const auto found = run.responses.find(index);
        ASSERT_NE(found, run.responses.end()) << "request " << index;
        const Response& r = found->second;
        EXPECT_EQ(r.status, "200 OK") << "request " << index;
        EXPECT_EQ(r.headers, (std::vector<std::string>{"Content-Type: " + type,
                                                       std::string("Access-Control-Allow-Origin: ") + page_origin}))
            << "request " << index;
        EXPECT_TRUE(r.body == page) << "request " << index << ": body of " << r.body.size() << " bytes";
    }
}

// Calls come as messages of the page's documents; the origin is the one of the document
// the runtime names as the message's source, and each answer goes back as a message
// naming its callback.
TEST_F(WebViewHost, CarriesBridgeCallsOverTheMessageChannelAndRefusesForeignOrigins) {
    const std::string o = page_origin;
    const std::string call = " json 11 12 query_cdm_matrix @KEY@\\n{\"query\":\"GST mismatch\"}";
    struct Case {
        std::string message;   // MESSAGE line
        std::string expected;  // the answer; empty: none
    };
    const std::vector<Case> cases = {
        {"MESSAGE " + o + "/" + call,
         "11 \"Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index\""},
        {"MESSAGE " + o +
             "/index.html?x=1#top json 21 22 query_cdm_matrix @KEY@\\n{\"query\":\"\xe2\x82\xb9 "
             "\xe6\x96\x87\xe6\x9b\xb8\"}",
         "21 \"Sub-millisecond match found for '\xe2\x82\xb9 \xe6\x96\x87\xe6\x9b\xb8': 0.04ms via In-Memory Inverted "
         "Index\""},
        {"MESSAGE http://evil.example/" + call, "12 \"Command query_cdm_matrix not allowed by ACL\""},
        {"MESSAGE http://brelvanth.localhost.evil.example/" + call,
         "12 \"Command query_cdm_matrix not allowed by ACL\""},
        {"MESSAGE about:srcdoc" + call, "12 \"Command query_cdm_matrix not allowed by ACL\""},
        {"MESSAGE " + std::string(transport_origin) + "/" + call, "12 \"Command query_cdm_matrix not allowed by ACL\""},
        {"MESSAGE " + o + "/ json 31 32 plugin:app|version @KEY@\\n{}",
         "32 \"Command plugin:app|version not allowed by ACL\""},
        {"MESSAGE " + o + "/ json 41 42 Query_cdm_matrix @KEY@\\n{}", "42 \"Command Query_cdm_matrix not found\""},
        {"MESSAGE " + o + "/ json 51 52 query_cdm_matrix @KEY@\\n{\"query\":5}",
         "52 \"invalid args `query` for command `query_cdm_matrix`: invalid type: integer `5`, expected a string\""},
        // Raw bytes, one character per byte: refused with the bytes text.
        {"MESSAGE " + o + "/ bytes 61 62 query_cdm_matrix @KEY@\\n\\x00\\xff\\x0a{}",
         "62 \"invalid args `query` for command `query_cdm_matrix`: command query_cdm_matrix expected a value for key "
         "query but the IPC call used a bytes payload\""},
        // Carried whole, whatever the text holds: quotes and backslashes, and a NUL, here
        // raw inside the JSON text (which JSON refuses: the answer names the whole text,
        // not the part before the NUL).
        {"MESSAGE " + o + "/ json 63 64 query_cdm_matrix @KEY@\\n{\"query\":\"say \\\"hi\\\" \\\\ there\"}",
         "63 \"Sub-millisecond match found for 'say \\\"hi\\\" \\\\ there': 0.04ms via In-Memory Inverted Index\""},
        {"MESSAGE " + o + "/ json 65 66 query_cdm_matrix @KEY@\\n{\"query\":\"a\\x00b\"}",
         "66 \"invalid args `query` for command `query_cdm_matrix`: syntax error: NUL byte in the JSON text at offset "
         "11\""},
        {"MESSAGE " + o + "/ json 71 72 query_cdm_matrix wrongwrongwrongwrong\\n{\"query\":\"x\"}", ""},
        {"MESSAGE " + o + "/ {\"query\":\"not a call\"}", ""},
    };
    std::vector<std::string> play;
    std::size_t answered = 0;
    for (const auto& c : cases) {
        play.push_back(c.message);
        if (!c.expected.empty()) ++answered;
    }
    play.push_back("ANSWERS " + std::to_string(answered));
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (!c.expected.empty()) expected.push_back(c.expected);
    std::vector<std::string> got = run.answers;
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // The wrong key and the message that is no call: dropped, no key shown. The first
    // drop has its line; the second, moments later, is only counted for a later one.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = run.stderr_text.find("wrong call key", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("cdm bridge: dropped a call that carried a wrong call key"), std::string::npos)
        << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("wrongwrong"), std::string::npos);
    EXPECT_EQ(run.find("answer-json "), -1);
}

// An answer the view will not take (posting it fails) settles the call as an error,
// posted to the same document, with one line on the error stream; and a page response
// it will not take is replaced by a server error, so no request of the page waits for
// ever.
TEST_F(WebViewHost, SettlesACallOrARequestWhoseAnswerTheViewRefuses) {
    const std::string o = page_origin;
    const std::string refusal = "the answer could not be delivered to the page: ";
    const AppRun refused =
        this->run({"MESSAGE " + o + "/ json 11 12 query_cdm_matrix @KEY@\\n{\"query\":\"GST\"}", "ANSWERS 1"},
                  {{L"CDM_STANDIN_FAIL", L"post-message 0x80070057"}});
    EXPECT_EQ(refused.exit_code, 0u) << refused.stderr_text;
    ASSERT_GE(refused.find("played all"), 0);
    EXPECT_GE(refused.find("refused-answer 11 "), 0);
    ASSERT_EQ(refused.answers.size(), 1u);
    EXPECT_EQ(refused.answers[0].rfind("12 \"" + refusal, 0), 0u) << refused.answers[0];
    EXPECT_NE(refused.stderr_text.find(refusal), std::string::npos) << refused.stderr_text;

    const AppRun page = this->run({"GET " + o + "/a -"}, {{L"CDM_STANDIN_FAIL", L"response 0x80004005"}});
    EXPECT_EQ(page.exit_code, 0u) << page.stderr_text;
    ASSERT_GE(page.find("played all"), 0);
    EXPECT_TRUE(page.has("response refused"));
    ASSERT_TRUE(page.responses.count(1));
    EXPECT_EQ(page.responses.at(1).status.rfind("500 ", 0), 0u) << page.responses.at(1).status;
    ASSERT_TRUE(page.responses.count(2));
    EXPECT_EQ(page.responses.at(2).status, "200 OK");
    EXPECT_NE(page.stderr_text.find("a page request could not be answered: "), std::string::npos) << page.stderr_text;
}

// A call whose document is replaced (the user reloads) before its answer is ready gets
// no answer: the view would hand it to the new document, which never made the call. The
// new document's own call is answered. The reload comes in the same turn of the UI
// thread as the call, so no answer can be posted before it.
TEST_F(WebViewHost, AnswersNoCallOfADocumentReplacedMeanwhile) {
    const std::string o = page_origin;
    const AppRun run =
        this->run({"REPLACINGMESSAGE " + o + "/ json 21 22 query_cdm_matrix @KEY@\\n{\"query\":\"GST\"}",
                   "MESSAGE " + o + "/ json 31 32 query_cdm_matrix @KEY@\\n{\"query\":\"GST\"}", "ANSWERS 1"});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(run.has("content-loading handler"));
    EXPECT_GE(run.find("document replaced"), 0);
    EXPECT_EQ(run.find("answer to a replaced document"), -1);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(run.answers[0].rfind("31 ", 0), 0u) << run.answers[0];
}

// Frames post their calls through frame objects of their own (FrameCreated): a frame
// of the app's origin is served as the top document is, one of another origin (or
// without one) gets the refusal, and each answer goes to the frame that called, never
// to the top document. A frame that ends is let go.
TEST_F(WebViewHost, CarriesCallsOfSameOriginFramesAndRefusesOthers) {
    const std::string o = page_origin;
    auto call = [](int id, const std::string& query) {
        return " json " + std::to_string(id) + " " + std::to_string(id + 1) +
               " query_cdm_matrix @KEY@\\n{\"query\":\"" + query + "\"}";
    };
    const std::vector<std::string> play = {
        "FRAME 1 " + o + "/inner.html",
        "FRAME 2 http://127.0.0.1:8080/frame",
        "FRAME 3 about:srcdoc",
        "FRAMEMESSAGE 1" + call(10, "framed"),
        "FRAMEMESSAGE 2" + call(20, "foreign"),
        "FRAMEMESSAGE 3" + call(30, "sandboxed"),
        "MESSAGE " + o + "/" + call(40, "top"),
        "ANSWERS 4",
        "FRAMEGONE 1",
        "FRAMEGONE 2",
    };
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_LT(run.find("frame-created handler"), run.find("navigate "));
    const auto found = [](const std::string& q) {
        return "\"Sub-millisecond match found for '" + q + "': 0.04ms via In-Memory Inverted Index\"";
    };
    auto frames = run.frame_answers;
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, (std::vector<std::pair<int, std::string>>{
                          {1, "10 " + found("framed")},
                          {2, "21 \"Command query_cdm_matrix not allowed by ACL\""},
                          {3, "31 \"Command query_cdm_matrix not allowed by ACL\""},
                      }));
    EXPECT_EQ(run.answers, (std::vector<std::string>{"40 " + found("top")}));
    // The frames that ended are no longer held; the one still there is.
    ASSERT_TRUE(run.live.count("Frame"));
    EXPECT_EQ(run.live.at("Frame").objects, 1);
}

// The faults users of the runtime report for calls carried as cross-origin fetch POSTs
// (the body arriving empty, a preflight OPTIONS request of its own, no Origin header)
// cannot reach calls over the message channel: with all of them switched on, many
// calls at once each settle once with their own answer, and a POST to the transport's
// origin is not the host's at all (no longer answered with an empty 204).
TEST_F(WebViewHost, CallsSettleOnceEachWithTheReportedFetchFaultsSwitchedOn) {
    const std::string o = page_origin;
    constexpr int calls = 300;
    std::vector<std::string> play;
    for (int i = 1; i <= calls; ++i)
        play.push_back("MESSAGE " + o + "/ json " + std::to_string(2 * i) + " " + std::to_string(2 * i + 1) +
                       " query_cdm_matrix @KEY@\\n{\"query\":\"q" + std::to_string(i) + "\"}");
    play.push_back("ANSWERS " + std::to_string(calls));
    play.push_back("POST " + std::string(transport_origin) + "/query_cdm_matrix " + o +
                   " json 9001 9002 query_cdm_matrix @KEY@\\n{\"query\":\"by fetch\"}");
    const AppRun run = this->run(play, {{L"CDM_STANDIN_FAULTS", L"empty-cross-origin-body,preflight,no-origin"}});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    std::map<int, int> settled;
    for (const auto& answer : run.answers) {
        const int id = std::stoi(answer.substr(0, answer.find(' ')));
        ++settled[id];
        ASSERT_EQ(id % 2, 0) << answer;
        EXPECT_EQ(answer, std::to_string(id) + " \"Sub-millisecond match found for 'q" + std::to_string(id / 2) +
                              "': 0.04ms via In-Memory Inverted Index\"");
    }
    EXPECT_EQ(settled.size(), static_cast<std::size_t>(calls));
    for (const auto& [id, times] : settled) EXPECT_EQ(times, 1) << id;
    // The faults were applied to the fetch POST, which no filter of the host takes.
    EXPECT_TRUE(run.has("fault preflight"));
    EXPECT_TRUE(run.has("fault empty-cross-origin-body"));
    EXPECT_TRUE(run.has("fault no-origin"));
    ASSERT_TRUE(run.responses.count(2) && run.responses.count(3));
    EXPECT_EQ(run.responses.at(2).status, "not-routed");  // the preflight
    EXPECT_EQ(run.responses.at(3).status, "not-routed");  // the POST
    EXPECT_EQ(run.stderr_text.find("wrong call key"), std::string::npos) << run.stderr_text;
}

// What may leave the app's page is the core's rule: the page's own navigations go on,
// wherever they go (a link it follows, a script, a reload); a history step never
// leaves the app's origin; a page asking for a new window gets none. Both watches are
// in place before the page opens.
TEST_F(WebViewHost, LetsThePageNavigateButNoHistoryStepLeaveTheAppOriginAndOpensNoOtherWindow) {
    const std::string o = page_origin;
    struct Case {
        std::string navigate;  // url and kind, as the play line gives them
        std::string record;    // the stand-in's record after the host's verdict
    };
    const std::vector<Case> cases = {
        {o + "/", o + "/ user=1 cancel=0"},
        {o + "/index.html?x=1#top", o + "/index.html?x=1#top user=1 cancel=0"},
        {"https://example.com/", "https://example.com/ user=1 cancel=0"},
        {"file:///C:/Users/someone/Documents/a.pdf", "file:///C:/Users/someone/Documents/a.pdf user=1 cancel=0"},
        {"https://example.com/ reload", "https://example.com/ user=1 cancel=0 kind=reload"},
        {o + "/ back-forward", o + "/ user=1 cancel=0 kind=back-forward"},
        {o + "/index.html?x=1 back-forward", o + "/index.html?x=1 user=1 cancel=0 kind=back-forward"},
        {"https://example.com/ back-forward", "https://example.com/ user=1 cancel=1 kind=back-forward"},
        {"http://brelvanth.localhost.example.com/ back-forward",
         "http://brelvanth.localhost.example.com/ user=1 cancel=1 kind=back-forward"},
        {"about:blank back-forward", "about:blank user=1 cancel=1 kind=back-forward"},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) play.push_back("NAVIGATE " + c.navigate);
    play.push_back("NEWWINDOW https://example.com/");
    play.push_back("NEWWINDOW " + o + "/");
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    for (const auto& c : cases) EXPECT_TRUE(run.has("navigation-starting " + c.record)) << c.navigate;
    EXPECT_TRUE(run.has("new-window https://example.com/ handled=1 window=0"));
    EXPECT_TRUE(run.has("new-window " + o + "/ handled=1 window=0"));
}

// Closing the window ends the process with 0 at once, also while a command runs:
// an ingestion of a large folder (CDM_LARGE_FOLDER, made by close_mid_command_test.sh,
// "/" separators) is started, the window is closed right after, and the process ends
// without the answer ever being delivered.
TEST_F(WebViewHost, ClosingTheWindowEndsTheProcessWhileACommandRuns) {
    wchar_t folder[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"CDM_LARGE_FOLDER", folder, MAX_PATH) == 0)
        GTEST_SKIP() << "CDM_LARGE_FOLDER names no folder (run through close_mid_command_test.sh)";
    const std::string call = "MESSAGE " + std::string(page_origin) +
                             "/ json 21 22 ingest_documents_folder @KEY@\\n{\"folderPath\":\"" + narrow(folder) + "\"}";
    const AppRun run = this->run({call, "CLOSE"});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    EXPECT_TRUE(run.has("close-sent"));
    EXPECT_GE(run.find("message 1 "), 0);
    EXPECT_TRUE(run.answers.empty()) << "the ingestion was answered before the process ended: " << run.answers.front();
}

TEST_F(WebViewHost, LeavesTheRuntimeFolderVariableAsTheUserSetIt) {
    // The variable is the loader's to read: the host neither changes it nor names a
    // browser folder of its own.
    const std::wstring runtime = folder_ + L"\\runtime";
    const AppRun run = this->run({}, {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime}});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    EXPECT_TRUE(run.has("environment variable-folder=" + narrow(runtime)));
    EXPECT_TRUE(run.has("environment browser-folder=-"));
}

// The runtime raises NavigationStarting for the host's own Navigate too (not
// user-initiated), before it asks for the document: the host's watch lets its own
// page through, and the page loads.
TEST_F(WebViewHost, LetsItsOwnPageThroughItsNavigationWatch) {
    const AppRun run = this->run({});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    const std::string page = std::string(page_origin) + "/";
    const int navigate = run.find("navigate " + page);
    const int starting = run.find("navigation-starting " + page + " ");
    const int document = run.find("request 1 GET " + page + " origin=- context=document");
    ASSERT_GE(navigate, 0);
    ASSERT_GE(starting, 0);
    ASSERT_GE(document, 0) << "the page was never asked for";
    EXPECT_EQ(run.log[starting], "navigation-starting " + page + " user=0 cancel=0");
    EXPECT_LT(navigate, starting);
    EXPECT_LT(starting, document);
    EXPECT_EQ(run.find("page not loaded"), -1);
    ASSERT_TRUE(run.responses.count(1));
    EXPECT_EQ(run.responses.at(1).status, "200 OK");
}

// The runtime routes a request to the handler only through a filter whose context
// matches the request's: the page's resources of every kind, fetched or requested by
// XMLHttpRequest too, all reach the host.
TEST_F(WebViewHost, ServesRequestsOfEveryResourceContext) {
    const std::string o = page_origin;
    struct Case {
        std::string context;
        std::string request;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"document", "GET " + o + "/index.html -", "200 OK"},
        {"stylesheet", "GET " + o + "/style.css -", "200 OK"},
        {"script", "GET " + o + "/app.js -", "200 OK"},
        {"image", "GET " + o + "/logo.svg -", "200 OK"},
        {"font", "GET " + o + "/font.woff2 -", "200 OK"},
        {"media", "GET " + o + "/clip.mp4 -", "200 OK"},
        {"manifest", "GET " + o + "/app.webmanifest -", "200 OK"},
        {"other", "GET " + o + "/anything -", "200 OK"},
        {"fetch", "GET " + o + "/data.json -", "200 OK"},
        {"xml_http_request", "POST " + o + "/form " + o + " a=1", "200 OK"},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) play.push_back("context=" + c.context + " " + c.request);
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int index = static_cast<int>(i) + 2;
        const int record = run.find("request " + std::to_string(index) + " ");
        ASSERT_GE(record, 0) << cases[i].context;
        EXPECT_TRUE(run.log[record].ends_with(" context=" + cases[i].context)) << run.log[record];
        ASSERT_TRUE(run.responses.count(index)) << cases[i].context;
        EXPECT_EQ(run.responses.at(index).status, cases[i].status) << cases[i].context;
    }
}

// When the runtime cannot make the environment or the controller, the start fails:
// one line "Failed to setup app: " and the host's text with the HRESULT on the error
// stream, status 101; nothing after the failed creation is asked for.
TEST_F(WebViewHost, EndsWithTheSetupErrorWhenTheWebViewCannotBeMade) {
    struct Case {
        std::string fail;       // CDM_STANDIN_FAIL
        std::string recorded;   // the stand-in's record of the failure
        std::string text;       // the host's text, before the system's message
        std::string hresult;    // as the host's text ends
        bool controller_asked;  // whether a controller was asked for
    };
    const std::vector<Case> cases = {
        {"environment-call 0x80070005", "environment failed-call",
         "cannot create the WebView2 environment: ", "(0x80070005)", false},
        {"environment 0x80004005", "environment failed", "cannot create the WebView2 environment: ", "(0x80004005)",
         false},
        {"controller-call 0x8007000E", "controller failed-call",
         "cannot create the WebView2 controller: ", "(0x8007000E)", true},
        {"controller 0x80070057", "controller failed", "cannot create the WebView2 controller: ", "(0x80070057)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail);
        const AppRun run = this->run({}, {{L"CDM_STANDIN_FAIL", widen(c.fail)}});
        EXPECT_EQ(run.exit_code, 101u);
        EXPECT_TRUE(run.has(c.recorded));
        std::string err = run.stderr_text;
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        EXPECT_EQ(err.find('\n'), std::string::npos) << "more than one line: " << run.stderr_text;
        const std::string prefix = "Failed to setup app: " + c.text;
        EXPECT_EQ(err.rfind(prefix, 0), 0u) << run.stderr_text;
        EXPECT_TRUE(err.ends_with(" " + c.hresult)) << run.stderr_text;
        EXPECT_GT(err.size(), prefix.size() + c.hresult.size() + 1) << "no system message: " << run.stderr_text;
        EXPECT_EQ(run.find("controller ") >= 0, c.controller_asked);
        EXPECT_EQ(run.find("navigate "), -1);
        EXPECT_EQ(run.find("request "), -1);
    }
}

// Reference counting: once every request is answered, the host holds none of the
// objects of requests and events (served, refused, dropped for a wrong key, not its
// own, navigations, new windows), and exactly one reference each to the environment
// and the controller, which it keeps for the window's life.
TEST_F(WebViewHost, HoldsOnlyTheEnvironmentAndControllerOnceRequestsAreAnswered) {
    const std::string o = page_origin;
    const std::vector<std::string> play = {
        "context=image GET " + o + "/logo.svg -",
        "MESSAGE " + o + "/ json 41 42 query_cdm_matrix @KEY@\\n{\"query\":\"GST mismatch\"}",
        "MESSAGE http://evil.example/ json 43 44 query_cdm_matrix @KEY@\\n{}",
        "MESSAGE " + o + "/ json 45 46 query_cdm_matrix wrongwrongwrongwrong\\n{}",
        "FRAME 1 " + o + "/inner.html",
        "FRAMEMESSAGE 1 json 47 48 query_cdm_matrix @KEY@\\n{\"query\":\"framed\"}",
        "ANSWERS 3",
        "FRAMEGONE 1",
        "GET http://elsewhere.example/ -",
        "NAVIGATE https://example.com/ back-forward",
        "NAVIGATE " + o + "/index.html",
        "NEWWINDOW https://example.com/",
        "PROCESSFAILED gpu-exited",
    };
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    for (int index = 1; index <= 3; ++index) EXPECT_TRUE(run.responses.count(index)) << "request " << index;
    EXPECT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.frame_answers.size(), 1u);
    ASSERT_TRUE(run.live.count("Frame"));
    EXPECT_EQ(run.live.at("Frame").objects, 0);
    // Every kind was handed out in this run (but a request's headers, which the host
    // has no reason to read now that no call travels as a request), and none is held
    // any more.
    for (const auto& kind : per_event_kinds) {
        const auto found = run.live.find(kind);
        if (kind == "RequestHeaders" && found == run.live.end()) continue;
        ASSERT_NE(found, run.live.end()) << kind << " never made";
        EXPECT_EQ(found->second.objects, 0) << kind;
        EXPECT_EQ(found->second.refs, 0) << kind;
    }
    for (const std::string kind : {"Environment", "Controller"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 1) << kind;
        EXPECT_EQ(run.live.at(kind).refs, 1) << kind;
    }
    for (const std::string kind : {"WebView", "Settings"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 1) << kind;
    }
}

// Page requests are held by their deferral while a worker resolves them, and answered
// and completed back on the UI thread (the stand-in records a response given or a
// deferral completed on any other thread), also when several are in flight at once.
TEST_F(WebViewHost, ServesThePageUnderADeferralAndAnswersOnTheUiThread) {
    const std::string o = page_origin;
    const std::vector<std::string> play = {"context=image GET " + o + "/logo.svg -", "&GET " + o + "/a -",
                                           "&GET " + o + "/b -", "GET " + o + "/c -"};
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    for (int index = 1; index <= 5; ++index) {
        EXPECT_TRUE(run.has("deferral " + std::to_string(index) + " taken")) << "request " << index;
        ASSERT_TRUE(run.responses.count(index)) << "request " << index;
        EXPECT_EQ(run.responses.at(index).status, "200 OK") << "request " << index;
    }
    EXPECT_EQ(run.find("off the UI thread "), -1);
}

// A request whose deferral cannot be had: the page is answered there and then, and
// the host goes on running; calls, which need no deferral, are answered as ever.
TEST_F(WebViewHost, AnswersThePageAtOnceWhenNoDeferralCanBeHad) {
    const std::string o = page_origin;
    const std::vector<std::string> play = {
        "context=image GET " + o + "/logo.svg -",
        "MESSAGE " + o + "/ json 51 52 query_cdm_matrix @KEY@\\n{\"query\":\"GST mismatch\"}",
        "ANSWERS 1",
    };
    const AppRun run = this->run(play, {{L"CDM_STANDIN_FAIL", L"deferral 0x8000FFFF"}});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    EXPECT_TRUE(run.has("deferral failed"));
    EXPECT_GE(run.find("played all"), 0);
    for (int index : {1, 2}) {
        ASSERT_TRUE(run.responses.count(index)) << "request " << index;
        EXPECT_EQ(run.responses.at(index).status, "200 OK") << "request " << index;
    }
    EXPECT_EQ(run.answers,
              (std::vector<std::string>{
                  "51 \"Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index\""}));
}

// A visible top-level dialog (class #32770) of the process with this title, or null.
HWND find_dialog(DWORD pid, const wchar_t* title) {
    struct Search {
        DWORD pid;
        const wchar_t* title;
        HWND dialog = nullptr;
    } search{pid, title};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t cls[64] = {}, text[128] = {};
            GetClassNameW(hwnd, cls, 64);
            GetWindowTextW(hwnd, text, 128);
            if (owner == s->pid && std::wstring(cls) == L"#32770" && std::wstring(text) == s->title &&
                IsWindowVisible(hwnd)) {
                s->dialog = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.dialog;
}

// A dialog of the host's, once it shows: a top-level dialog of the application's
// process titled "Brelvanth CDM Studio". Its text is read back and it is closed with the
// button given (OK by default), as a user would. Waits up to 30 s.
struct SeenDialog {
    bool found = false;
    std::string text;
};

SeenDialog close_dialog(HANDLE process, int button = IDOK) {
    HWND dialog = nullptr;
    SeenDialog seen;
    for (int i = 0; i < 300 && !dialog; ++i) {
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return seen;
        dialog = find_dialog(GetProcessId(process), L"Brelvanth CDM Studio");
    }
    if (!dialog) return seen;
    seen.found = true;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            wchar_t text[1024] = {};
            GetWindowTextW(child, text, 1024);
            if (_wcsicmp(cls, L"Static") == 0 && text[0]) *reinterpret_cast<std::string*>(data) = narrow(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen.text));
    seen.text.erase(std::remove(seen.text.begin(), seen.text.end(), '\r'), seen.text.end());
    PostMessageW(dialog, WM_COMMAND, button, 0);
    // Gone before the next one is looked for.
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
    return seen;
}

// The error stream's lines, without their line ends.
std::vector<std::string> stderr_lines(const AppRun& run) {
    std::vector<std::string> lines;
    std::istringstream err(run.stderr_text);
    for (std::string line; std::getline(err, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A renderer or browser process that ended: the page is loaded again once (the
// renderer's by Reload, the browser's in a new web view), with one line on the error
// stream, and calls work again; another end soon after: the native dialog saying the
// view stopped, and the process ends with 1. Other processes the runtime restarts
// itself; a renderer that does not answer is asked about (see below), never counted.
TEST_F(WebViewHost, ReloadsThePageOnceAfterAProcessFailureAndStopsWithADialogWhenItFailsAgain) {
    const std::string o = page_origin;
    const std::string reloaded = "Brelvanth CDM Studio: the web view's process ended; the page was loaded again";
    const std::string stopped = "Brelvanth CDM Studio: the web view's process ended again; the view stopped";
    auto call = [&](int id) {
        return "MESSAGE " + o + "/ json " + std::to_string(id) + " " + std::to_string(id + 1) +
               " query_cdm_matrix @KEY@\\n{\"query\":\"q" + std::to_string(id) + "\"}";
    };
    struct Case {
        std::string failures;  // play lines between two calls
        std::string second;    // a failure after the second call; empty: none
        int documents;         // requests of the page
        int environments;      // environments made
        std::string reload_kind;
        std::vector<std::string> stderr_lines;
        DWORD exit_code;
    };
    const std::vector<Case> cases = {
        {"PROCESSFAILED render-exited", "", 2, 1, "kind=reload", {reloaded}, 0},
        {"PROCESSFAILED browser-exited", "", 2, 2, "", {reloaded}, 0},
        {"PROCESSFAILED gpu-exited", "", 1, 1, "", {}, 0},
        {"PROCESSFAILED frame-render-exited", "", 1, 1, "", {}, 0},
        {"PROCESSFAILED render-exited", "PROCESSFAILED render-exited", 2, 1, "kind=reload", {reloaded, stopped}, 1},
        {"PROCESSFAILED browser-exited", "PROCESSFAILED render-exited", 2, 2, "", {reloaded, stopped}, 1},
        {"PROCESSFAILED render-exited", "PROCESSFAILED browser-exited", 2, 1, "kind=reload", {reloaded, stopped}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures + " / " + (c.second.empty() ? "-" : c.second));
        std::vector<std::string> play = {call(10), "ANSWERS 1", c.failures, call(20), "ANSWERS 2"};
        if (!c.second.empty()) play.push_back(c.second);
        SeenDialog dialog;
        const AppRun run = this->run(play, {}, {}, [&](HANDLE process) {
            if (!c.second.empty()) dialog = close_dialog(process);
        });
        EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_text;
        // Calls before and after the failure each get their own answer.
        EXPECT_EQ(run.answers,
                  (std::vector<std::string>{
                      "10 \"Sub-millisecond match found for 'q10': 0.04ms via In-Memory Inverted Index\"",
                      "20 \"Sub-millisecond match found for 'q20': 0.04ms via In-Memory Inverted Index\""}));
        int documents = 0, environments = 0;
        for (const auto& line : run.log) {
            if (line.rfind("request ", 0) == 0 && line.ends_with(" GET " + o + "/ origin=- context=document"))
                ++documents;
            if (line.rfind("environment user-data-folder=", 0) == 0) ++environments;
        }
        EXPECT_EQ(documents, c.documents);
        EXPECT_EQ(environments, c.environments);
        if (!c.reload_kind.empty()) {
            EXPECT_TRUE(run.has("reload"));
            EXPECT_TRUE(run.has("navigation-starting " + o + "/ user=0 cancel=0 " + c.reload_kind));
        } else {
            EXPECT_FALSE(run.has("reload"));
        }
        EXPECT_EQ(stderr_lines(run), c.stderr_lines);
        if (!c.second.empty()) {
            EXPECT_TRUE(dialog.found) << "no error dialog";
            EXPECT_EQ(dialog.text,
                      "The view of Brelvanth CDM Studio stopped working and could not be restarted.\n\n"
                      "The application will now close.");
        }
    }
}

// The question of the host's, once it shows: its texts read back (the paragraphs, in
// order) and the button of that label pressed, as a user would. Waits up to 30 s.
SeenDialog answer_question(HANDLE process, const std::string& button) {
    HWND dialog = nullptr;
    SeenDialog seen;
    for (int i = 0; i < 300 && !dialog; ++i) {
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return seen;
        dialog = find_dialog(GetProcessId(process), L"Brelvanth CDM Studio");
    }
    if (!dialog) return seen;
    seen.found = true;
    struct Found {
        std::wstring label;
        std::vector<std::string> texts;
        HWND button = nullptr;
    } found{widen(button), {}, nullptr};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Found*>(data);
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            wchar_t text[1024] = {};
            GetWindowTextW(child, text, 1024);
            if (_wcsicmp(cls, L"Static") == 0 && text[0]) f->texts.push_back(narrow(text));
            if (_wcsicmp(cls, L"Button") == 0 && f->label == text) f->button = child;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    for (const auto& text : found.texts) seen.text += (seen.text.empty() ? "" : "\n\n") + text;
    seen.text.erase(std::remove(seen.text.begin(), seen.text.end(), '\r'), seen.text.end());
    if (!found.button) {
        ADD_FAILURE() << "no button " << button;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        return seen;
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(found.button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(found.button));
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
    return seen;
}

// A renderer that does not answer is not one that ended: the user is asked whether to
// wait or to reload the page, with one line on the error stream. Waiting changes
// nothing, and a report soon after asks nothing; reloading loads the page again in
// the same web view. Neither ends the program, and neither counts towards the
// second-failure rule: a renderer that ends afterwards is reloaded once more.
TEST_F(WebViewHost, AsksWhetherToWaitForAnUnresponsiveViewAndNeverEndsForIt) {
    const std::string o = page_origin;
    const std::string asked = "Brelvanth CDM Studio: the web view is not responding; asking whether to wait";
    const std::string reloaded = "Brelvanth CDM Studio: the web view's process ended; the page was loaded again";
    auto call = [&](int id) {
        return "MESSAGE " + o + "/ json " + std::to_string(id) + " " + std::to_string(id + 1) +
               " query_cdm_matrix @KEY@\\n{\"query\":\"q" + std::to_string(id) + "\"}";
    };
    auto answer = [](int id) {
        return std::to_string(id) + " \"Sub-millisecond match found for 'q" + std::to_string(id) +
               "': 0.04ms via In-Memory Inverted Index\"";
    };
    struct Case {
        std::string name;
        std::vector<std::string> play;
        std::vector<std::string> buttons;  // pressed in the questions, in order
        int documents;                     // requests of the page
        std::vector<std::string> stderr_lines;
        std::vector<std::string> answers;
    };
    const std::string unresponsive = "PROCESSFAILED render-unresponsive";
    const std::vector<Case> cases = {
        {"waited for",
         {call(10), "ANSWERS 1", unresponsive, "MODAL", call(20), "ANSWERS 2"},
         {"Wait"},
         1,
         {asked},
         {answer(10), answer(20)}},
        {"reloaded",
         {call(10), "ANSWERS 1", unresponsive, "MODAL", call(20), "ANSWERS 2"},
         {"Reload"},
         2,
         {asked},
         {answer(10), answer(20)}},
        {"waited for, then again soon after",
         {call(10), "ANSWERS 1", unresponsive, "MODAL", call(20), "ANSWERS 2", unresponsive, call(30), "ANSWERS 3"},
         {"Wait"},
         1,
         {asked},
         {answer(10), answer(20), answer(30)}},
        {"reloaded, then the renderer ended",
         {call(10), "ANSWERS 1", unresponsive, "MODAL", call(20), "ANSWERS 2", "PROCESSFAILED render-exited", call(30),
          "ANSWERS 3"},
         {"Reload"},
         3,
         {asked, reloaded},
         {answer(10), answer(20), answer(30)}},
        {"the renderer ended, then did not answer",
         {call(10), "ANSWERS 1", "PROCESSFAILED render-exited", call(20), "ANSWERS 2", unresponsive, "MODAL", call(30),
          "ANSWERS 3"},
         {"Reload"},
         3,
         {reloaded, asked},
         {answer(10), answer(20), answer(30)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SeenDialog> seen;
        const AppRun run = this->run(c.play, {}, {}, [&](HANDLE process) {
            for (const auto& button : c.buttons) seen.push_back(answer_question(process, button));
        });
        EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
        ASSERT_GE(run.find("played all"), 0);
        EXPECT_EQ(run.answers, c.answers);
        int documents = 0;
        for (const auto& line : run.log)
            if (line.rfind("request ", 0) == 0 && line.ends_with(" GET " + o + "/ origin=- context=document"))
                ++documents;
        EXPECT_EQ(documents, c.documents);
        EXPECT_EQ(stderr_lines(run), c.stderr_lines);
        ASSERT_EQ(seen.size(), c.buttons.size());
        for (const auto& question : seen) {
            EXPECT_TRUE(question.found) << "no question";
            EXPECT_EQ(question.text,
                      "Brelvanth CDM Studio is not responding.\n\n"
                      "You can wait for it, or reload the page; reloading loses what the page shows now.");
        }
        // One web view throughout: a renderer is reloaded, never replaced.
        int environments = 0;
        for (const auto& line : run.log)
            if (line.rfind("environment user-data-folder=", 0) == 0) ++environments;
        EXPECT_EQ(environments, 1);
    }
}

// A page that stays busy: the runtime reports the renderer unresponsive again every few
// seconds. The host asks once; after Wait the further reports ask nothing, the app
// never ends for them, and calls are answered before and after, in the same document.
TEST_F(WebViewHost, AsksOnceWhileTheRuntimeKeepsReportingABusyPage) {
    const std::string o = page_origin;
    const std::string asked = "Brelvanth CDM Studio: the web view is not responding; asking whether to wait";
    auto call = [&](int id) {
        return "MESSAGE " + o + "/ json " + std::to_string(id) + " " + std::to_string(id + 1) +
               " query_cdm_matrix @KEY@\\n{\"query\":\"q" + std::to_string(id) + "\"}";
    };
    const std::vector<std::string> play = {call(10), "ANSWERS 1", "HANG 8 300", call(20), "ANSWERS 2"};
    SeenDialog seen;
    const AppRun run = this->run(play, {}, {}, [&](HANDLE process) { seen = answer_question(process, "Wait"); });
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(seen.found);
    std::size_t questions = 0;
    for (const auto& line : stderr_lines(run)) questions += line == asked ? 1 : 0;
    EXPECT_EQ(questions, 1u) << run.stderr_text;
    EXPECT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.find("reload"), -1);
    std::size_t reports = 0;
    for (const auto& line : run.log) reports += line.rfind("process-failed render-unresponsive", 0) == 0 ? 1 : 0;
    EXPECT_EQ(reports, 8u);
}

// A renderer that ends while the question is open: the question is withdrawn
// unanswered, and the page is loaded again as after any end.
TEST_F(WebViewHost, WithdrawsTheQuestionWhenTheViewEndsMeanwhile) {
    const std::string o = page_origin;
    const std::vector<std::string> play = {
        "PROCESSFAILED render-unresponsive", "PAUSE 3000", "PROCESSFAILED render-exited",
        "MESSAGE " + o + "/ json 20 21 query_cdm_matrix @KEY@\\n{\"query\":\"q20\"}", "ANSWERS 1"};
    bool shown = false, withdrawn = false;
    const AppRun run = this->run(play, {}, {}, [&](HANDLE process) {
        HWND dialog = nullptr;
        for (int i = 0; i < 300 && !dialog; ++i) {
            if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return;
            dialog = find_dialog(GetProcessId(process), L"Brelvanth CDM Studio");
        }
        shown = dialog != nullptr;
        for (int i = 0; i < 200 && dialog && IsWindow(dialog); ++i) Sleep(50);
        withdrawn = shown && !IsWindow(dialog);
    });
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(shown) << "no question";
    EXPECT_TRUE(withdrawn) << "the question stayed open";
    EXPECT_TRUE(run.has("reload"));
    EXPECT_EQ(stderr_lines(run), (std::vector<std::string>{
                                     "Brelvanth CDM Studio: the web view is not responding; asking whether to wait",
                                     "Brelvanth CDM Studio: the web view's process ended; the page was loaded again"}));
    EXPECT_EQ(run.answers, (std::vector<std::string>{
                               "20 \"Sub-millisecond match found for 'q20': 0.04ms via In-Memory Inverted Index\""}));
}

// The page's alerts are the host's own dialogs of the window, titled with the product's
// name and holding the page's text unchanged; the runtime's own are off. The page's
// script waits until the dialog is closed: an alert is accepted, a confirmation as the
// user answers it, a prompt (which the page never shows) cancelled.
TEST_F(WebViewHost, DrawsThePagesAlertsAsItsOwnDialogs) {
    const std::string answer =
        "Sub-millisecond match found for 'GST \xe2\x82\xb9 \xe6\x96\x87\xe6\x9b\xb8': 0.04ms via In-Memory Inverted "
        "Index";
    struct Case {
        std::string line;
        int button;          // pressed in the dialog; 0: no dialog expected
        std::string record;  // the stand-in's record once the host is done
    };
    const std::vector<Case> cases = {
        {"ALERT " + answer, IDOK, "script-dialog alert accepted=1"},
        {"ALERT Folder not found: C:\\missing", IDOK, "script-dialog alert accepted=1"},
        {"CONFIRM Leave?", IDOK, "script-dialog confirm accepted=1"},
        {"CONFIRM Leave?", IDCANCEL, "script-dialog confirm accepted=0"},
        {"PROMPT Name?", 0, "script-dialog prompt accepted=0"},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) play.push_back(c.line);
    std::vector<SeenDialog> seen;
    const AppRun run = this->run(play, {}, {}, [&](HANDLE process) {
        for (const auto& c : cases)
            if (c.button) seen.push_back(close_dialog(process, c.button));
    });
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(run.has("settings AreDefaultScriptDialogsEnabled=0"));
    EXPECT_LT(run.find("script-dialog handler"), run.find("navigate "));
    std::vector<std::string> records;
    for (const auto& line : run.log)
        if (line.rfind("script-dialog ", 0) == 0 && line != "script-dialog handler") records.push_back(line);
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.record);
    EXPECT_EQ(records, expected);
    std::vector<std::string> texts;
    for (const auto& d : seen) {
        EXPECT_TRUE(d.found);
        texts.push_back(d.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{answer, "Folder not found: C:\\missing", "Leave?", "Leave?"}));
    // Nothing of the dialogs is held once they are closed.
    for (const std::string kind : {"ScriptDialogArgs", "Deferral"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 0) << kind;
    }
}

// An alert too long for the system's message box (which would grow past the screen,
// its button out of reach) is a dialog of the window's that fits the work area of the
// window's monitor, with the whole text in a read-only box that scrolls; short alerts
// keep the message box (above).
TEST_F(WebViewHost, ShowsALongAlertScrollingWithinTheWorkArea) {
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += "Record " + std::to_string(i) + " matched the query; ";
    text += "end.";
    struct Seen {
        bool found = false;
        bool fits = false;
        bool read_only_scrolling = false;
        bool statics = false;
        std::string text;
    } seen;
    const AppRun run = this->run({"ALERT " + text}, {}, {}, [&](HANDLE process) {
        HWND dialog = nullptr;
        for (int i = 0; i < 300 && !dialog; ++i) {
            if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return;
            dialog = find_dialog(GetProcessId(process), L"Brelvanth CDM Studio");
        }
        if (!dialog) return;
        seen.found = true;
        RECT outer{};
        GetWindowRect(dialog, &outer);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        seen.fits = outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
                    outer.bottom <= work.bottom && outer.right > outer.left && outer.bottom > outer.top;
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Seen*>(data);
                wchar_t cls[64] = {};
                GetClassNameW(child, cls, 64);
                if (_wcsicmp(cls, L"Static") == 0) s->statics = true;
                if (_wcsicmp(cls, L"Edit") != 0) return TRUE;
                const LONG style = GetWindowLongW(child, GWL_STYLE);
                s->read_only_scrolling = (style & ES_READONLY) && (style & ES_MULTILINE) && (style & WS_VSCROLL);
                const auto length = SendMessageW(child, WM_GETTEXTLENGTH, 0, 0);
                std::wstring got(static_cast<std::size_t>(length) + 1, L'\0');
                got.resize(SendMessageW(child, WM_GETTEXT, got.size(), reinterpret_cast<LPARAM>(got.data())));
                s->text = narrow(got);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&seen));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(run.has("script-dialog alert accepted=1"));
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.fits);
    EXPECT_TRUE(seen.read_only_scrolling);
    EXPECT_FALSE(seen.statics);
    EXPECT_EQ(seen.text.size(), text.size());
    EXPECT_TRUE(seen.text == text) << "the text differs";
}

// Context menus as in a desktop application: in a text field only the editing entries,
// elsewhere Copy when text is selected, otherwise no menu at all; never the browser's
// own entries or submenus, and no separator at either end or doubled.
// What the host did with each context menu, in order ("handled=... kept=..."), as the
// stand-in recorded it.
// The runtime's events go on while the host's alert is open: a call is answered, and
// the browser process ends, so the host makes a new web view under the open dialog.
// Closing the alert afterwards touches only the alert's own objects: no crash, the
// page's script let go, and the new web view carries calls.
TEST_F(WebViewHost, KeepsServingWhileAnAlertIsOpenAndOutlivesTheViewItCameFrom) {
    const std::string o = page_origin;
    auto call = [&](int id) {
        return "MESSAGE " + o + "/ json " + std::to_string(id) + " " + std::to_string(id + 1) +
               " query_cdm_matrix @KEY@\\n{\"query\":\"q" + std::to_string(id) + "\"}";
    };
    auto answer = [](int id) {
        return std::to_string(id) + " \"Sub-millisecond match found for 'q" + std::to_string(id) +
               "': 0.04ms via In-Memory Inverted Index\"";
    };
    const std::vector<std::string> play = {"&ALERT Still there?",
                                           call(10),
                                           "ANSWERS 1",
                                           "PROCESSFAILED browser-exited",
                                           call(20),
                                           "ANSWERS 2",
                                           "MODAL",
                                           call(30),
                                           "ANSWERS 3"};
    const std::wstring log_path = folder_ + L"\\standin.log";
    SeenDialog seen;
    bool answered_under_dialog = false;
    const AppRun run = this->run(play, {}, {}, [&](HANDLE process) {
        // The dialog stays open until the new web view has answered.
        for (int i = 0; i < 600 && !answered_under_dialog; ++i) {
            answered_under_dialog = read_text(log_path).find("answer 20 ") != std::string::npos;
            if (!answered_under_dialog) Sleep(50);
        }
        seen = close_dialog(process, IDOK);
    });
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(answered_under_dialog);
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.text, "Still there?");
    EXPECT_EQ(run.answers, (std::vector<std::string>{answer(10), answer(20), answer(30)}));
    // Opened before the view went, closed after: accepted once, its deferral completed.
    const int opened = run.find("script-dialog-opening alert");
    const int closed = run.find("script-dialog alert accepted=1");
    ASSERT_GE(opened, 0);
    ASSERT_GE(closed, 0);
    EXPECT_LT(run.find("answer 20 "), closed);
    // The second environment, the new web view's, was made while the dialog was open.
    std::vector<int> environments;
    for (int k = 0; k < static_cast<int>(run.log.size()); ++k)
        if (run.log[k].rfind("environment user-data-folder=", 0) == 0) environments.push_back(k);
    ASSERT_EQ(environments.size(), 2u);
    EXPECT_GT(environments[1], opened);
    EXPECT_LT(environments[1], closed);
    EXPECT_NE(run.stderr_text.find("the page was loaded again"), std::string::npos) << run.stderr_text;
    for (const std::string kind : {"ScriptDialogArgs", "Deferral"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 0) << kind;
    }
}

std::vector<std::string> menu_records(const AppRun& run) {
    std::vector<std::string> records;
    for (const auto& line : run.log)
        if (line.rfind("context-menu handled=", 0) == 0) records.push_back(line.substr(13));
    return records;
}

TEST_F(WebViewHost, KeepsOnlyTheEditingEntriesOrCopyInContextMenus) {
    const std::string browser = "back,forward,reload,-,saveAs,print,-,inspectElement";
    struct Case {
        std::string where;  // editable, selection
        std::string offered;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"1 0",
         "back,forward,reload,-,undo,redo,-,cut,copy,paste,pasteAndMatchStyle,delete,-,selectAll,-,>writingDirection,"
         "emoji,-,inspectElement",
         "handled=0 items=undo,redo,-,cut,copy,paste,pasteAndMatchStyle,delete,-,selectAll"},
        {"1 1", "cut,copy,paste,-,selectAll,-,print", "handled=0 items=cut,copy,paste,-,selectAll"},
        {"0 1", "back,forward,reload,-,copy,-,createQrCode,print,saveAs,inspectElement", "handled=0 items=copy"},
        {"0 0", browser, "handled=1 items="},
        {"0 0", "copy,selectAll", "handled=1 items="},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) play.push_back("CONTEXTMENU " + c.where + " " + c.offered);
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_LT(run.find("context-menu handler"), run.find("navigate "));
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.record);
    EXPECT_EQ(menu_records(run), expected);
    for (const std::string kind : {"MenuArgs", "MenuItems", "MenuTarget", "MenuItem"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 0) << kind;
    }
}

}  // namespace

namespace {

// The text as a JavaScript string literal, as the host writes paths into its scripts.
std::string script_literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The scripts the host ran in the page, in order (unescaped).
std::vector<std::string> scripts_run(const AppRun& run) {
    std::vector<std::string> scripts;
    for (const auto& line : run.log) {
        if (line.rfind("execute-script ", 0) != 0) continue;
        const auto space = line.find(' ', 15);
        scripts.push_back(unescape(line.substr(space + 1)));
    }
    return scripts;
}

// Whether the script gives the field the path as typing would: its value replaced and
// an `input` event raised.
bool fills_field_with(const std::string& script, const std::string& path) {
    return script.find(script_literal("folderInput")) != std::string::npos &&
           script.find(script_literal(path)) != std::string::npos &&
           script.find("field.value = path") != std::string::npos &&
           script.find("new InputEvent('input'") != std::string::npos;
}

// The system's folder chooser of the application's process, as a user answers it:
// `typed` entered as the folder's name and confirmed, or cancelled (nothing). Whether
// one was found, and closed, within 30 s.
bool answer_chooser(HANDLE process, const std::optional<std::string>& typed) {
    HWND dialog = nullptr;
    for (int i = 0; i < 300 && !(dialog = find_dialog(GetProcessId(process), L"Choose Folder")); ++i)
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return false;
    if (!dialog) return false;
    // The name box, once the chooser has made it.
    HWND name = nullptr;
    for (int i = 0; i < 100 && !name; ++i) {
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM data) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(child, cls, 64);
                if (_wcsicmp(cls, L"Edit") == 0 && IsWindowVisible(child)) {
                    *reinterpret_cast<HWND*>(data) = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&name));
        if (!name) Sleep(50);
    }
    if (!typed) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        for (int i = 0; i < 50 && IsWindow(dialog); ++i) Sleep(100);
        return !IsWindow(dialog);
    }
    if (name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(*typed).c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 50 && IsWindow(dialog); ++i) Sleep(100);
    return !IsWindow(dialog);
}

}  // namespace

// Ctrl+O, and "Choose Folder…" of the field's context menu, open the system's folder
// chooser modal to the window, in the field's folder; the chosen folder replaces the
// field's text through the host's script, with an input event; cancelled, the field is
// left as it is. The page sees neither the press nor the release of Ctrl+O.
TEST_F(WebViewHost, FillsTheFolderFieldFromTheFolderChooser) {
    const std::string start = narrow(folder_) + "\\start folder";
    const std::string other = narrow(folder_) + "\\chosen";
    const std::string inner = start + "\\inner";
    ASSERT_TRUE(CreateDirectoryW(widen(start).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widen(inner).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widen(other).c_str(), nullptr));
    const std::vector<std::string> by_key = {"KEY ctrl+O"};
    const std::vector<std::string> by_menu = {"CONTEXTMENU 1 0 cut,copy,paste select=Choose Folder\xe2\x80\xa6"};
    struct Case {
        std::string name;
        std::vector<std::string> opener;    // play lines; the field's focus check answers true first
        std::optional<std::string> typed;   // nothing: cancelled
        std::optional<std::string> filled;  // nothing: the field is left
    };
    const std::vector<Case> cases = {
        {"Ctrl+O, a folder typed", by_key, other, other},
        // A name without a folder is taken in the folder the chooser opened in.
        {"Ctrl+O, a folder named in the one it opened in", by_key, "inner", inner},
        {"Ctrl+O, cancelled", by_key, std::nullopt, std::nullopt},
        {"the menu entry, a folder typed", by_menu, other, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool menu = c.opener == by_menu;
        std::vector<std::string> play;
        if (menu) play.push_back("SCRIPTRESULT true");
        play.push_back("SCRIPTRESULT " + script_literal(start));  // the field's text
        play.insert(play.end(), c.opener.begin(), c.opener.end());
        play.push_back("MODAL");
        bool answered = false;
        const AppRun run =
            this->run(play, {}, {}, [&](HANDLE process) { answered = answer_chooser(process, c.typed); });
        EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
        ASSERT_GE(run.find("played all"), 0);
        EXPECT_TRUE(answered) << "no folder chooser";
        EXPECT_TRUE(run.has("modal closed"));
        if (!menu) {
            EXPECT_TRUE(run.has("accelerator O down handled=1"));
            EXPECT_TRUE(run.has("accelerator O up handled=1"));
        } else {
            EXPECT_TRUE(run.has("context-menu select found"));
        }
        std::vector<std::string> scripts = scripts_run(run);
        if (menu) scripts.erase(scripts.begin());  // the focus check
        ASSERT_GE(scripts.size(), 1u);
        EXPECT_NE(scripts[0].find("document.getElementById(" + script_literal("folderInput") + ")"), std::string::npos)
            << scripts[0];
        if (c.filled) {
            ASSERT_EQ(scripts.size(), 2u);
            EXPECT_TRUE(fills_field_with(scripts[1], *c.filled)) << scripts[1];
        } else {
            EXPECT_EQ(scripts.size(), 1u);
        }
    }
}

// Keys a browser acts on (reload, print, find, history) do nothing, also where the
// runtime would not know the setting that turns them off: the host stops them before
// the page. Editing keys and the page's own reach the page.
TEST_F(WebViewHost, StopsBrowserKeysAndLeavesEditingKeysToThePage) {
    const AppRun run = this->run({"KEY ctrl+R", "KEY ctrl+P", "KEY ctrl+F", "KEY ctrl+C", "KEY ctrl+V", "KEY ctrl+B"});
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    std::vector<std::string> records;
    for (const auto& line : run.log)
        if (line.rfind("accelerator ", 0) == 0 && line != "accelerator handler") records.push_back(line.substr(12));
    EXPECT_EQ(records,
              (std::vector<std::string>{"R down handled=1", "R up handled=1", "P down handled=1", "P up handled=1",
                                        "F down handled=1", "F up handled=1", "C down handled=0", "C up handled=0",
                                        "V down handled=0", "V up handled=0", "B down handled=0", "B up handled=0"}));
    // No key opened anything, and no script ran.
    EXPECT_FALSE(run.has("modal closed"));
    EXPECT_TRUE(scripts_run(run).empty());
}

// Older runtimes lack newer interfaces (the stand-in refuses them as such a runtime's
// QueryInterface does). Each is met in the safest way it allows, the app starting and
// carrying calls in every one: without the setting for browser keys they are stopped
// before the page all the same; without the context-menu event the browser's menu is
// switched off whole; without frames' events the top document is still served; without
// the custom menu item the field's menu keeps its editing entries; without the page's
// colour for the view the window's own shows it; without the external-drop switch
// nothing is set and no call of it is made.
TEST_F(WebViewHost, MeetsEachOlderRuntimeGenerationInTheSafestWay) {
    const std::string call =
        "MESSAGE " + std::string(page_origin) + "/ json 11 12 query_cdm_matrix @KEY@\\n{\"query\":\"GST mismatch\"}";
    const std::string drop_post = "DROPPOST " + std::string(page_origin) + "/ folder-drop @KEY@";
    struct Case {
        std::string refused;               // the interfaces the runtime lacks
        std::vector<std::string> play;     // besides one call
        std::vector<std::string> present;  // records the run must have
        std::vector<std::string> absent;   // record prefixes it must not have
    };
    const std::vector<Case> cases = {
        {"ICoreWebView2Settings3,ICoreWebView2Settings5",
         {"KEY ctrl+R"},
         {"refused interface ICoreWebView2Settings3", "accelerator R down handled=1", "accelerator R up handled=1"},
         {"settings AreBrowserAcceleratorKeysEnabled", "settings IsPinchZoomEnabled"}},
        {"ICoreWebView2_11",
         {},
         {"refused interface ICoreWebView2_11", "settings AreDefaultContextMenusEnabled=0"},
         {"context-menu handler"}},
        {"ICoreWebView2_4,ICoreWebView2Frame2", {}, {"refused interface ICoreWebView2_4"}, {"frame-created handler"}},
        {"ICoreWebView2Environment9",
         {"SCRIPTRESULT true", "CONTEXTMENU 1 0 undo,-,cut,copy,paste,-,selectAll"},
         {"context-menu handled=0 items=undo,-,cut,copy,paste,-,selectAll"},
         {}},
        {"ICoreWebView2Controller2",
         {},
         {"refused interface ICoreWebView2Controller2", "parent-background 06090e"},
         {"default-background "}},
        {"ICoreWebView2Controller4",
         {drop_post, "DROP " + narrow(folder_)},
         {"refused interface ICoreWebView2Controller4", "drop caught by the document"},
         {"external-drop ", "page replaced by"}},
        {"ICoreWebView2WebMessageReceivedEventArgs2",
         {drop_post, "DROP " + narrow(folder_)},
         {"refused interface ICoreWebView2WebMessageReceivedEventArgs2", "drop caught by the document"},
         {"execute-script", "page replaced by"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> play = c.play;
        play.push_back(call);
        play.push_back("ANSWERS 1");
        const AppRun run = this->run(play, {{L"CDM_STANDIN_REFUSE", widen(c.refused)}});
        EXPECT_EQ(run.exit_code, 0u) << c.refused << ": " << run.stderr_text;
        EXPECT_GE(run.find("played all"), 0) << c.refused;
        EXPECT_EQ(run.answers,
                  (std::vector<std::string>{
                      "11 \"Sub-millisecond match found for 'GST mismatch': 0.04ms via In-Memory Inverted Index\""}))
            << c.refused;
        for (const auto& record : c.present) EXPECT_TRUE(run.has(record)) << c.refused << ": " << record;
        for (const auto& prefix : c.absent) EXPECT_EQ(run.find(prefix), -1) << c.refused << ": " << prefix;
    }
}

// The stand-in's own rules, shown refusing the faults they model by calling it directly
// as a faulty host would: a call off the thread that made the runtime's objects is
// refused with RPC_E_WRONG_THREAD and recorded; an interface of a newer runtime is
// refused where the runtime is set to an older one.
class EnvironmentCreated final : public ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) &&
            !IsEqualIID(riid, __uuidof(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)))
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT hr, ICoreWebView2Environment* made) override {
        result = hr;
        if (made) made->AddRef();
        environment = made;
        done = true;
        return S_OK;
    }
    HRESULT result = E_PENDING;
    ICoreWebView2Environment* environment = nullptr;  // kept for the process
    bool done = false;
};

TEST_F(WebViewHost, StandInRefusesCallsOffItsThreadAndInterfacesOfANewerRuntime) {
    const std::wstring log_path = folder_ + L"\\direct.log";
    SetEnvironmentVariableW(L"CDM_STANDIN_LOG", log_path.c_str());
    HMODULE standin = LoadLibraryW((folder_ + L"\\WebView2Loader.dll").c_str());
    ASSERT_TRUE(standin);
    using CreateFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    const auto create = reinterpret_cast<CreateFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(standin, "CreateCoreWebView2EnvironmentWithOptions")));
    ASSERT_TRUE(create);
    EnvironmentCreated created;
    ASSERT_EQ(create(nullptr, folder_.c_str(), nullptr, &created), S_OK);
    for (int i = 0; i < 500 && !created.done; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    ASSERT_TRUE(created.done);
    ASSERT_EQ(created.result, S_OK);
    ICoreWebView2Environment* environment = created.environment;

    LPWSTR version = nullptr;
    EXPECT_EQ(environment->get_BrowserVersionString(&version), S_OK);
    CoTaskMemFree(version);
    HRESULT off_thread = S_OK;
    std::thread([&] {
        LPWSTR other = nullptr;
        off_thread = environment->get_BrowserVersionString(&other);
        CoTaskMemFree(other);
    }).join();
    EXPECT_EQ(off_thread, RPC_E_WRONG_THREAD);

    void* newer = nullptr;
    EXPECT_EQ(environment->QueryInterface(__uuidof(ICoreWebView2Environment9), &newer), S_OK);
    if (newer) static_cast<IUnknown*>(newer)->Release();
    newer = nullptr;
    SetEnvironmentVariableW(L"CDM_STANDIN_REFUSE", L"ICoreWebView2Environment9");
    EXPECT_EQ(environment->QueryInterface(__uuidof(ICoreWebView2Environment9), &newer), E_NOINTERFACE);
    EXPECT_EQ(newer, nullptr);
    SetEnvironmentVariableW(L"CDM_STANDIN_REFUSE", nullptr);
    SetEnvironmentVariableW(L"CDM_STANDIN_LOG", nullptr);

    const std::string log = read_text(log_path);
    EXPECT_NE(log.find("off the UI thread get_BrowserVersionString"), std::string::npos) << log;
    EXPECT_NE(log.find("refused interface ICoreWebView2Environment9"), std::string::npos) << log;
}

// The context menu of the folder field, and of it only, gains "Choose Folder…"; the
// focus check runs only for a menu of a text field.
TEST_F(WebViewHost, OffersChooseFolderOnlyInTheFolderFieldsMenu) {
    struct Case {
        std::string focus;  // the host's focus check answers this; empty: none is run
        std::string menu;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"true", "1 0 undo,-,cut,copy,paste,-,selectAll",
         "handled=0 items=undo,-,cut,copy,paste,-,selectAll,-,Choose Folder\xe2\x80\xa6"},
        {"false", "1 0 undo,-,cut,copy,paste,-,selectAll", "handled=0 items=undo,-,cut,copy,paste,-,selectAll"},
        {"", "0 1 back,copy", "handled=0 items=copy"},
        {"", "0 0 back,forward,reload", "handled=1 items="},
    };
    std::vector<std::string> play;
    for (const auto& c : cases) {
        if (!c.focus.empty()) play.push_back("SCRIPTRESULT " + c.focus);
        play.push_back("CONTEXTMENU " + c.menu);
    }
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.record);
    EXPECT_EQ(menu_records(run), expected);
    const auto scripts = scripts_run(run);
    ASSERT_EQ(scripts.size(), 2u);
    for (const auto& s : scripts) EXPECT_NE(s.find("document.activeElement"), std::string::npos) << s;
    for (const std::string kind : {"MenuArgs", "MenuItems", "MenuItem", "Deferral"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 0) << kind;
    }
}

// A folder dragged from another program onto the window lands on the runtime's own
// child window, which lets it into the document; the host's script there cancels the
// browser's handling and hands the folder over with its handle, and the field is
// filled. A file, several items, text, a hand-over with a wrong key or from another
// origin change nothing, and nothing dropped ever replaces the page.
TEST_F(WebViewHost, FillsTheFolderFieldFromADroppedFolderOnly) {
    const std::string dropped = narrow(folder_) + "\\dropped folder";
    const std::string file = narrow(folder_) + "\\invoice.txt";
    ASSERT_TRUE(CreateDirectoryW(widen(dropped).c_str(), nullptr));
    {
        std::ofstream out(file, std::ios::binary);
        out << "GST";
    }
    const std::string own = "DROPPOST " + std::string(page_origin) + "/ folder-drop @KEY@";
    const std::vector<std::string> play = {
        own,
        "DROP " + file,
        "DROPTEXT C:\\text",
        "DROP " + dropped + "|" + file,
        "DROP " + narrow(folder_) + "\\missing",
        "DROPPOST " + std::string(page_origin) + "/ folder-drop 0123456789abcdef",
        "DROP " + dropped,
        "DROPPOST https://elsewhere.example/ folder-drop @KEY@",
        "DROP " + dropped,
        own,
        "DROP " + dropped,
    };
    const AppRun run = this->run(play);
    EXPECT_EQ(run.exit_code, 0u) << run.stderr_text;
    ASSERT_GE(run.find("played all"), 0);
    EXPECT_TRUE(run.has("external-drop 1"));
    EXPECT_EQ(run.find("view window without a drop target"), -1);
    EXPECT_EQ(run.find("page replaced by"), -1);
    EXPECT_EQ(run.find("text dropped into the page"), -1);
    std::vector<std::string> drops;
    for (const auto& line : run.log)
        if (line.rfind("drop ", 0) == 0) drops.push_back(line.substr(5));
    // The runtime's window takes every drag from outside (the document decides);
    // each file list is handed over, the text is not.
    EXPECT_EQ(std::count(drops.begin(), drops.end(), "caught by the document"), 7);
    EXPECT_EQ(
        std::count_if(drops.begin(), drops.end(), [](const std::string& d) { return d.rfind("message ", 0) == 0; }), 6);
    const auto scripts = scripts_run(run);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(fills_field_with(scripts[0], dropped)) << scripts[0];
    for (const std::string kind : {"MessageArgs", "ObjectList", "FileHandle"}) {
        ASSERT_TRUE(run.live.count(kind)) << kind;
        EXPECT_EQ(run.live.at(kind).objects, 0) << kind;
    }
}
