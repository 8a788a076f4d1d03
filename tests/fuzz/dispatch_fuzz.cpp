// The command registry with the application's two commands, fed arbitrary calls:
// any name, origin, callback ids and key, and a payload of JSON text or raw bytes.
// Every call but a wrong-key one is answered exactly once (refusals before
// dispatch() returns), under the callback id its outcome names; every failure is a
// JSON string with the text its cause gives; a query's success is its sentence.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_registry.hpp"
#include "bridge/worker_pool.hpp"
#include "check.hpp"
#include "commands/command_table.hpp"
#include "os/origins.hpp"

namespace {

namespace bridge = cdm::bridge;
using cdm::fuzz::bytewise_repaired_utf8;
using Json = nlohmann::json;

struct Answers {
    std::mutex mutex;
    std::vector<bridge::CommandAnswer> got;
};

// The registry as the app builds it, on a pool of one worker that the ingestion's lane
// is too, so that a task posted after a call runs after that call's task.
struct App {
    std::shared_ptr<cdm::bridge::WorkerPool> pool = std::make_shared<cdm::bridge::WorkerPool>(1);
    bridge::CommandRegistry registry{bridge::OriginPolicy::of(cdm::os::host_origins()), pool};
    App() { cdm::commands::register_all(registry, {}, pool); }

    void drain() {
        std::promise<void> done;
        pool->post([&done] { done.set_value(); });
        done.get_future().wait();
    }
};

std::string invalid_args(const std::string& key, const std::string& name, const std::string& detail) {
    return "invalid args `" + key + "` for command `" + name + "`: " + detail;
}

// The string member `key` of the JSON text, when the text is an object holding one.
// Nothing when the text does not parse (a NUL byte ends no JSON text).
struct Member {
    bool parsed = false;
    bool found = false;
    bool is_string = false;
    std::string value;
};
Member member_of(const std::string& text, const std::string& key) {
    Member m;
    if (text.find('\0') != std::string::npos) return m;
    const Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) return m;
    m.parsed = true;
    if (!j.is_object() || !j.contains(key)) return m;
    m.found = true;
    m.is_string = j[key].is_string();
    if (m.is_string) m.value = j[key].get<std::string>();
    return m;
}

void check_failure_text(const std::string& json, const std::string& expected_prefix, bool whole) {
    const Json value = Json::parse(json, nullptr, false);
    FUZZ_CHECK(!value.is_discarded() && value.is_string());
    const std::string text = value.get<std::string>();
    if (whole ? text != expected_prefix : !text.starts_with(expected_prefix))
        std::fprintf(stderr, "answer: %s\nexpected%s: %s\n", json.c_str(), whole ? "" : " to begin with",
                     expected_prefix.c_str());
    if (whole)
        FUZZ_CHECK(text == expected_prefix);
    else
        FUZZ_CHECK(text.starts_with(expected_prefix));
}

