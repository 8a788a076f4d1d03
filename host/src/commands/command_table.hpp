// The application's command table: start-up calls register_all() once, before the
// window opens.
#pragma once

#include "bridge/command_registry.hpp"

namespace cdm::commands {

// Registers ingest_documents_folder (argument folderPath) and query_cdm_matrix
// (argument query), both taking text.
void register_all(bridge::CommandRegistry& registry);

}  // namespace cdm::commands
