#pragma once

// The late-binding object layer that stands in for COM automation: objects
// created from a ProgID through a class registry file under C:\WINDOWS,
// members resolved by name at call time without regard to case, arguments by
// value or by reference, and the standard errors with their texts.
//
//   using namespace keldo::platform::automation;
//   Variant sdk = createOleObject("DactyraCOM.Dactyra");   // may throw OleError
//   Variant device = sdk.get("Device");
//   Variant id(255);
//   device.call("Open", {Arg::ref(id)});
//   int code = sdk.get("ErrorCode").toInt();
//
// Servers: a server library is a file (its contents do not matter, only its
// name). A process makes a server known by name with registerServerType
// (the SDK does it); registerServerLibrary (what regsvr32 runs) checks that the
// file exists, that its name is a known server, and writes each of the
// server's ProgIDs with the library's path into the class registry. Creation
// looks the ProgID up in the class registry, checks that the library is still
// there and asks the known server to create the object.
//
// Plain C++, no Qt: text is single-byte (Windows-1252) as automation text was
// to the program.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keldo::platform::automation {

// The standard automation errors; what() is the text the operator sees.
class OleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidClassString = "Invalid class string";
inline constexpr const char* kMethodNotSupported = "Method '%s' not supported by automation object";
inline constexpr const char* kNoAutomationObject =
    "Variant does not reference an automation object";

class Dispatch;

// A value: empty, integer, text or an automation object.
class Variant {
public:
    Variant() = default;
    Variant(int v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::shared_ptr<Dispatch> v);

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<Dispatch>>(value_); }
    // Integer and text convert as automation converts them ("12" is 12); an
    // object or an empty variant gives 0 / "".
    int toInt() const;
    std::string toString() const;
    std::shared_ptr<Dispatch> object() const;

    // Late-bound calls; throw OleError kNoAutomationObject when this holds no
    // object, kMethodNotSupported when the object lacks the member.
    Variant get(std::string_view name) const;
    Variant call(std::string_view name, std::vector<class Arg> args) const;
    // Without arguments; a separate overload because a defaulted vector of
    // the not yet complete Arg is refused by clang.
    Variant call(std::string_view name) const;

    // Drops the object (the Delphi "Unassigned").
    void clear() { value_ = std::monostate(); }

private:
    std::variant<std::monostate, int, std::string, std::shared_ptr<Dispatch>> value_;
};

// An argument: a copy of the value, or a reference the callee may change.
class Arg {
public:
    Arg(Variant v) : value_(std::move(v)) {}
    Arg(int v) : value_(v) {}
    Arg(const char* v) : value_(v) {}
    Arg(std::string v) : value_(std::move(v)) {}
    static Arg ref(Variant& target) {
        Arg a{Variant()};
        a.ref_ = &target;
        return a;
    }
    bool byRef() const { return ref_ != nullptr; }
    Variant& value() { return ref_ ? *ref_ : value_; }
    const Variant& value() const { return ref_ ? *ref_ : value_; }

private:
    Variant value_;
    Variant* ref_ = nullptr;
};

// An automation object. Subclasses declare their members in the constructor;
// names are matched without regard to ASCII case.
class Dispatch : public std::enable_shared_from_this<Dispatch> {
public:
    enum class Kind { Property, Method };
    using Member = std::function<Variant(std::vector<Arg>& args)>;

    virtual ~Dispatch();

    bool hasMember(std::string_view name) const;
    // Property read (get) or method call; both reach the same member, as
    // IDispatch::Invoke with DISPATCH_METHOD | DISPATCH_PROPERTYGET does.
    Variant invoke(std::string_view name, std::vector<Arg>& args);

protected:
    void addMember(std::string name, Member member);

private:
    std::map<std::string, Member> members_; // by lower-case name
};

// --- Class registry and servers ------------------------------------------

// The class registry file: C:\WINDOWS\KELDOCOM.INI, one section per ProgID
// with InprocServer32=<path of the server library>.
inline constexpr const char* kClassRegistryFile = "KELDOCOM.INI";

using Factory = std::function<std::shared_ptr<Dispatch>()>;

struct ServerType {
    std::string libraryName;                // "DactyraCOM.dll", matched without case
    std::map<std::string, Factory> progIds; // ProgID -> creator
};

// Makes a server known to this process (replaces one of the same name).
void registerServerType(ServerType type);

// What regsvr32 does with a path (Windows-form or native). Returns an empty
// text on success, else the failure as regsvr32 words it.
std::string registerServerLibrary(const std::string& path);
// The opposite (regsvr32 /u): removes the ProgIDs that point at the library.
std::string unregisterServerLibrary(const std::string& path);

// CreateOleObject: throws OleError kInvalidClassString when the ProgID is not
// in the class registry or its server is unknown to the process, and an
// OleError naming the library when the library file is gone.
Variant createOleObject(const std::string& progId);

} // namespace keldo::platform::automation
