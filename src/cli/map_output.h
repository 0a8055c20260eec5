// How a byte map and a comparison of images leave the command line: rows of
// hex with the region of each byte (colours on a terminal, a marker column
// otherwise) and the list of regions; one line per differing setting; JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "eeprom/byte_map.h"

namespace orn::cli {

std::string MapText(const ByteMap& map, std::span<const uint8_t> image, bool colour);
nlohmann::json MapJson(const ByteMap& map);

// One line per differing setting, then one per differing byte outside them;
// "The images are the same." when there is none.
std::string DifferencesText(const ImageDifferences& differences);
nlohmann::json DifferencesJson(const ImageDifferences& differences);

}  // namespace orn::cli
