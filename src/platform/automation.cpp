/*
 * Implements a late-binding object layer. A Variant holds an empty value, an int, text or a
 * Dispatch pointer, and its get and call forward to the held object's invoke, which finds the
 * member by lower-cased name in a map that subclasses fill. Server types sit in a process-wide map
 * keyed by lower-cased library file name and guarded by one mutex. registerServerLibrary copies a
 * known server's ProgIDs into the class registry file with the library path, and createOleObject
 * reads that path back for a ProgID, finds the server and calls its factory. A server type must
 * therefore be registered in the process before its library is registered or its objects are
 * created.
 */
#include "automation.h"

#include "ini_file.h"
#include "paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace keldo::platform::automation {

namespace {

// Casting each byte through unsigned char keeps bytes above 127 from reaching tolower as negative
// values, which would be undefined.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Only the first "%s" is replaced, and a pattern without one comes back unchanged; for example
// kMethodNotSupported with "Open" gives "Method 'Open' not supported by automation object".
std::string format(const char* pattern, std::string_view name) {
    const std::string_view p(pattern);
    const auto at = p.find("%s");
    if (at == std::string_view::npos)
        return std::string(p);
    std::string text;
    text.reserve(p.size() + name.size());
    text.append(p.substr(0, at)).append(name).append(p.substr(at + 2));
    return text;
}

const char* const kServerKey = "InprocServer32";

// Function-local statics are built on first use, so a registerServerType run during another file's
// static initialisation still finds them ready.
std::mutex& serversMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, ServerType>& servers() { // by lower-case library name
    static std::map<std::string, ServerType> s;
    return s;
}

// Both separators are accepted, so "C:\\X\\DactyraCOM.dll" and "/x/DactyraCOM.dll" both give
// "DactyraCOM.dll"; a path without any separator is returned whole.
std::string fileNameOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a missing or unreachable path give false instead of throwing;
    // a directory also gives false.
    return std::filesystem::is_regular_file(toNative(path), ec);
}

} // namespace

// --- Variant ----------------------------------------------------------------

Variant::Variant(std::shared_ptr<Dispatch> v) {
    // A null pointer leaves the variant empty, so get and call throw kNoAutomationObject rather
    // than calling through null.
    if (v)
        value_ = std::move(v);
}

int Variant::toInt() const {
    if (auto* i = std::get_if<int>(&value_))
        return *i;
    if (auto* s = std::get_if<std::string>(&value_)) {
        try {
            // stoi skips leading spaces and stops at the first non-digit, so "12abc" gives 12;
            // text with no leading number, or one outside int, throws and gives 0.
            return std::stoi(*s);
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string Variant::toString() const {
    if (auto* i = std::get_if<int>(&value_))
        return std::to_string(*i);
    if (auto* s = std::get_if<std::string>(&value_))
        return *s;
    return {};
}

std::shared_ptr<Dispatch> Variant::object() const {
    if (auto* o = std::get_if<std::shared_ptr<Dispatch>>(&value_))
        return *o;
    return nullptr;
}

Variant Variant::get(std::string_view name) const {
    std::vector<Arg> none;
    const auto target = object();
    if (!target)
        throw OleError(kNoAutomationObject);
    return target->invoke(name, none);
}

Variant Variant::call(std::string_view name) const {
    return call(name, std::vector<Arg>());
}

Variant Variant::call(std::string_view name, std::vector<Arg> args) const {
    const auto target = object();
    if (!target)
        throw OleError(kNoAutomationObject);
    return target->invoke(name, args);
}

// --- Dispatch ---------------------------------------------------------------

Dispatch::~Dispatch() = default;

bool Dispatch::hasMember(std::string_view name) const {
    return members_.count(lower(name)) != 0;
}

// args is a non-const reference so that a member can write through by-reference Args into the
// caller's Variants.
Variant Dispatch::invoke(std::string_view name, std::vector<Arg>& args) {
    const auto it = members_.find(lower(name));
    if (it == members_.end())
        throw OleError(format(kMethodNotSupported, name));
    return it->second(args);
}

void Dispatch::addMember(std::string name, Member member) {
    // A second member whose name differs only in case replaces the first.
    members_[lower(name)] = std::move(member);
}

// --- Servers and the class registry ----------------------------------------

void registerServerType(ServerType type) {
    std::lock_guard lock(serversMutex());
    const std::string key = lower(type.libraryName);
    servers()[key] = std::move(type);
}

// The file is checked first, then whether its file name is a known server; the ProgIDs are copied
// under the lock so that the registry file is written without holding the mutex.
std::string registerServerLibrary(const std::string& path) {
    if (!fileExists(path))
        return "LoadLibrary(\"" + path + "\") failed - The specified module could not be found.";
    std::vector<std::string> progIds;
    {
        std::lock_guard lock(serversMutex());
        const auto it = servers().find(lower(fileNameOf(path)));
        if (it == servers().end())
            return "The module \"" + path +
                   "\" was loaded but the entry-point DllRegisterServer was not found.";
        for (const auto& [progId, factory] : it->second.progIds)
            progIds.push_back(progId);
    }
    try {
        ensureDirectory(windowsDirectory());
        IniFile registry(kClassRegistryFile);
        for (const std::string& progId : progIds)
            registry.writeString(progId, kServerKey, path);
    } catch (const std::exception& e) {
        return "DllRegisterServer in " + path + " failed.\n" + e.what();
    }
    return {};
}

std::string unregisterServerLibrary(const std::string& path) {
    try {
        IniFile registry(kClassRegistryFile);
        for (const std::string& section : registry.readSections()) {
            // Stored path and given path are compared as whole texts without case, so only entries
            // written with the same spelling of the path are removed.
            if (lower(registry.readString(section, kServerKey, "")) == lower(path))
                registry.eraseSection(section);
        }
    } catch (const std::exception& e) {
        return "DllUnregisterServer in " + path + " failed.\n" + e.what();
    }
    return {};
}

// Each step is checked in turn: registry entry, known server by library file name, factory by
// ProgID, then file presence. A miss in any of the first three throws kInvalidClassString.
Variant createOleObject(const std::string& progId) {
    const IniFile registry(kClassRegistryFile);
    const std::string library = registry.readString(progId, kServerKey, "");
    if (library.empty())
        throw OleError(kInvalidClassString);
    Factory factory;
    {
        std::lock_guard lock(serversMutex());
        const auto it = servers().find(lower(fileNameOf(library)));
        if (it == servers().end())
            throw OleError(kInvalidClassString);
        // The loop does not stop at a match, so if two ProgIDs differ only in case, the later one
        // in map order wins.
        for (const auto& [name, f] : it->second.progIds) {
            if (lower(name) == lower(progId))
                factory = f;
        }
    }
    if (!factory)
        throw OleError(kInvalidClassString);
    // The file is checked only once a factory is found, so an unknown ProgID is reported as an
    // invalid class even when its library is gone.
    if (!fileExists(library))
        throw OleError("Cannot load library " + library +
                       ": the specified module could not be found");
    return Variant(factory());
}

} // namespace keldo::platform::automation
