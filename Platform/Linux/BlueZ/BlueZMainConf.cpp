/*
 * Edits the text of bluetoothd's main.conf in memory and leaves reading and writing the file to
 * the caller. The text is split into Lines, findGeneral locates the [General] header and the
 * DeviceID line that counts, and the result is judged or edited by whole lines before it is joined
 * again. Lines that are not edited come back byte for byte, comments and spacing included. The
 * DeviceIdChange from switchDeviceIdOff has to be kept, because restoreDeviceId picks its way of
 * undoing the edit from it.
 */
#include "Platform/Linux/BlueZ/BlueZMainConf.h"

#include <strings.h>

#include <vector>

namespace morvala::lnx {

namespace {

// The carriage return counts as white space because lines are split at '\n' alone: in a CRLF file
// "[General]\r" still has to be recognised.
constexpr std::string_view kWhiteSpace = " \t\r\f\v";
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kDeviceId = "DeviceID";

// The result is a view into the argument and must not outlive it. For " a b " the first and last
// kept positions are 1 and 3, so 3 characters remain.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// The file as lines without their line feeds; the last line may lack one.
struct Lines {
    std::vector<std::string> lines;
    bool finalLineFeed = false;

    explicit Lines(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            if (end == std::string_view::npos) {
                lines.emplace_back(text.substr(start));
                return;
            }
            lines.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Reached only when the text ended in a line feed or was empty. "a\nb" returns inside the
        // loop, so text() adds no line feed that was not there.
        finalLineFeed = !text.empty();
    }

    std::string text() const {
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            joined += lines[i];
            if (i + 1 < lines.size() || finalLineFeed) joined += '\n';
        }
        return joined;
    }
};

std::optional<std::string_view> groupName(std::string_view line) {
    const std::string_view text = trimmed(line);
    // The size test has to come first, since front() and back() are undefined on an empty view.
    // Spaces inside the brackets stay in the name, so "[ General ]" is not the General group.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    return text.substr(1, text.size() - 2);
}

bool isComment(std::string_view line) {
    const std::string_view text = trimmed(line);
    return text.empty() || text.front() == '#';
}

// The value of a "DeviceID = ..." line; nothing for any other line.
std::optional<std::string_view> deviceIdValue(std::string_view line) {
    if (isComment(line)) return std::nullopt;
    // Only the first '=' separates key from value; later ones belong to the value.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != kDeviceId) return std::nullopt;
    return trimmed(line.substr(equals + 1));
}

bool isCommentedDeviceId(std::string_view line) {
    std::string_view text = trimmed(line);
    if (text.empty() || text.front() != '#') return false;
    // Skips a whole run of '#', so "## DeviceID = x" counts too. Only the start of the remaining
    // words is compared, and substr shortens itself when they are fewer.
    const auto words = text.find_first_not_of('#');
    return words != std::string_view::npos && trimmed(text.substr(words)).substr(0, kDeviceId.size()) == kDeviceId;
}

bool isOff(std::string_view value) {
    // The length is compared first because a string_view has no terminating null for strncasecmp
    // to stop at.
    return value.size() == 5 && strncasecmp(value.data(), "false", 5) == 0;
}

// Where [General] starts and where its DeviceID lines are.
struct GeneralSection {
    std::optional<std::size_t> header;         // the first [General] group's header
    std::optional<std::size_t> deviceId;       // the last active DeviceID line of any [General] group
    std::optional<std::size_t> commentedLine;  // the last "#DeviceID" line of the first [General] group
};

GeneralSection findGeneral(const Lines& file) {
    GeneralSection found;
    bool inGeneral = false;
    bool inFirstGeneral = false;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        const std::string_view line = file.lines[i];
        if (const auto group = groupName(line)) {
            // Every group header ends the group before it. A second [General] turns inGeneral on
            // again, but found.header is already set, so inFirstGeneral stays false there.
            inGeneral = *group == kGeneral;
            inFirstGeneral = inGeneral && !found.header;
            if (inFirstGeneral) found.header = i;
            continue;
        }
        if (!inGeneral) continue;
        // No break here: a later assignment overwrites an earlier one, which makes the last one
        // win.
        if (deviceIdValue(line)) found.deviceId = i;
        if (inFirstGeneral && isCommentedDeviceId(line)) found.commentedLine = i;
    }
    return found;
}

std::string addedSection() {
    return "[General]\n" + std::string(kDeviceIdOffLine) + "\n\n";
}

}  // namespace

DeviceIdSetting deviceIdSetting(std::string_view mainConf) {
    const Lines file(mainConf);
    const GeneralSection general = findGeneral(file);
    if (!general.deviceId) return DeviceIdSetting::Default;
    // deviceIdValue has a value here, because findGeneral chose this line with the same function.
    return isOff(*deviceIdValue(file.lines[*general.deviceId])) ? DeviceIdSetting::Off : DeviceIdSetting::Other;
}

DeviceIdEdit switchDeviceIdOff(std::string_view mainConf) {
    Lines file(mainConf);
    const GeneralSection general = findGeneral(file);
    if (general.deviceId) {
        std::string& line = file.lines[*general.deviceId];
        if (isOff(*deviceIdValue(line))) return {std::string(mainConf), {}};
        // Copies the old line before the assignment below overwrites it; `line` refers into
        // file.lines.
        DeviceIdChange change{DeviceIdChange::Kind::Replaced, line};
        line = kDeviceIdOffLine;
        return {file.text(), std::move(change)};
    }
    if (!general.header) return {addedSection() + std::string(mainConf), {DeviceIdChange::Kind::AddedSection, {}}};
    // With the header at index 2 and a commented line at index 5 our line goes in at 6, without
    // the commented line at 3. No active DeviceID line exists at this point, so nothing later in
    // the file overrides ours.
    const std::size_t after = general.commentedLine.value_or(*general.header) + 1;
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(after), std::string(kDeviceIdOffLine));
    return {file.text(), {DeviceIdChange::Kind::Added, {}}};
}

std::optional<std::string> restoreDeviceId(std::string_view mainConf, const DeviceIdChange& change) {
    using Kind = DeviceIdChange::Kind;
    if (change.kind == Kind::None) return std::string(mainConf);
    Lines file(mainConf);
    const GeneralSection general = findGeneral(file);
    // The line that takes effect must match ours exactly. If it was respaced, or another DeviceID
    // line now comes after it, the text is left to whoever changed it.
    if (!general.deviceId || file.lines[*general.deviceId] != kDeviceIdOffLine) return std::nullopt;
    const auto ours = file.lines.begin() + static_cast<std::ptrdiff_t>(*general.deviceId);
    switch (change.kind) {
        case Kind::None: break;
        case Kind::Replaced: *ours = change.originalLine; break;
        case Kind::AddedSection:
            // Ours as we put it in front, unless keys were added to it since.
            if (mainConf.substr(0, addedSection().size()) == addedSection()) return std::string(mainConf.substr(addedSection().size()));
            // Only our line goes; the header stays because other keys may stand under it.
            file.lines.erase(ours);
            break;
        case Kind::Added: file.lines.erase(ours); break;
    }
    return file.text();
}

}  // namespace morvala::lnx
