#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A RIFF WAVE file of 16-bit PCM: "fmt ", then a "LIST" of INFO texts (title
// and software), then "data".
std::vector<uint8_t> encodeWav16 (const std::vector<int16_t>& interleaved, int channels, int sampleRate,
                                  const std::string& title, const std::string& software);
