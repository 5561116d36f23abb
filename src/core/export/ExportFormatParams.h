#pragma once
#include <string>

namespace tavelo {

class TIOParams;

// "formatparams.dt" in the application-data folder: the output parameter set
// of the export, kept between runs.
std::string FormatParamsPath(const std::string& appDataFolder);

// Loads the stored set (magic check on) over params when the file exists;
// returns whether it did. A damaged file raises the parameter reader's error
// and leaves params unchanged.
bool LoadFormatParams(const std::string& appDataFolder, TIOParams& params);

// Stores the set through a temporary file and a rename, creating the folder
// when needed, so an interrupted save never leaves a truncated file.
void SaveFormatParams(const std::string& appDataFolder, const TIOParams& params);

}  // namespace tavelo
