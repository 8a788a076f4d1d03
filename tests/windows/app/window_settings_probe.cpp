// The application's window shell started from its configuration with one setting of
// its window changed, named by the first argument: what the window settings table
// runs against the stand-in runtime. Everything else is the application's own start.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "platform/windows/win32_shell.hpp"
#include "startup/startup.hpp"

namespace {

using cdm::config::WindowSettings;

// The table is a function-local static, built on the first call and shared by later ones. wWinMain
// depends on that: it compares an iterator from one call with end() from another, which is valid
// only within the same map. "app" changes nothing and so shows the application's own values. The
// keys have to match the case names in window_settings_test.cpp, which passes them on the command
// line.
const std::map<std::string, std::function<void(WindowSettings&)>>& flips() {
    static const std::map<std::string, std::function<void(WindowSettings&)>> table = {
        {"app", [](WindowSettings&) {}},
        {"label", [](WindowSettings& s) { s.label = "second"; }},
        {"size", [](WindowSettings& s) { s.width = 640, s.height = 480; }},
        {"position",
         [](WindowSettings& s) {
             // Centring is turned off along with setting the position; the test then looks for
             // x=37 y=53 in the window's record.
             s.centred = false, s.position = cdm::shell::Position{37, 53};
         }},
        {"limits",
         [](WindowSettings& s) { s.min_width = 400, s.min_height = 300, s.max_width = 1600, s.max_height = 1000; }},
        {"not-resizable", [](WindowSettings& s) { s.resizable = false; }},
        {"not-maximizable", [](WindowSettings& s) { s.maximizable = false; }},
        {"not-minimizable", [](WindowSettings& s) { s.minimizable = false; }},
        {"not-closable", [](WindowSettings& s) { s.closable = false; }},
        {"fullscreen", [](WindowSettings& s) { s.fullscreen = true; }},
        {"maximized", [](WindowSettings& s) { s.maximized = true; }},
        {"hidden", [](WindowSettings& s) { s.visible = false; }},
        {"not-focusable", [](WindowSettings& s) { s.focusable = false; }},
        {"not-focused", [](WindowSettings& s) { s.focused = false; }},
        {"on-bottom", [](WindowSettings& s) { s.always_on_bottom = true; }},
        {"undecorated", [](WindowSettings& s) { s.decorations = false; }},
        {"undecorated-no-shadow", [](WindowSettings& s) { s.decorations = false, s.shadow = false; }},
        {"on-top", [](WindowSettings& s) { s.always_on_top = true; }},
        {"no-taskbar", [](WindowSettings& s) { s.skip_taskbar = true; }},
        {"protected", [](WindowSettings& s) { s.content_protected = true; }},
        {"dark", [](WindowSettings& s) { s.theme = cdm::shell::Theme::dark; }},
        {"colour",
         [](WindowSettings& s) {
             s.background_colour = {{0x20, 0x40, 0x80, 0xff}};
         }},
        {"zoom-keys", [](WindowSettings& s) { s.zoom_keys = true; }},
        {"devtools", [](WindowSettings& s) { s.devtools = true; }},
        {"no-scripts", [](WindowSettings& s) { s.scripts_disabled = true; }},
        {"user-agent", [](WindowSettings& s) { s.user_agent = "CdmStudioTest/1.0"; }},
        {"proxy", [](WindowSettings& s) { s.proxy_url = "http://127.0.0.1:3128"; }},
        {"switches", [](WindowSettings& s) { s.additional_runtime_switches = "--lang=de"; }},
        {"no-throttling", [](WindowSettings& s) { s.background_throttling = false; }},
        {"data-folder", [](WindowSettings& s) { s.data_folder = "C:\\cdm-own-profile"; }},
        {"private", [](WindowSettings& s) { s.private_browsing = true; }},
    };
    return table;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    // The whole command line is parsed, so arguments[0] is the program and arguments[1] the case
    // name.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string name;
    // Each character is cut to one byte, which is enough for the ASCII keys. Without an argument
    // the name stays empty, matches no key and ends in status 2.
    if (arguments && count > 1)
        for (const wchar_t* c = arguments[1]; *c; ++c) name.push_back(static_cast<char>(*c));
    // The array and its strings are one block that the caller frees with LocalFree; the name has
    // been copied out by now.
    LocalFree(arguments);
    const auto flip = flips().find(name);
    if (flip == flips().end()) {
        std::fprintf(stderr, "no such case: %s\n", name.c_str());
        return 2;
    }

    cdm::win::load_libraries_from_system_folders_only();
    cdm::win::become_per_monitor_dpi_aware();
    auto shell = cdm::win::make_win32_shell();
    cdm::startup::Recipe recipe;
    // The change is made after the configuration has been built and before start receives it, to
    // the first window alone. A failed build is passed on untouched. The lambda holds flip by
    // reference, so flip has to outlive the call to start.
    recipe.build_context = [&flip]() -> std::expected<cdm::config::AppContext, std::string> {
        auto context = cdm::config::build_app_context();
        if (context) flip->second(context->config.windows.at(0));
        return context;
    };
    const int status = cdm::startup::start(*shell, stderr, recipe);
    // TerminateProcess skips the C runtime's own flushing, so buffered output would be lost
    // without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}
