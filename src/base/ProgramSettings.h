#pragma once

#include <array>
#include <string>

// Five slots of image paths; slot k (1-based in the program's wording) is [k - 1].
using ImageSlots = std::array<std::string, 5>;

// The first five pieces of a CR LF list, missing ones empty.
ImageSlots SplitImageSlots(const std::string& text);
// The slots as the settings file's list values hold them: every slot followed by CR LF.
std::string JoinImageSlots(const ImageSlots& slots);

// The user's inputs as section "peiz" keeps them.
struct UserInputs {
    std::string myLink;         // "my_line"
    std::string message;        // "liuy"
    std::string complaintImage; // "ts_img"
    ImageSlots setImages;       // "tt", percent-encoded list
    ImageSlots otherProofs;     // "other", percent-encoded list
};

// Image sets a save leaves as the settings file holds them, byte for byte: sets whose
// saved values the program has not taken in yet.
struct KeptImageSets {
    bool complaint = false; // "ts_img"
    bool sets = false;      // "tt"
    bool others = false;    // "other"
};

// The three image sets alone, as the start-up restore reads them.
struct SavedImageSets {
    std::string complaint;
    ImageSlots sets;
    ImageSlots others;
};

// How the complaint run paces its steps: Default keeps the fixed delays between steps;
// Fast waits instead for what each delay stands for (page complete, chooser answered,
// queue item shows its image), keeping a short gap between actions on the page.
enum class Pacing { Default, Fast };

// Which complaint image a link is filed with: PerLink uploads the link's own evidence
// picture when one is saved for its item (else the common one); Common always uploads
// the common complaint image.
enum class EvidenceUse { PerLink, Common };

// The program's settings file: the user's inputs (section "peiz") and the two hosts
// (section "hosts": the marketplace and the maker's update host, written as host,
// host:port or with an explicit "https://" scheme), the run's pace and complaint image (section "run") and
// the image chooser's folder (section "dialogs"). Every read goes to the file, so
// any thread may use its own copy of this object.
class ProgramSettings {
public:
    static constexpr const char* InputSection = "peiz";
    static constexpr const char* HostSection = "hosts";
    static constexpr const char* RunSection = "run";
    static constexpr const char* DialogSection = "dialogs";
    static constexpr const char* FindSection = "find";
    static constexpr const char* WatchSection = "watch";
    static constexpr const char* DefaultServiceHost = "service.taobao.com";
    static constexpr const char* DefaultUpdateHost = "update.morvane.example";

    ProgramSettings() = default;
    explicit ProgramSettings(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // One key of section "peiz", as stored.
    std::string Read(const std::string& key) const;
    bool Write(const std::string& key, const std::string& value) const;

    UserInputs ReadInputs() const;
    SavedImageSets ReadImageSets() const;
    // Writes all five keys at once, except the kept sets, whose values stay as they
    // are; false when the file could not be written, with the reason in problem.
    bool SaveInputs(const UserInputs& inputs, KeptImageSets kept = {}, std::string* problem = nullptr) const;
    // Why the settings path cannot be used (it is not a regular file); empty when it can.
    std::string Problem() const;

    std::string ServiceHost() const;
    std::string UpdateHost() const;
    std::string ServiceUrl(const std::string& path) const;
    std::string UpdateUrl(const std::string& path) const;
    // Key "pacing" of section "run": "fast" (any letter case, spaces around ignored)
    // chooses Fast; anything else, or no key, Default.
    Pacing RunPacing() const;
    // Key "evidence" of section "run": "common" (any letter case, spaces around ignored)
    // chooses Common; "per_link", anything else, or no key, PerLink.
    EvidenceUse RunEvidence() const;

    // Section "find", the finder's searches. Key "keyword_url": the keyword search's
    // address, "{q}" standing for the words (default the service host's /search?q={q}).
    std::string FindKeywordUrl() const;
    // Key "image_url": the search-by-picture page (default the service host's /search/image).
    std::string FindImageUrl() const;
    // Key "pages": listing pages read per source, 1 to 10 (default 3; other values are
    // brought into that range, text that is no number gives the default).
    int FindPages() const;
    // Key "refile_days": how many days after its last accepted complaint a copy still up
    // is offered for filing again, 1 to 365 (default 7; brought into range as "pages" is).
    int RefileDays() const;

    // Key "last_image_folder" of section "dialogs": the folder the last image was
    // chosen from, where the image chooser opens next. Written alone, so every
    // other byte of the file stays; false when the file could not be written.
    std::string LastImageFolder() const;
    bool SetLastImageFolder(const std::string& folder) const;

    // Key "keep_in_tray" of section "watch": the seller's answer to whether closing the
    // main window keeps the watches going in the tray ("1" yes, "0" no, empty: not asked).
    std::string KeepInTray() const;
    bool SetKeepInTray(bool keep) const;

private:
    std::string path_;
};

// The settings file of a working directory.
std::string ConfigPathFor(const std::string& directory);
