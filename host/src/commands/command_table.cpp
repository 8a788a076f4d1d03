/*
 * Binds the two command names to their handlers in the registry, each with one text argument that
 * arrives as args[0]. The ingestion handler keeps its own seams and is given the listing lane; the
 * query is registered without one.
 */
#include "commands/command_table.hpp"

#include <memory>
#include <utility>

#include "commands/ingest_documents_folder.hpp"
#include "commands/query_cdm_matrix.hpp"

namespace cdm::commands {

using bridge::Args;
using bridge::ArgSpec;
using bridge::ArgType;

void register_all(bridge::CommandRegistry& registry, IngestionSeams seams,
                  std::shared_ptr<bridge::WorkerPool> listing_lane) {
    // A null lane is replaced here, before the lane is moved into the registration below.
    if (!listing_lane) listing_lane = std::make_shared<bridge::WorkerPool>(listing_threads);
    registry.add_typed<IngestionStats>(
        std::string(ingest_command_name), {ArgSpec{std::string(ingest_folder_key), ArgType::text}},
        [seams = std::move(seams)](const Args& args) { return ingest_documents_folder(args[0], seams); },
        std::move(listing_lane));
    registry.add_typed<std::string>(
        std::string(query_command_name), {ArgSpec{std::string(query_key), ArgType::text}},
        [](const Args& args) -> std::expected<std::string, std::string> { return query_cdm_matrix(args[0]); });
}

}  // namespace cdm::commands
