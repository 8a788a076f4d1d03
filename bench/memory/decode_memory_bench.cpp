// Memory of large calls: the resident set of a process that runs the application's
// registry and speaks the transport's wire format, before, at the peak of and after
//  - eight calls of ingest_documents_folder with a 100 MB folder path, and
//  - four calls of query_cdm_matrix with a 30 MB argument object that holds, beside
//    the query, ten million empty objects (a page's {query, d: Array(1e7).fill({})}).
// Each call goes the transport's way: a request body (call line and JSON text) in one
// string, the call taken from it, dispatched, its answer made into the reply, the
// reply dropped. Prints figures; judges nothing.
//
//   cdm-decode-memory-bench [--folder-calls N] [--folder-mb M] [--wide-calls N]
//                           [--wide-objects N] [--at-once]
//
// --at-once dispatches all calls of a round before waiting for their answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/command_table.hpp"
#include "os/origins.hpp"
#include "startup/startup.hpp"
#include "transport/wire_format.hpp"

namespace {

namespace bridge = cdm::bridge;

// A field of /proc/self/status, in KiB.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// Starts the peak (VmHWM) afresh from the current resident set.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Options {
    int folder_calls = 8;
    long folder_mb = 100;
    int wide_calls = 4;
    long wide_objects = 10'000'000;
    bool at_once = false;
};

struct Bench {
    std::shared_ptr<cdm::bridge::WorkerPool> pool =
        std::make_shared<cdm::bridge::WorkerPool>(cdm::startup::worker_threads);
    bridge::CommandRegistry registry{bridge::OriginPolicy::of(cdm::os::host_origins()), pool};
    std::string origin = cdm::os::host_origins().page;

    Bench() { cdm::commands::register_all(registry); }

    // The body the bridge script sends for one call.
    std::string body(const std::string& name, const std::string& json) const {
        std::string out = "json 1 2 " + name + " " + std::string(registry.key().text()) + "\n";
        out.reserve(out.size() + json.size());
        out += json;
        return out;
    }

    // Sends calls (one body each, consumed) and waits for every answer; returns the
    // size of each answer's reply.
    std::vector<std::size_t> send(std::vector<std::string> bodies, bool at_once) {
        std::vector<std::size_t> sizes;
        std::vector<std::future<bridge::CommandAnswer>> pending;
        auto wait_all = [&] {
            for (auto& f : pending) {
                const bridge::CommandAnswer answer = f.get();
                sizes.push_back(cdm::transport::answer_reply(answer, origin).body.size());
            }
            pending.clear();
        };
        for (std::string& b : bodies) {
            auto done = std::make_shared<std::promise<bridge::CommandAnswer>>();
            pending.push_back(done->get_future());
            registry.dispatch(cdm::transport::call_from_request(std::move(b), origin),
                              [done](bridge::CommandAnswer a) { done->set_value(std::move(a)); });
            if (!at_once) wait_all();
        }
        wait_all();
        return sizes;
    }
};

struct Reading {
    long before, peak, after;
};

void print(const char* what, const Reading& r) {
    std::printf("%-44s before %8.1f MiB   peak %8.1f MiB   after %8.1f MiB   after - before %+7.1f MiB\n", what,
                mib(r.before), mib(r.peak), mib(r.after), mib(r.after - r.before));
}

template <class Make>
Reading round(Bench& bench, int calls, bool at_once, Make make) {
    Reading r{};
    r.before = status_kib("VmRSS");
    reset_peak();
    std::size_t payload = 0, replies = 0;
    if (at_once) {
        std::vector<std::string> bodies;
        for (int i = 0; i < calls; ++i) bodies.push_back(make());
        for (const auto& b : bodies) payload += b.size();
        for (std::size_t s : bench.send(std::move(bodies), true)) replies += s;
    } else {
        for (int i = 0; i < calls; ++i) {
            std::vector<std::string> one;
            one.push_back(make());
            payload += one.front().size();
            for (std::size_t s : bench.send(std::move(one), false)) replies += s;
        }
    }
    r.peak = status_kib("VmHWM");
    r.after = status_kib("VmRSS");
    std::printf("  %d calls, %.1f MB of request bodies, %.1f MB of replies\n", calls,
                static_cast<double>(payload) / 1e6, static_cast<double>(replies) / 1e6);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::atol(argv[++i]) : 0L; };
        if (a == "--folder-calls")
            o.folder_calls = static_cast<int>(next());
        else if (a == "--folder-mb")
            o.folder_mb = next();
        else if (a == "--wide-calls")
            o.wide_calls = static_cast<int>(next());
        else if (a == "--wide-objects")
            o.wide_objects = next();
        else if (a == "--at-once")
            o.at_once = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--folder-calls N] [--folder-mb M] [--wide-calls N] [--wide-objects N] [--at-once]\n",
                argv[0]);
            return 2;
        }
    }
    Bench bench;
    // Both commands once, so that what start-up allocates lazily is in the baseline.
    bench.send({bench.body("query_cdm_matrix", R"({"query":"warm"})"),
                bench.body("ingest_documents_folder", R"({"folderPath":"/nonexistent"})")},
               false);
    const long baseline = status_kib("VmRSS");
    std::printf("large calls, %s; resident set (VmRSS), peak (VmHWM, restarted for each round)\n",
                o.at_once ? "each round's calls at once" : "one call after another");
    std::printf("baseline %.1f MiB\n", mib(baseline));

    const std::size_t path_bytes = static_cast<std::size_t>(o.folder_mb) * 1000 * 1000;
    const Reading folders = round(bench, o.folder_calls, o.at_once, [&] {
        std::string json = "{\"folderPath\":\"/";
        json.append(path_bytes, 'a');
        json += "\"}";
        return bench.body("ingest_documents_folder", json);
    });
    char label[96];
    std::snprintf(label, sizeof label, "%d folder paths of %ld MB", o.folder_calls, o.folder_mb);
    print(label, folders);

    const Reading wide = round(bench, o.wide_calls, o.at_once, [&] {
        std::string json = "{\"query\":\"GST mismatch\",\"d\":[";
        json.reserve(json.size() + static_cast<std::size_t>(o.wide_objects) * 3 + 2);
        for (long k = 0; k < o.wide_objects; ++k) json += k == 0 ? "{}" : ",{}";
        json += "]}";
        return bench.body("query_cdm_matrix", json);
    });
    std::snprintf(label, sizeof label, "%d wide objects of %.1f MB", o.wide_calls,
                  static_cast<double>(o.wide_objects) * 3 / 1e6);
    print(label, wide);

    const long end = status_kib("VmRSS");
    std::printf("end %.1f MiB, %+.1f MiB against the baseline (target: within 50 MiB)\n", mib(end),
                mib(end - baseline));
    return 0;
}
