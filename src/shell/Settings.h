#pragma once

#include <string>

#include "base/PercentCodec.h"
#include "base/ProgramSettings.h"

// The settings file of the working directory the program started in (ConfigPath).
ProgramSettings CurrentSettings();

// Keys of section "peiz".
std::string ReadSetting(const std::string& key);
void WriteSetting(const std::string& key, const std::string& value);

// Writes all five keys at once from the main window's current state (image sets a
// started restore has not handed over yet keep their values in the file); false when
// the settings file could not be written, the file then as it was and the reason in
// problem.
bool SaveSettings(std::string* problem = nullptr);
// The user's inputs as the main window holds them now.
UserInputs CurrentInputs();

constexpr const char* DefaultServiceHost = ProgramSettings::DefaultServiceHost;
constexpr const char* DefaultUpdateHost = ProgramSettings::DefaultUpdateHost;
std::string ServiceUrl(const std::string& path);
std::string UpdateUrl(const std::string& path);
