#include "base/ProgramSettings.h"

#include <algorithm>

#include "base/PercentCodec.h"
#include "base/ProfileFile.h"
#include "base/TextSplit.h"

namespace {
const char* const MyLinkKey = "my_line";
const char* const MessageKey = "liuy";
const char* const ComplaintImageKey = "ts_img";
const char* const SetImagesKey = "tt";
const char* const OtherProofsKey = "other";
const char* const LastImageFolderKey = "last_image_folder";

// A host written with its scheme ("https://host") keeps it; a bare host speaks http.
std::string HostUrl(const std::string& host, const std::string& path)
{
    return (host.find("://") != std::string::npos ? host : "http://" + host) + path;
}
} // namespace

ImageSlots SplitImageSlots(const std::string& text)
{
    ImageSlots result;
    const std::vector<std::string> pieces = SplitCrLf(text);
    for (std::size_t k = 0; k < result.size() && k < pieces.size(); ++k)
        result[k] = pieces[k];
    return result;
}

std::string JoinImageSlots(const ImageSlots& slots)
{
    std::string text;
    for (const std::string& slot : slots)
        text += slot + "\r\n";
    return text;
}

std::string ProgramSettings::Read(const std::string& key) const
{
    return ReadProfileString(path_, InputSection, key);
}

bool ProgramSettings::Write(const std::string& key, const std::string& value) const
{
    return WriteProfileString(path_, InputSection, key, value);
}

SavedImageSets ProgramSettings::ReadImageSets() const
{
    const std::vector<std::string> values =
        ReadProfileStrings(path_, InputSection, {SetImagesKey, OtherProofsKey, ComplaintImageKey});
    SavedImageSets saved;
    saved.sets = SplitImageSlots(DecodeSettingValue(values[0]));
    saved.others = SplitImageSlots(DecodeSettingValue(values[1]));
    saved.complaint = values[2];
    return saved;
}

std::string ProgramSettings::Problem() const
{
    return ProfileFileProblem(path_);
}

UserInputs ProgramSettings::ReadInputs() const
{
    const SavedImageSets images = ReadImageSets();
    return {Read(MyLinkKey), Read(MessageKey), images.complaint, images.sets, images.others};
}

bool ProgramSettings::SaveInputs(const UserInputs& inputs, KeptImageSets kept, std::string* problem) const
{
    std::vector<std::pair<std::string, std::string>> entries = {{MyLinkKey, inputs.myLink},
                                                                {MessageKey, inputs.message}};
    if (!kept.complaint)
        entries.emplace_back(ComplaintImageKey, inputs.complaintImage);
    if (!kept.sets)
        entries.emplace_back(SetImagesKey, EncodeSettingValue(JoinImageSlots(inputs.setImages)));
    if (!kept.others)
        entries.emplace_back(OtherProofsKey, EncodeSettingValue(JoinImageSlots(inputs.otherProofs)));
    // One replace of the whole file: a crash leaves all old or all new keys.
    return WriteProfileStrings(path_, InputSection, entries, problem);
}

std::string ProgramSettings::ServiceHost() const
{
    const std::string host = ReadProfileString(path_, HostSection, "service");
    return host.empty() ? DefaultServiceHost : host;
}

std::string ProgramSettings::UpdateHost() const
{
    const std::string host = ReadProfileString(path_, HostSection, "update");
    return host.empty() ? DefaultUpdateHost : host;
}

std::string ProgramSettings::ServiceUrl(const std::string& path) const
{
    return HostUrl(ServiceHost(), path);
}

std::string ProgramSettings::UpdateUrl(const std::string& path) const
{
    return HostUrl(UpdateHost(), path);
}

std::string ConfigPathFor(const std::string& directory)
{
    // The working directory as it is: no normalisation, so "/" gives "//cfg.ini".
    return directory + "/cfg.ini";
}

namespace {
// A key of section "run" as a word: blanks around dropped, ASCII letters in lower case.
std::string RunWord(const std::string& path, const char* key)
{
    std::string value = ReadProfileString(path, ProgramSettings::RunSection, key);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    for (char& c : value)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return value;
}
} // namespace

Pacing ProgramSettings::RunPacing() const
{
    return RunWord(path_, "pacing") == "fast" ? Pacing::Fast : Pacing::Default;
}

EvidenceUse ProgramSettings::RunEvidence() const
{
    return RunWord(path_, "evidence") == "common" ? EvidenceUse::Common : EvidenceUse::PerLink;
}

std::string ProgramSettings::LastImageFolder() const
{
    return ReadProfileString(path_, DialogSection, LastImageFolderKey);
}

bool ProgramSettings::SetLastImageFolder(const std::string& folder) const
{
    return WriteProfileString(path_, DialogSection, LastImageFolderKey, folder);
}

std::string ProgramSettings::KeepInTray() const
{
    return ReadProfileString(path_, WatchSection, "keep_in_tray");
}

bool ProgramSettings::SetKeepInTray(bool keep) const
{
    return WriteProfileString(path_, WatchSection, "keep_in_tray", keep ? "1" : "0");
}

namespace {
std::string Trimmed(std::string value)
{
    const auto first = value.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t") - first + 1);
}
} // namespace

std::string ProgramSettings::FindKeywordUrl() const
{
    const std::string url = Trimmed(ReadProfileString(path_, FindSection, "keyword_url"));
    return url.empty() ? ServiceUrl("/search?q={q}") : url;
}

std::string ProgramSettings::FindImageUrl() const
{
    const std::string url = Trimmed(ReadProfileString(path_, FindSection, "image_url"));
    return url.empty() ? ServiceUrl("/search/image") : url;
}

namespace {
// A whole number of the find section brought into [low, high]: however many digits it
// has, a negative one gives low; text that is no number gives the fallback.
int FindNumber(const std::string& path, const char* key, int fallback, int low, int high)
{
    const std::string value = Trimmed(ReadProfileString(path, ProgramSettings::FindSection, key));
    std::size_t digits = value[0] == '-' || value[0] == '+' ? 1 : 0;
    const std::size_t start = digits;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9')
        ++digits;
    if (value.empty() || digits == start || digits != value.size())
        return fallback;
    if (value[0] == '-')
        return low;
    std::string number = value.substr(start);
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
    if (number.size() > std::to_string(high).size())
        return high;
    return std::clamp(number.empty() ? 0 : std::stoi(number), low, high);
}
} // namespace

int ProgramSettings::FindPages() const
{
    return FindNumber(path_, "pages", 3, 1, 10);
}

int ProgramSettings::RefileDays() const
{
    return FindNumber(path_, "refile_days", 7, 1, 365);
}
