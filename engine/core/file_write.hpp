#pragma once
// Writing a whole file with every step checked through its close, so a full disk or a device
// that refuses the bytes (/dev/full) is a failure, never a silent empty file.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Writes `bytes` to `file`, replacing it. False, with "<file>: <why>" in `error`, when opening,
// writing or closing fails; a regular file left half-written is removed.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace engine
