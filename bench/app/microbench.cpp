// Microbenchmarks of the two per-request paths of the host, without any web view:
//  - the page resolver: resolve_page() on the embedded asset map, which decodes the
//    Brotli-compressed page anew for every request;
//  - the command registry: dispatch() (key check, origin test, lookup, task start)
//    plus, on a pool worker, argument decoding, the handler and result encoding,
//    until the answer reaches the sink. One call in flight at a time.
//
// `cdm-microbench --page-sizes` prints {"compressed":N,"decoded":N} for the
// embedded page and exits; otherwise the usual Google Benchmark flags apply.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/app_identity.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/worker_pool.hpp"
#include "commands/command_table.hpp"
#include "page/asset_map.hpp"
#include "page/page_resolver.hpp"

namespace {

using namespace cdm;

// ---------------------------------------------------------------- page resolver

void BM_BrotliDecodePage(benchmark::State& state) {
    const auto& entry = page::embedded_assets().entries().front();
    for (auto _ : state) {
        auto bytes = page::brotli_decode(entry.compressed);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page::brotli_decode(entry.compressed)->size()));
}
BENCHMARK(BM_BrotliDecodePage);

void BM_ResolvePage(benchmark::State& state, const char* path) {
    const std::string origin = base::scheme_origins().page;
    const std::string url = origin + path;
    const auto& assets = page::embedded_assets();
    for (auto _ : state) {
        auto response = page::resolve_page(url, assets, origin);
        if (response.status != 200) state.SkipWithError("page not served");
        benchmark::DoNotOptimize(response);
    }
}
// Found directly; after the ".html" step; after every step (the last fallback).
BENCHMARK_CAPTURE(BM_ResolvePage, root, "/");
BENCHMARK_CAPTURE(BM_ResolvePage, index_html_query_fragment, "/index.html?x=1#top");
BENCHMARK_CAPTURE(BM_ResolvePage, index_via_html_step, "/index");
BENCHMARK_CAPTURE(BM_ResolvePage, other_path_via_fallback, "/a/b/missing.css");

// ---------------------------------------------------------------- command registry

struct Bridge {
    std::shared_ptr<bridge::WorkerPool> pool = std::make_shared<bridge::WorkerPool>(4);
    bridge::CommandRegistry registry{bridge::OriginPolicy::of(base::scheme_origins()), pool};
    std::filesystem::path folder;

    Bridge() {
        commands::register_all(registry);
        char tmpl[] = "/tmp/cdm-microbench-XXXXXX";
        if (mkdtemp(tmpl)) {
            folder = tmpl;
            for (const char* name : {"a.pdf", "b.png", "c.jpg", "d.txt", "e.PDF"}) std::ofstream(folder / name) << "x";
        }
    }
    ~Bridge() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    static Bridge& get() {
        static Bridge b;
        return b;
    }
};

bridge::CommandCall make_call(Bridge& b, std::string name, bridge::Payload payload) {
    bridge::CommandCall call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.success_id = 1;
    call.error_id = 2;
    call.key = std::string(b.registry.key().text());
    call.origin = base::scheme_origins().page;
    return call;
}

// One call at a time: dispatch, then wait (futex) for the answer from the worker.
void run_calls(benchmark::State& state, const std::string& name, const bridge::Payload& payload, bool expect_success) {
    Bridge& b = Bridge::get();
    std::atomic<int> done{0};
    std::atomic<bool> success{false};
    std::size_t answer_bytes = 0;
    double ui_seconds = 0;
    for (auto _ : state) {
        done.store(0, std::memory_order_relaxed);
        auto call = make_call(b, name, payload);
        auto t0 = std::chrono::steady_clock::now();
        b.registry.dispatch(std::move(call), [&](bridge::CommandAnswer answer) {
            success.store(answer.success, std::memory_order_relaxed);
            answer_bytes = answer.json.size();
            done.store(1, std::memory_order_release);
            done.notify_one();
        });
        ui_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        done.wait(0, std::memory_order_acquire);
        if (success.load(std::memory_order_relaxed) != expect_success) {
            state.SkipWithError("unexpected outcome");
            break;
        }
    }
    // Time spent inside dispatch() itself: what the UI thread pays per call.
    state.counters["ui_thread_ns"] =
        benchmark::Counter(ui_seconds * 1e9 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
}

void BM_Call_query_cdm_matrix(benchmark::State& state) {
    run_calls(state, "query_cdm_matrix", std::string(R"({"query":"GST mismatch"})"), true);
}
BENCHMARK(BM_Call_query_cdm_matrix)->UseRealTime();

void BM_Call_ingest_documents_folder(benchmark::State& state) {
    std::string folder = Bridge::get().folder.string();
    run_calls(state, "ingest_documents_folder", std::string(R"({"folderPath":")") + folder + "\"}", true);
}
BENCHMARK(BM_Call_ingest_documents_folder)->UseRealTime();

void BM_Call_ingest_missing_folder(benchmark::State& state) {
    run_calls(state, "ingest_documents_folder", std::string(R"({"folderPath":"/nonexistent/cdm-bench"})"), false);
}
BENCHMARK(BM_Call_ingest_missing_folder)->UseRealTime();

void BM_Call_invalid_args(benchmark::State& state) {
    run_calls(state, "query_cdm_matrix", std::string(R"({"query":5})"), false);
}
BENCHMARK(BM_Call_invalid_args)->UseRealTime();

void BM_Call_bytes_payload_1MiB(benchmark::State& state) {
    run_calls(state, "query_cdm_matrix", bridge::RawBytes{std::vector<std::uint8_t>(1 << 20, 7)}, false);
}
BENCHMARK(BM_Call_bytes_payload_1MiB)->UseRealTime();

void BM_Call_not_found(benchmark::State& state) { run_calls(state, "Query_cdm_matrix", std::string("{}"), false); }
BENCHMARK(BM_Call_not_found)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--page-sizes") == 0) {
        const auto& entry = page::embedded_assets().entries().front();
        auto decoded = page::brotli_decode(entry.compressed);
        std::printf("{\"compressed\":%zu,\"decoded\":%zu}\n", entry.compressed.size(), decoded ? decoded->size() : 0);
        return decoded ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
