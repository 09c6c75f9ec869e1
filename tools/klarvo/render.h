// Turns a FileReport into the human report or into a JSON object.
#ifndef KLARVO_TOOLS_KLARVO_RENDER_H
#define KLARVO_TOOLS_KLARVO_RENDER_H

#include <nlohmann/json.hpp>
#include <string>

#include "file_report.h"

namespace klarvo::tool {

struct RenderOptions {
  bool raw = false;    // add every property by number with its type
  bool stats = false;  // add the read counts
};

// The human report of one recognised file, ending in a blank line.
std::string RenderHuman(const FileReport& report, const RenderOptions& options);

// The JSON object of one file; unrecognised files carry "error".
nlohmann::ordered_json RenderJson(const FileReport& report, const RenderOptions& options);

// Serialises without failing on text that is not UTF-8 (file names may hold
// any bytes): such bytes become U+FFFD.
std::string DumpJson(const nlohmann::ordered_json& value, int indent);

// h:mm:ss.mmm
std::string FormatDuration(int64_t milliseconds);

}  // namespace klarvo::tool

#endif  // KLARVO_TOOLS_KLARVO_RENDER_H
