/*
 * Reads typed fields out of a request's JSON and throws InvalidParams, naming the path of the
 * field, when one has the wrong type. The typed readers go through Field, which treats a missing
 * field and a null one alike, and report through Wrong. Nested readers extend the path, so an
 * error deep inside still says where it is. Lookup and Capability are the lenient counterpart:
 * they walk a path and never throw for a missing step.
 */
#include "lsp/params.h"

#include <limits>

namespace tolvane::lsp {

using nlohmann::json;

namespace {

// Any returns a reference, so a missing field needs a null that outlives the call.
const json kNull;

// A number of a position: an integer, clamped into 32 bits.
std::uint32_t Clamped(const json& n) {
    // Unsigned values are capped before any signed conversion, which could turn huge ones
    // negative. 4294967296 becomes 4294967295, and -5 becomes 0. The caller has checked that `n`
    // is an integer.
    if (n.is_number_unsigned()) return static_cast<std::uint32_t>(std::min<std::uint64_t>(n.get<std::uint64_t>(), 0xFFFFFFFFu));
    const std::int64_t v = n.get<std::int64_t>();
    return v < 0 ? 0u : static_cast<std::uint32_t>(std::min<std::int64_t>(v, 0xFFFFFFFFll));
}

}  // namespace

// Keeps a pointer, not a copy: the JSON must outlive this object and those made from it.
Params::Params(const json& value, std::string where) : value_(&value), where_(std::move(where)) {}

const json* Params::Field(const char* key) const {
    if (!value_->is_object()) throw InvalidParams(where_ + ": expected an object");
    const auto it = value_->find(key);
    return it == value_->end() || it->is_null() ? nullptr : &*it;
}

// Always throws; callers rely on that and use the field right after without another check.
void Params::Wrong(const char* key, const char* expected) const {
    throw InvalidParams(where_ + "." + key + ": expected " + expected);
}

Params Params::Object(const char* key) const {
    const json* f = Field(key);
    if (!f || !f->is_object()) Wrong(key, "an object");
    return Params(*f, where_ + "." + key);
}

std::optional<Params> Params::OptionalObject(const char* key) const {
    const json* f = Field(key);
    // Absent or null gives nothing, but a value of another type is still an error.
    if (!f) return std::nullopt;
    if (!f->is_object()) Wrong(key, "an object");
    return Params(*f, where_ + "." + key);
}

std::string Params::Text(const char* key) const {
    const json* f = Field(key);
    if (!f || !f->is_string()) Wrong(key, "a string");
    return f->get<std::string>();
}

std::string Params::TextOr(const char* key, std::string missing) const {
    const json* f = Field(key);
    if (!f) return missing;
    if (!f->is_string()) Wrong(key, "a string");
    return f->get<std::string>();
}

bool Params::FlagOr(const char* key, bool missing) const {
    const json* f = Field(key);
    if (!f) return missing;
    if (!f->is_boolean()) Wrong(key, "true or false");
    return f->get<bool>();
}

std::int64_t Params::IntegerOr(const char* key, std::int64_t missing) const {
    const json* f = Field(key);
    if (!f) return missing;
    if (!f->is_number_integer()) Wrong(key, "an integer");
    // Values above the signed maximum are capped to it, as the conversion below could not hold
    // them.
    if (f->is_number_unsigned() && f->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return f->get<std::int64_t>();
}

std::vector<Params> Params::Objects(const char* key) const {
    const json* f = Field(key);
    if (!f || !f->is_array()) Wrong(key, "an array");
    std::vector<Params> out;
    out.reserve(f->size());
    // Elements are not checked here; one that is no object throws when a field of it is read,
    // under a path ending like "[2]".
    for (std::size_t i = 0; i < f->size(); ++i) out.emplace_back((*f)[i], where_ + "." + key + "[" + std::to_string(i) + "]");
    return out;
}

Position Params::Place(const char* key) const {
    const Params p = Object(key);
    Position out;
    // Each name is paired with the member it fills, so both parts get the same check and clamping.
    for (auto [name, into] : {std::pair{"line", &out.line}, {"character", &out.character}}) {
        const json* n = p.Field(name);
        if (!n || !n->is_number_integer()) p.Wrong(name, "an integer");
        *into = Clamped(*n);
    }
    return out;
}

const json& Params::Any(const char* key) const {
    const json* f = Field(key);
    return f ? *f : kNull;
}

// Unlike Field, a null at the end of the path is returned as a value; an empty path gives `root`
// itself.
const json* Lookup(const json& root, std::initializer_list<const char*> path) {
    const json* at = &root;
    for (const char* key : path) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

bool Capability(const json& root, std::initializer_list<const char*> path) {
    const json* v = Lookup(root, path);
    // Only a literal true counts; an object or a number at the path gives false.
    return v && v->is_boolean() && v->get<bool>();
}

bool IsRequestId(const json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace tolvane::lsp
