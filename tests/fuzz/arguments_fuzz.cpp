// Argument decoding fed arbitrary payload text, against two properties:
//  - memory: while one payload is decoded, the bytes allocated and not yet freed
//    never exceed 8 times the payload's size plus 64 KiB (the allocator's hooks count
//    every allocation and free of the process while the decoder runs);
//  - meaning: the outcome is the one a complete JSON tree of the same text gives (the
//    library's own parse, built afterwards and outside the count): the declared
//    member's text, its {kind}, a missing key, or a syntax error in the bridge's own
//    words (with its offset, and no library name, exception class or code number).
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/argument_decoder.hpp"
#include "bridge/json_writer.hpp"
#include "check.hpp"

namespace {

namespace bridge = cdm::bridge;
using Json = nlohmann::json;

// Live bytes of the whole process while `counting`, and their highest point.
std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void on_malloc(const volatile void*, std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const long long now = live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
}

void on_free(const volatile void* ptr) {
    if (!counting.load(std::memory_order_relaxed) || ptr == nullptr) return;
    live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(ptr))));
}

const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;

// The {kind} of a non-string value, written apart from the decoder.
std::string kind_of(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    if (v.is_number_unsigned()) return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    if (v.is_number_integer()) return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    if (v.is_number_float()) {
        std::string text = "floating point `";
        bridge::append_double(text, v.get<double>());
        return text + "`";
    }
    if (v.is_array()) return "sequence";
    return "map";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(hooks_installed);
    FuzzedDataProvider in(data, size);
    static const char* const keys[] = {"query", "folderPath", "a", ""};
    const std::string key = keys[in.ConsumeIntegralInRange(0, 3)];
    const std::string name = "command_under_test";
    std::string text;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        // Bodies whose member the command asks for, to reach the member's value quickly.
        case 0: text = "{\"" + key + "\":" + in.ConsumeRemainingBytesAsString() + "}"; break;
        case 1: text = "{\"" + key + "\":\"" + in.ConsumeRemainingBytesAsString() + "\"}"; break;
        default: text = in.ConsumeRemainingBytesAsString();
    }
    const std::vector<bridge::ArgSpec> specs{{key, bridge::ArgType::text}};
    const bridge::Payload payload = text;

    live = 0;
    peak = 0;
    counting = true;
    auto decoded = bridge::decode_arguments(name, specs, payload);
    counting = false;
    const long long bound = 8 * static_cast<long long>(text.size()) + 64 * 1024;
    if (peak.load() > bound)
        std::fprintf(stderr, "decoding %zu bytes held %lld bytes at its peak (bound %lld)\n", text.size(), peak.load(),
                     bound);
    FUZZ_CHECK(peak.load() <= bound);

    const std::string prefix = "invalid args `" + key + "` for command `" + name + "`: ";
    const Json tree =
        text.find('\0') == std::string::npos ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
    if (tree.is_discarded()) {
        FUZZ_CHECK(!decoded);
        const std::string& error = decoded.error();
        FUZZ_CHECK(error.starts_with(prefix + "syntax error: "));
        FUZZ_CHECK(error.find(" at offset ") != std::string::npos);
        for (const char* word : {"json", "exception", "parse_error", "out_of_range", "[json", "nlohmann"})
            FUZZ_CHECK(error.find(word, prefix.size()) == std::string::npos);
        return 0;
    }
    if (!tree.is_object() || !tree.contains(key)) {
        FUZZ_CHECK(!decoded);
        FUZZ_CHECK(decoded.error() == prefix + "command " + name + " missing required key " + key);
        return 0;
    }
    const Json& member = tree.at(key);
    if (!member.is_string()) {
        FUZZ_CHECK(!decoded);
        FUZZ_CHECK(decoded.error() == prefix + "invalid type: " + kind_of(member) + ", expected a string");
        return 0;
    }
    FUZZ_CHECK(decoded.has_value() && decoded->size() == 1);
    FUZZ_CHECK(decoded->front() == member.get<std::string>());
    return 0;
}
