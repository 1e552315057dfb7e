// The parameters of a message, read through checks: every handler takes its fields here, so a
// field of the wrong type is an Invalid Params error naming it (a logged refusal for a
// notification), never a crash, and a position's numbers are brought into 32 bits once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvane::lsp {

// What a message's parameters lack: "params.position.line: expected an integer".
struct InvalidParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A place in a document as the client gave it: numbers below 0 are 0, above 2^32 - 1 are
// 2^32 - 1, so that no arithmetic on them wraps. Lines and columns past the end are the
// features' to handle.
struct Position {
    std::uint32_t line = 0, character = 0;
};

// An object of a message, with where it lies in it ("params.textDocument") for the errors.
// Reading a field of a value that is no object throws InvalidParams: a method that reads
// nothing takes any parameters.
class Params {
public:
    explicit Params(const nlohmann::json& value, std::string where = "params");

    // A field that must be there: an object, a string, an array (of objects), a position.
    Params Object(const char* key) const;
    std::string Text(const char* key) const;
    std::vector<Params> Objects(const char* key) const;
    Position Place(const char* key) const;
    // A field that may be missing (or null), else of its type.
    std::optional<Params> OptionalObject(const char* key) const;
    std::string TextOr(const char* key, std::string missing) const;
    bool FlagOr(const char* key, bool missing) const;
    std::int64_t IntegerOr(const char* key, std::int64_t missing) const;
    // A field of any type (null when missing): for values the protocol leaves open.
    const nlohmann::json& Any(const char* key) const;
    const nlohmann::json& Json() const { return *value_; }

private:
    const nlohmann::json* Field(const char* key) const;  // null when missing or null
    [[noreturn]] void Wrong(const char* key, const char* expected) const;

    const nlohmann::json* value_;
    std::string where_;
};

// A value of the client's capabilities (or any nested settings) at `path`, or null when a
// step is missing or is no object: a capability of the wrong type counts as absent.
const nlohmann::json* Lookup(const nlohmann::json& root, std::initializer_list<const char*> path);
// A capability that is true only when it is the JSON value true.
bool Capability(const nlohmann::json& root, std::initializer_list<const char*> path);

// An id as JSON-RPC 2.0 lets a request have one: a string or a number without a fraction.
bool IsRequestId(const nlohmann::json& id);

}  // namespace tolvane::lsp
