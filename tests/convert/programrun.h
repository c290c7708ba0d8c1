// What the converter's run tests share besides the process runner: a
// folder of their own for each run and small file helpers.
#pragma once

#include "processrun.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Folders: MakeTempFolder and RemoveFolder of the process runner.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The names in a folder, without "." and "..".
std::set<std::string> Names(const std::string& folder);
