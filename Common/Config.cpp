/*
 * Holds the settings as one dictionary in memory and mirrors it in a property-list file that
 * several programs share. Set-up finds the group's directory, makes the file when there is none,
 * reads it and only then listens for change notes. A write goes to memory, value observers, file
 * and note, in that order; a note received makes the store read the file again and merge the
 * differences. Nil values mark a store that could not read its file: it neither saves nor merges.
 */
#include "Common/Config.h"

#include <cctype>
#include <vector>

#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"

namespace morvala {

namespace {

const char* const kApplicationGroupsEntitlement = "com.apple.security.application-groups";

// Never destroyed: the store lives until the process ends, with its ports and observers.
Config*& processStore() {
    static Config* store = nullptr;
    return store;
}

// Removes the last path component; "/" and "" stay as they are.
std::string deletingLastPathComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    auto slash = path.rfind('/', end);
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    // Runs of slashes before the cut go too: for "/a//b/", end is 4 and slash is 3, the last other
    // character before it is at 1, and "/a" remains.
    return path.substr(0, path.find_last_not_of('/', slash) + 1);
}

std::string lastPathComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path.empty() ? path : "/";
    auto slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

std::string appendingPathComponent(const std::string& path, const std::string& component) {
    if (path.empty()) return component;
    if (path.back() == '/') return path + component;
    return path + "/" + component;
}

// A sentence as a clause of a longer one: "The file is..." becomes "the file is...".
std::string asClause(std::string sentence) {
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    // The second letter must be lower case, so a sentence that opens with an abbreviation such as
    // "XML" keeps its capitals. The casts matter because these functions are undefined for
    // negative char values.
    if (sentence.size() > 1 && std::isupper(static_cast<unsigned char>(sentence[0])) && std::islower(static_cast<unsigned char>(sentence[1]))) {
        sentence[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[0])));
    }
    return sentence;
}

}  // namespace

// The result of setup is dropped: a store whose set-up failed still exists, with an empty path and
// note and no values.
Config::Config(Ports ports) : ports_(ports) { setup(); }

Config::~Config() = default;

Config& Config::instance(Ports ports) {
    auto& store = processStore();
    if (!store) store = new Config(ports);
    return *store;
}

Config* Config::instance() { return processStore(); }

std::string Config::groupIdentifier(Signature& signature) {
    const Value groups = signature.entitlements()[kApplicationGroupsEntitlement];
    if (!groups.isArray() || groups.count() == 0) return "";
    return groups.at(0).stringValue();
}

bool Config::setup() {
    const std::string group = groupIdentifier(ports_.signature);
    const auto container = groupContainer(group);
    if (!container) return false;
    if (group.empty() || container->empty()) {
        Log::info("Unable to find group container");
        return false;
    }

    const std::string root = appendingPathComponent(*container, "Library/Application Support/Morvala");
    Log::info("Preferences: %@", root);
    if (!ports_.files.fileExists(root) && !ports_.files.createDirectory(root)) {
        Log::info("Failed to create folder at '%@'", root);
        return false;
    }
    root_ = root;
    path_ = appendingPathComponent(root_, "Config.plist");
    ports_.files.removeStaleTemporaryFiles(path_);
    // Only when there is none: another program starting now may have written it meanwhile.
    // An empty dictionary always encodes.
    ports_.files.createExclusively(path_, PropertyList::encodeXML(Value::dictionary()).bytes);
    note_ = group + ".config-updated";

    // A refused file leaves the values nil, which stops setValue from saving over it and update
    // from merging it.
    const std::string refusal = readValues();
    if (!refusal.empty()) {
        Log::info("The settings file '%@' cannot be used because %@; settings will not be saved until it is repaired or removed "
                  "and the program is started again",
                  path_, asClause(refusal));
    }
    observation_ = ports_.notifications.addObserver(note_, [this] { update(); });
    return true;
}

std::string Config::readValues() {
    Value fresh;
    const std::string refusal = readDictionary(fresh);
    if (refusal.empty()) values_.data_ = fresh;
    return refusal;
}

std::string Config::readDictionary(Value& dictionary) {
    // The caller's dictionary is assigned only once all three checks have passed, so update can
    // keep what is in memory when the file is refused.
    const FileRead read = ports_.files.readFile(path_);
    if (!read.bytes) return read.error;
    Decoded decoded = PropertyList::decode(*read.bytes);
    if (!decoded.ok()) return decoded.error;
    if (!decoded.value.isDictionary()) return "It holds no dictionary.";
    dictionary = std::move(decoded.value);
    return "";
}

