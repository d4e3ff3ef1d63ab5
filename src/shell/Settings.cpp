#include "shell/Settings.h"

#include "shell/Globals.h"
#include "shell/ProfileFile.h"
#include "toolkit/TextCodec.h"

namespace {
const char* const Section = "peiz";
const char* const HostSection = "hosts";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string HostOrDefault(const char* key, const char* fallback)
{
    std::string host = ReadProfileString(G().ConfigPath, HostSection, key);
    return host.empty() ? fallback : host;
}

std::string ListText(const ImageSlots& list)
{
    std::string text;
    for (const std::string& slot : list)
        text += slot + "\r\n";
    return text;
}
} // namespace

std::string ReadSetting(const std::string& key)
{
    return ReadProfileString(G().ConfigPath, Section, key);
}

void WriteSetting(const std::string& key, const std::string& value)
{
    WriteProfileString(G().ConfigPath, Section, key, value);
}

std::string EncodeSettingValue(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = ToGb18030(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes.size()) * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out += static_cast<char>(b);
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

std::string DecodeSettingValue(const std::string& text)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            const char b = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
            if (b != 0)
                bytes += b;
            continue;
        }
        // A stray "%" (hand-edited file) is kept rather than swallowing what follows it.
        bytes += text[i];
    }
    return FromGb18030(bytes);
}

void SaveSettings()
{
    Globals& g = G();
    WriteSetting("my_line", g.MyLinkEdit.Text());
    WriteSetting("liuy", g.MessageEdit.Text());
    WriteSetting("ts_img", g.ComplaintImagePath);
    WriteSetting("tt", EncodeSettingValue(ListText(g.SetImagePaths)));
    WriteSetting("other", EncodeSettingValue(ListText(g.OtherProofPaths)));
}

std::string ServiceHost()
{
    return HostOrDefault("service", DefaultServiceHost);
}

std::string UpdateHost()
{
    return HostOrDefault("update", DefaultUpdateHost);
}

namespace {
// A host written with its scheme ("https://host") keeps it; a bare host speaks http.
std::string HostUrl(const std::string& host, const std::string& path)
{
    return (host.find("://") != std::string::npos ? host : "http://" + host) + path;
}
} // namespace

std::string ServiceUrl(const std::string& path)
{
    return HostUrl(ServiceHost(), path);
}

std::string UpdateUrl(const std::string& path)
{
    return HostUrl(UpdateHost(), path);
}
