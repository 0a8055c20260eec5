// The bodies of the fuzz targets: each takes one input, must never crash,
// leak or throw, and is run by libFuzzer and by the replay test alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orn::fuzz {

// The image decoder: the first byte picks the device code and EEPROM size,
// the rest is the image (cut at the image's size).
int FuzzImageDecoder(const uint8_t* data, size_t size);

// The ini reader: the input is the file; every section, key listing and value
// is read back, through buffers of several sizes.
int FuzzProfileReader(const uint8_t* data, size_t size);

// The daemon's frame reader: the input is the byte stream of one client; every
// whole frame taken off it must frame back to the same bytes.
int FuzzFrameReader(const uint8_t* data, size_t size);

}  // namespace orn::fuzz
