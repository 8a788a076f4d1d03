// cdm-call: the command-line front of the command registry, for scripts and tests.
//
//   cdm-call [--origin URL] [--wrong-key] [--bytes] NAME [PAYLOAD | -]
//   cdm-call --help | -h
//
// Builds the application's registry with its commands and sends one call. PAYLOAD is
// the JSON text of the argument object ("{}" when absent), or with --bytes its bytes
// as a raw-bytes payload; "-" reads these bytes from standard input instead, up to
// its end and of any size (so "-" itself cannot be given as a payload). The origin is
// the application's own origin (as this platform's web view spells it) unless
// --origin names another; the key is the registry's key, or a different one with
// --wrong-key.
//
// Prints the answer's JSON text and a newline on stdout. Exit status: 0 success,
// 1 failure, 2 bad usage, 3 dropped (nothing on stdout; the bridge's line on stderr).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"
#include "commands/command_table.hpp"
#include "os/console.hpp"
#include "os/origins.hpp"

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_dropped = 3;

constexpr std::string_view usage_text =
    "usage: cdm-call [--origin URL] [--wrong-key] [--bytes] NAME [PAYLOAD | -]\n"
    "       cdm-call --help | -h\n"
    "\n"
    "Sends one call to the application's command registry and prints the answer's JSON\n"
    "text and a newline.\n"
    "\n"
    "  NAME          the command's name\n"
    "  PAYLOAD       the JSON text of the argument object ({} when absent)\n"
    "  -             read the payload from standard input, to its end, as bytes and of\n"
    "                any size (a payload of \"-\" cannot be given as an argument)\n"
    "  --origin URL  call from URL instead of the application's own origin\n"
    "  --wrong-key   call with a key other than the registry's (the call is dropped)\n"
    "  --bytes       send the payload's bytes as a raw-bytes payload, not as JSON text\n"
    "  --            end of the options\n"
    "  -h, --help    print this help and exit\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad usage, 3 dropped.\n";

bool write_all(std::FILE* out, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

int usage(const char* problem) {
    std::fprintf(stderr, "cdm-call: %s\n", problem);
    write_all(stderr, usage_text);
    return exit_usage;
}

int help() {
    errno = 0;
    if (!write_all(stdout, usage_text)) {
        std::fprintf(stderr, "cdm-call: cannot write the usage: %s\n", std::strerror(errno));
        return exit_failure;
    }
    return exit_success;
}

// Every byte of `in` up to its end, or why it could not be read.
std::expected<std::string, std::string> read_all(std::FILE* in) {
    std::string bytes;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        bytes.append(chunk.data(), n);
        if (n == chunk.size()) continue;
        if (std::ferror(in)) return std::unexpected(std::string(std::strerror(errno)));
        return bytes;
    }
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
    const cdm::base::Origins origins = cdm::os::host_origins();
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
        } else if (arg == "--help" || arg == "-h") {
            return help();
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
    std::optional<std::string> payload_text;
    if (positional == 2) {
        if (argv[i + 1] == "-") {
            auto read = read_all(stdin);
            if (!read) {
                std::fprintf(stderr, "cdm-call: cannot read the payload from standard input: %s\n",
                             read.error().c_str());
                return exit_failure;
            }
            payload_text = std::move(*read);
        } else {
            payload_text = std::move(argv[i + 1]);
        }
    }

    try {
        auto pool = std::make_shared<cdm::bridge::WorkerPool>(2);
        cdm::bridge::CommandRegistry registry(cdm::bridge::OriginPolicy::of(origins), pool);
        cdm::commands::register_all(registry);

        cdm::bridge::CommandCall call;
        call.name = name;
        if (bytes) {
            cdm::bridge::RawBytes raw;
            if (payload_text) raw.bytes.assign(payload_text->begin(), payload_text->end());
            call.payload = std::move(raw);
        } else {
            call.payload = payload_text ? std::move(*payload_text) : std::string("{}");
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