std::optional<std::string> Config::groupContainer(const std::string& group) {
    if (ports_.files.offersGroupContainerLookup()) return group.empty() ? "" : ports_.files.containerPathForGroup(group);

    // The sandboxed home is <home>/Library/Containers/<bundle id>/Data.
    std::string library = ports_.files.homeDirectory();
    // Three cuts take "/home/u/Library/Containers/app/Data" to "/home/u/Library", and group "g"
    // then gives "/home/u/Library/Group Containers/g". A plain "/home/u" ends at "/" and fails the
    // name test below.
    for (int i = 0; i < 3; ++i) library = deletingLastPathComponent(library);
    if (lastPathComponent(library) != "Library") {
        Log::info("Unable to find Library directory of current user");
        return std::nullopt;
    }
    if (group.empty()) return "";
    return appendingPathComponent(appendingPathComponent(library, "Group Containers"), group);
}

Value Config::valueForKey(const std::string& key) const {
    if (key == "self") {
        // Not owning: the store outlives every value that refers to it.
        return Value(std::shared_ptr<ValueObject>(std::shared_ptr<void>(), const_cast<Config*>(this)));
    }
    return values_.data_[key];
}

Value Config::valueForKeyPath(const std::string& keyPath) const {
    Value current = valueForKey(keyPath.substr(0, keyPath.find('.')));
    for (auto dot = keyPath.find('.'); dot != std::string::npos;) {
        const auto next = keyPath.find('.', dot + 1);
        const std::string component = keyPath.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
        // For "self.DarkMode" the first step yields the store, which has to be asked through
        // valueForKey; other values are indexed directly.
        auto store = current.object<Config>();
        current = store ? store->valueForKey(component) : current[component];
        dot = next;
    }
    return current;
}

// The note is posted after the save because receivers read the file when it arrives. Should it
// reach this store too, update finds file and memory equal and stops.
void Config::setValue(Value value, const std::string& key) {
    Value& data = values_.data_;
    if (data.contains(key) && data[key] == value) return;

    if (!data.isNil()) {
        if (value.isNil()) data.remove(key);
        else data.set(key, value);
        // Value observers run before the file is written; one that calls setValue itself saves a
        // dictionary that already holds this change.
        values_.didChangeValueForKey(key, value);
        save();
    }
    // A store whose setup failed has no notification name and tells no one.
    if (!note_.empty()) ports_.notifications.postNotificationName(note_);
}

void Config::save() {
    // A value without a property-list form fails the whole write; the old file stays.
    auto encoded = PropertyList::encodeXML(values_.data_);
    if (!encoded.ok()) {
        Log::info("Failed to save the settings to '%@': %@", path_, encoded.error);
        return;
    }
    ports_.files.writeAtomically(path_, encoded.bytes);
}

void Config::registerDefaults(const Value& dictionary) {
    Value& data = values_.data_;
    if (data.isNil()) return;
    for (const auto& [key, value] : dictionary.dictionaryValue()) {
        // Keys already held win over the defaults. Nothing is saved and no observer is told here,
        // but the defaults reach the file with the next save, which encodes the whole dictionary.
        if (!data.contains(key)) data.set(key, value);
    }
}

void Config::update() {
    // A store without values said so at set-up and merges nothing.
    Value& data = values_.data_;
    if (data.isNil()) return;
    Value fresh;
    const std::string refusal = readDictionary(fresh);
    if (!refusal.empty()) {
        Log::info("The settings file '%@' was not merged because %@", path_, asClause(refusal));
        return;
    }
    if (fresh == data) return;

    // The whole merge reaches memory before any observer runs: an observer that writes (the
    // preferences program clears "AgentCommand" at once) saves the merged dictionary, not half.
    std::vector<std::pair<std::string, Value>> changes;
    // Differences are collected first, since removing keys here would disturb the loop. A key
    // missing from the file is recorded with nil: memory {A: 1, B: 2} against file {B: 3, C: 4}
    // gives A nil, B 3 and C 4.
    for (const auto& entry : data.dictionaryValue()) {
        if (!fresh.contains(entry.first)) changes.emplace_back(entry.first, Value());
    }
    for (const auto& [key, value] : fresh.dictionaryValue()) {
        if (!data.contains(key) || data[key] != value) changes.emplace_back(key, value);
    }
    for (const auto& [key, value] : changes) {
        if (value.isNil()) data.remove(key);
        else data.set(key, value);
    }
    // The list is local, so an observer may change the dictionary during this loop; later
    // observers are still told the merged value, even if an earlier one has replaced it.
    for (const auto& [key, value] : changes) didChangeValueForKey(key, value);
}

std::string Config::description() const { return "<Config: " + path_ + ">"; }

}  // namespace morvala
