// cdm-call: the command-line front of the command registry, for scripts and tests.
//
//   cdm-call [--origin URL] [--wrong-key] [--bytes] NAME [PAYLOAD]
//
// Builds the application's registry with its commands and sends one call. PAYLOAD is
// the JSON text of the argument object ("{}" when absent), or with --bytes its bytes
// as a raw-bytes payload. The origin is the application's own origin (as this
// platform's web view spells it) unless --origin names another; the key is the registry's key, or a different one with --wrong-key.
//
// Prints the answer's JSON text and a newline on stdout. Exit status: 0 success,
// 1 failure, 2 bad usage, 3 dropped (nothing on stdout; the bridge's line on stderr).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"
#include "commands/command_table.hpp"
#include "platform/os/console.hpp"
#include "platform/os/origins.hpp"

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_dropped = 3;

int usage(const char* problem) {
    std::fprintf(stderr, "cdm-call: %s\nusage: cdm-call [--origin URL] [--wrong-key] [--bytes] NAME [PAYLOAD]\n",
                 problem);
    return exit_usage;
}

// A key of the right length and alphabet that differs from `key` in its first character.
std::string different_key(std::string_view key) {
    std::string other(key);
    other[0] = other[0] == '0' ? '1' : '0';
    return other;
}

}  // namespace

int cdm::os::console_main(std::vector<std::string> argv) {
    const int argc = static_cast<int>(argv.size());
    const cdm::config::Origins origins = cdm::os::host_origins();
    std::string origin = origins.page;
    bool wrong_key = false;
    bool bytes = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--origin") {
            if (i + 1 >= argc) return usage("--origin needs a URL");
            origin = argv[++i];
        } else if (arg == "--wrong-key") {
            wrong_key = true;
        } else if (arg == "--bytes") {
            bytes = true;
        } else if (arg.starts_with("--")) {
            return usage("unknown option");
        } else {
            break;
        }
    }
    const int positional = argc - i;
    if (positional < 1) return usage("missing command name");
    if (positional > 2) return usage("too many arguments");
    const std::string name = argv[i];
    const std::optional<std::string> payload_text =
        positional == 2 ? std::optional<std::string>(argv[i + 1]) : std::nullopt;

    try {
        auto runner = std::make_shared<cdm::TaskRunner>(2);
        cdm::bridge::CommandRegistry registry(cdm::bridge::OriginPolicy::of(origins), runner);
        cdm::commands::register_all(registry);

        cdm::bridge::CommandCall call;
        call.name = name;
        if (bytes) {
            cdm::bridge::RawBytes raw;
            if (payload_text) raw.bytes.assign(payload_text->begin(), payload_text->end());
            call.payload = std::move(raw);
        } else {
            call.payload = payload_text.value_or("{}");
        }
        call.success_id = 1;
        call.error_id = 2;
        call.key = wrong_key ? different_key(registry.key().text()) : std::string(registry.key().text());
        call.origin = origin;

        // Shared with the sink: the worker may still be inside set_value() when get() returns.
        auto answered = std::make_shared<std::promise<cdm::bridge::CommandAnswer>>();
        auto answer = answered->get_future();
        const auto result = registry.dispatch(
            std::move(call), [answered](cdm::bridge::CommandAnswer a) { answered->set_value(std::move(a)); });
        if (result == cdm::bridge::DispatchResult::dropped) return exit_dropped;

        const cdm::bridge::CommandAnswer a = answer.get();
        errno = 0;
        const bool written = std::fwrite(a.json.data(), 1, a.json.size(), stdout) == a.json.size() &&
                             std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
        if (!written) {
            std::fprintf(stderr, "cdm-call: cannot write the answer: %s\n", std::strerror(errno));
            return exit_failure;
        }
        return a.success ? exit_success : exit_failure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cdm-call: %s\n", e.what());
        return exit_failure;
    }
}
