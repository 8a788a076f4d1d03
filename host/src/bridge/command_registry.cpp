#include "bridge/command_registry.hpp"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "bridge/argument_decoder.hpp"
#include "bridge/drop_report.hpp"
#include "os/memory.hpp"

namespace cdm::bridge {
namespace {

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    Handler handler;
    WorkerPool* lane = nullptr;  // its own workers (owned by the registry), or the shared pool
};

// The answer slot of one call: taken once, under its lock, so a call cannot be
// answered twice whatever path reaches it.
class AnswerSlot {
public:
    AnswerSlot(AnswerSink sink, std::uint32_t success_id, std::uint32_t error_id)
        : sink_(std::move(sink)), success_id_(success_id), error_id_(error_id) {}

    bool settle(bool success, std::string json) {
        AnswerSink sink;
        {
            std::lock_guard lock(mutex_);
            if (taken_) return false;
            taken_ = true;
            sink = std::move(sink_);
        }
        if (sink) sink(CommandAnswer{success, success ? success_id_ : error_id_, std::move(json)});
        return true;
    }

private:
    std::mutex mutex_;
    bool taken_ = false;
    AnswerSink sink_;
    std::uint32_t success_id_;
    std::uint32_t error_id_;
};

struct StartedCall {
    StartedCall(std::shared_ptr<const Command> c, Payload p, AnswerSink sink, std::uint32_t success_id,
                std::uint32_t error_id)
        : command(std::move(c)), payload(std::move(p)), slot(std::move(sink), success_id, error_id) {}

    std::shared_ptr<const Command> command;
    Payload payload;
    AnswerSlot slot;
};

// The part of a call that runs on a worker: arguments, handler, encoding. Returns the
// answer as (success, JSON text).
std::pair<bool, std::string> execute(const Command& command, const Payload& payload) {
    auto args = decode_arguments(command.name, command.args, payload);
    if (!args) return {false, json_string(args.error())};
    HandlerResult result = command.handler(*args);
    if (!result) return {false, json_string(result.error())};
    JsonWriter writer;
    if (auto encoded = (*result)(writer); !encoded) return {false, json_string(encoded.error())};
    if (!writer.ok()) return {false, json_string(writer.error())};
    return {true, writer.take()};
}

// A payload from this size on leaves enough freed memory behind to be worth giving
// back to the system once its call is answered.
constexpr std::size_t large_payload = 1 << 20;

std::size_t size_of(const Payload& payload) {
    if (const auto* text = std::get_if<std::string>(&payload)) return text->size();
    if (const auto* view = std::get_if<PayloadView>(&payload)) return view->data.size();
    return std::get<RawBytes>(payload).bytes.size();
}

void run_started_call(StartedCall& call) {
    const bool large = size_of(call.payload) >= large_payload;
    std::pair<bool, std::string> answer;
    try {
        answer = execute(*call.command, call.payload);
    } catch (const std::exception& e) {
        answer = {false, json_string(e.what())};
    } catch (...) {
        answer = {false, json_string("unknown error")};
    }
    // The payload goes before the answer does (a swap, so its buffer is freed, not kept;
    // a viewed payload lets go of its transport's buffer here, before the answer is handed
    // back, so the transport's own last reference to it is dropped where it answers).
    Payload().swap(call.payload);
    call.slot.settle(answer.first, std::move(answer.second));
    if (large) os::release_free_memory();
}

}  // namespace

bool OriginPolicy::is_local(std::string_view origin) const {
    for (const auto& local : local_origins)
        if (local == origin) return true;
    return false;
}

OriginPolicy OriginPolicy::of(const base::Origins& origins) {
    OriginPolicy policy;
    // An empty origin names no scheme (a transport that serves no document): no call
    // counts as local by it.
    for (const std::string* origin : {&origins.page, &origins.transport})
        if (!origin->empty()) policy.local_origins.push_back(*origin);
    return policy;
}

struct CommandRegistry::Impl {
    Impl(OriginPolicy p, std::shared_ptr<WorkerPool> r)
        : policy(std::move(p)), pool(std::move(r)), key(CallKey::draw()) {}

    OriginPolicy policy;
    std::shared_ptr<WorkerPool> pool;
    CallKey key;
    PermissionTable permissions = app_permission_table();
    std::map<std::string, std::shared_ptr<const Command>, std::less<>> commands;
    std::mutex drops_mutex;
    DropReport drops;
    // The lanes of commands that run on workers of their own; they go after the
    // commands' tasks have ended (a pool waits for its tasks when it goes).
    std::vector<std::shared_ptr<WorkerPool>> lanes;
};

CommandRegistry::CommandRegistry(OriginPolicy policy, std::shared_ptr<WorkerPool> pool)
    : impl_(std::make_unique<Impl>(std::move(policy), std::move(pool))) {
    if (!impl_->pool) throw std::invalid_argument("CommandRegistry needs a worker pool");
}

CommandRegistry::~CommandRegistry() = default;

void CommandRegistry::add(std::string name, std::vector<ArgSpec> args, Handler handler,
                          std::shared_ptr<WorkerPool> lane) {
    if (impl_->commands.contains(name)) throw std::logic_error("command registered twice: " + name);
    WorkerPool* own_lane = lane.get();
    if (lane) impl_->lanes.push_back(std::move(lane));
    auto command = std::make_shared<const Command>(Command{name, std::move(args), std::move(handler), own_lane});
    impl_->commands.emplace(std::move(name), std::move(command));
}

DispatchResult CommandRegistry::dispatch(CommandCall call, AnswerSink sink) {
    // Only the bridge script knows the key: anything else is dropped unanswered.
    if (!admits(call.key)) return DispatchResult::dropped;
    // Whether the calling document is the app's own.
    const bool local = impl_->policy.is_local(call.origin);

    auto refuse = [&](const std::string& text) {
        AnswerSlot slot(std::move(sink), call.success_id, call.error_id);
        slot.settle(false, json_string(text));
    };
    // The permission table ("plugin:" names are granted nothing) and the origin rule
    // refuse the same way, so a foreign document learns nothing of what exists.
    if (!impl_->permissions.allows(call.name) || !local) {
        refuse("Command " + call.name + " not allowed by ACL");
        return DispatchResult::refused;
    }
    // Names are looked up exactly, never folded.
    const auto found = impl_->commands.find(call.name);
    if (found == impl_->commands.end()) {
        refuse("Command " + call.name + " not found");
        return DispatchResult::not_found;
    }
    // Started: decoding, the handler and encoding run in a task of their own, so the
    // calling (UI) thread never waits for them.
    WorkerPool& workers = found->second->lane ? *found->second->lane : *impl_->pool;
    auto started = std::make_shared<StartedCall>(found->second, std::move(call.payload), std::move(sink),
                                                 call.success_id, call.error_id);
    workers.post([started] { run_started_call(*started); });
    return DispatchResult::started;
}

bool CommandRegistry::admits(std::string_view key) {
    if (impl_->key.matches(key)) return true;
    std::optional<std::string> line;
    {
        std::lock_guard lock(impl_->drops_mutex);
        line = impl_->drops.dropped(DropReport::Clock::now());
    }
    if (line) {
        line->push_back('\n');
        std::fputs(line->c_str(), stderr);
    }
    return false;
}

const CallKey& CommandRegistry::key() const { return impl_->key; }

}  // namespace cdm::bridge
