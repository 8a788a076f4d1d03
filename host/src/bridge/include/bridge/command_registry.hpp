// The command bridge: the only path between the page's script and native code.
//
// The registry holds the application's commands and runs one CommandCall through
// them. It knows nothing of any web view: a transport (or the cdm-call tool) builds
// a CommandCall, calls dispatch() on its UI thread, and receives exactly one
// CommandAnswer through the sink it supplied. A started call is answered on a
// worker thread; a refused or unknown call is answered synchronously, on the
// calling thread, before dispatch() returns. Either way a platform layer posts the
// answer to its own UI thread from the sink.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/app_identity.hpp"
#include "bridge/call_key.hpp"
#include "bridge/json_writer.hpp"
#include "bridge/permission_table.hpp"
#include "bridge/worker_pool.hpp"

namespace cdm::bridge {

// Raw bytes sent by the page (a top-level array, ArrayBuffer or typed array).
struct RawBytes {
    std::vector<std::uint8_t> bytes;
};

// A payload read in place from the buffer its transport received the call in (JSON
// text, or raw bytes when `bytes`): `keep` holds that buffer for as long as the view
// is used, so a large call reaches the worker without a copy on the UI thread.
struct PayloadView {
    std::shared_ptr<const void> keep;
    std::string_view data;
    bool bytes = false;
};

// The call's argument object as JSON text ("{}" when the page passed none), or raw
// bytes; either one owned, or viewed in the transport's buffer.
using Payload = std::variant<std::string, RawBytes, PayloadView>;

// The JSON text of a payload, in place; nothing for raw bytes.
inline std::optional<std::string_view> payload_text(const Payload& payload) {
    if (const auto* text = std::get_if<std::string>(&payload)) return std::string_view(*text);
    if (const auto* view = std::get_if<PayloadView>(&payload); view && !view->bytes) return view->data;
    return std::nullopt;
}

struct CommandCall {
    std::string name;  // exactly as the page passed it
    Payload payload;   // decoded on the worker, never on the UI thread
    std::uint32_t success_id = 0;
    std::uint32_t error_id = 0;
    std::string key;     // the call key the bridge script sent
    std::string origin;  // as the web view reports it; e.g. "brelvanth://localhost"
};

struct CommandAnswer {
    bool success = false;
    std::uint32_t id = 0;  // success_id on success, error_id on failure
    std::string json;      // encoded result, or the failure value (a JSON string)
};

// Receives the one answer of a started or refused call. May run on any thread.
using AnswerSink = std::function<void(CommandAnswer)>;

enum class DispatchResult {
    dropped,    // wrong call key: no answer, one stderr line
    refused,    // "plugin:" name or foreign origin: failure answered through the sink
    not_found,  // failure "Command {name} not found" answered through the sink
    started,    // known command: a task runs and answers through the sink
};

// Argument types a command can declare. Every argument of this application is text.
enum class ArgType { text };

struct ArgSpec {
    std::string key;
    ArgType type = ArgType::text;
};

// Decoded argument values, in the order of the command's ArgSpecs.
using Args = std::vector<std::string>;

// What a handler hands back: its result, already able to write itself as JSON,
// or an error text. Encoding happens in the bridge, after the handler returns.
using EncodeFn = std::function<std::expected<void, std::string>(JsonWriter&)>;
using HandlerResult = std::expected<EncodeFn, std::string>;
using Handler = std::function<HandlerResult(const Args&)>;

// Which origins count as served by the host: the application's own origin and the
// origin of the transport scheme (where calls travel as requests of their own), as
// the platform's web view spells them.
struct OriginPolicy {
    std::vector<std::string> local_origins;
    // True only for exactly one of local_origins (byte for byte: no port, path,
    // user info, other host or letter case).
    bool is_local(std::string_view origin) const;

    static OriginPolicy of(const base::Origins& origins);
};

class CommandRegistry {
public:
    // Draws the call key and takes the application's permission table
    // (app_permission_table(), built here and nowhere else), which decides names
    // beginning with "plugin:". Command tasks run on `pool`, which the page server
    // shares.
    CommandRegistry(OriginPolicy policy, std::shared_ptr<WorkerPool> pool);
    ~CommandRegistry();
    CommandRegistry(const CommandRegistry&) = delete;
    CommandRegistry& operator=(const CommandRegistry&) = delete;

    // Registration happens before the first dispatch; the registry is read-only afterwards.
    // The command's tasks run on `lane` when given (workers of its own, which the
    // registry keeps: a command that may wait on the system for long, such as a folder
    // listing, then never takes the workers that answer the other commands and serve
    // the page), else on the shared pool.
    void add(std::string name, std::vector<ArgSpec> args, Handler handler, std::shared_ptr<WorkerPool> lane = {});

    // Typed convenience: R is written through `write_json(JsonWriter&, const R&)` found by ADL.
    template <class R>
    void add_typed(std::string name, std::vector<ArgSpec> args,
                   std::function<std::expected<R, std::string>(const Args&)> handler,
                   std::shared_ptr<WorkerPool> lane = {});

    // UI thread: key check, origin, permission check, lookup; then a task on the pool.
    // Never blocks and never parses: argument decoding, the handler and encoding run
    // in the task. Every outcome but `dropped` produces exactly one sink call:
    // `refused` and `not_found` call the sink before dispatch() returns, on the
    // calling thread; `started` calls it later, from a worker thread. A `dropped`
    // call never calls the sink; it is reported on stderr (never with the key) as
    // DropReport says.
    DispatchResult dispatch(CommandCall call, AnswerSink sink);

    // Any thread: whether a call with this key may go on. A transport asks before it
    // copies or reads a call's payload, so a call with a wrong key costs no more than
    // the bytes that already arrived; a refused key is reported as a dropped call.
    bool admits(std::string_view key);

    // The call key, for writing into the bridge script only. Never log or store it.
    const CallKey& key() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// All are moved into add(); the check cannot see that through the template.
// NOLINTBEGIN(performance-unnecessary-value-param)
template <class R>
void CommandRegistry::add_typed(std::string name, std::vector<ArgSpec> args,
                                std::function<std::expected<R, std::string>(const Args&)> handler,
                                std::shared_ptr<WorkerPool> lane) {
    add(
        std::move(name), std::move(args),
        [handler = std::move(handler)](const Args& values) -> HandlerResult {
            auto result = handler(values);
            if (!result) return std::unexpected(std::move(result.error()));
            return EncodeFn([value = std::move(*result)](JsonWriter& w) -> std::expected<void, std::string> {
                write_json(w, value);
                if (!w.ok()) return std::unexpected(w.error());
                return {};
            });
        },
        std::move(lane));
}
// NOLINTEND(performance-unnecessary-value-param)

}  // namespace cdm::bridge
