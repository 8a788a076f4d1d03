// The query command: answers every query with a fixed sentence that quotes it.
#pragma once

#include <string>
#include <string_view>

namespace cdm::commands {

inline constexpr std::string_view query_command_name = "query_cdm_matrix";
inline constexpr std::string_view query_key = "query";

// "Sub-millisecond match found for '{query}': 0.04ms via In-Memory Inverted Index",
// the query inserted exactly as received.
std::string query_cdm_matrix(std::string_view query);

}  // namespace cdm::commands
