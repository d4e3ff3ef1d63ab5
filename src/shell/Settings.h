#pragma once

#include <string>

// Keys of section "peiz" in ConfigPath.
std::string ReadSetting(const std::string& key);
void WriteSetting(const std::string& key, const std::string& value);

// Percent-encoding of list values: letters and digits stay, every other byte of
// the GB18030 form becomes "%" and two upper-case hex digits.
std::string EncodeSettingValue(const std::string& text);
// Inverse of EncodeSettingValue; a "%" without two hex digits after it is kept as is.
std::string DecodeSettingValue(const std::string& text);

// Writes all five keys, in their order, from the main window's current state.
void SaveSettings();

// The two hosts (section "hosts"): the marketplace and the maker's update host,
// written as host, host:port or with an explicit "https://" scheme.
constexpr const char* DefaultServiceHost = "service.taobao.com";
constexpr const char* DefaultUpdateHost = "update.morvane.example";
std::string ServiceHost();
std::string UpdateHost();
std::string ServiceUrl(const std::string& path);
std::string UpdateUrl(const std::string& path);