// What a started call of a known command answers with.
void check_started(const std::string& name, const bridge::Payload& payload, const bridge::CommandAnswer& a) {
    const bool query = name == "query_cdm_matrix";
    const std::string key = query ? "query" : "folderPath";
    if (std::holds_alternative<bridge::RawBytes>(payload)) {
        FUZZ_CHECK(!a.success);
        check_failure_text(a.json,
                           invalid_args(key, name,
                                        "command " + name + " expected a value for key " + key +
                                            " but the IPC call used a bytes payload"),
                           true);
        return;
    }
    const Member m = member_of(std::get<std::string>(payload), key);
    if (!m.parsed) {
        FUZZ_CHECK(!a.success);
        check_failure_text(a.json, invalid_args(key, name, ""), false);
        return;
    }
    if (!m.found) {
        FUZZ_CHECK(!a.success);
        check_failure_text(a.json, invalid_args(key, name, "command " + name + " missing required key " + key), true);
        return;
    }
    if (!m.is_string) {
        FUZZ_CHECK(!a.success);
        check_failure_text(a.json, invalid_args(key, name, "invalid type: "), false);
        return;
    }
    const Json value = Json::parse(a.json, nullptr, false);
    FUZZ_CHECK(!value.is_discarded());
    if (query) {
        FUZZ_CHECK(a.success);
        FUZZ_CHECK(value == "Sub-millisecond match found for '" + m.value + "': 0.04ms via In-Memory Inverted Index");
        return;
    }
    if (!a.success) {
        FUZZ_CHECK(value == "Specified folder does not exist: " + m.value);
        return;
    }
    FUZZ_CHECK(value.is_object() && value.size() == 5);
    FUZZ_CHECK(value.at("success") == true && value.at("extracted_records").size() == 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static App app;
    const auto origins = cdm::os::host_origins();
    FuzzedDataProvider in(data, size);

    bridge::CommandCall call;
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1: call.name = "query_cdm_matrix"; break;
        case 2: call.name = "ingest_documents_folder"; break;
        case 3: call.name = "plugin:" + in.ConsumeRandomLengthString(24); break;
        default: call.name = in.ConsumeRandomLengthString(40);
    }
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: call.origin = origins.transport; break;
        case 1: call.origin = ""; break;
        case 2: call.origin = "http://brelvanth.localhost"; break;
        case 3: call.origin = in.ConsumeRandomLengthString(32); break;
        default: call.origin = origins.page;
    }
    const bool right_key = in.ConsumeIntegralInRange(0, 15) != 0;
    call.key = std::string(app.registry.key().text());
    if (!right_key) {
        const std::string other = in.ConsumeRandomLengthString(32);
        call.key = other == call.key ? other + "x" : other;
    }
    call.success_id = in.ConsumeIntegral<std::uint32_t>();
    call.error_id = in.ConsumeIntegral<std::uint32_t>();
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            const auto bytes = in.ConsumeRemainingBytes<std::uint8_t>();
            call.payload = bridge::RawBytes{bytes};
            break;
        }
        // Bodies whose member the command asks for, to reach the commands quickly.
        case 1: call.payload = "{\"query\":" + in.ConsumeRemainingBytesAsString() + "}"; break;
        case 2: call.payload = "{\"folderPath\":" + in.ConsumeRemainingBytesAsString() + "}"; break;
        default: call.payload = in.ConsumeRemainingBytesAsString();
    }

    const std::string name = call.name;
    const bool local = call.origin == origins.page || call.origin == origins.transport;
    const bridge::Payload payload = call.payload;
    const std::uint32_t success_id = call.success_id, error_id = call.error_id;

    auto answers = std::make_shared<Answers>();
    const auto result = app.registry.dispatch(std::move(call), [answers](bridge::CommandAnswer a) {
        std::lock_guard lock(answers->mutex);
        answers->got.push_back(std::move(a));
    });
    std::size_t before_return;
    {
        std::lock_guard lock(answers->mutex);
        before_return = answers->got.size();
    }
    app.drain();
    std::lock_guard lock(answers->mutex);

    if (!right_key) {
        FUZZ_CHECK(result == bridge::DispatchResult::dropped);
        FUZZ_CHECK(answers->got.empty());
        return 0;
    }
    FUZZ_CHECK(answers->got.size() == 1);
    const bridge::CommandAnswer& a = answers->got.front();
    FUZZ_CHECK(a.id == (a.success ? success_id : error_id));

    const bool known = name == "query_cdm_matrix" || name == "ingest_documents_folder";
    if (name.starts_with("plugin:") || !local) {
        FUZZ_CHECK(result == bridge::DispatchResult::refused);
        FUZZ_CHECK(before_return == 1 && !a.success);
        check_failure_text(a.json, bytewise_repaired_utf8("Command " + name + " not allowed by ACL"), true);
    } else if (!known) {
        FUZZ_CHECK(result == bridge::DispatchResult::not_found);
        FUZZ_CHECK(before_return == 1 && !a.success);
        check_failure_text(a.json, bytewise_repaired_utf8("Command " + name + " not found"), true);
    } else {
        FUZZ_CHECK(result == bridge::DispatchResult::started);
        check_started(name, payload, a);
    }
    return 0;
}
