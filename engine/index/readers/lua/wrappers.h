// Functions of a server's own that pass one of their parameters on as the name argument of an
// engine's variable function, bare or with literal text around it:
//   function setint(actor, name, v) setplayvar(actor, "HUMAN", "N" .. name, v) end
// makes setint(actor, "有鹤嘴锄", 1) a place of HUMAN N有鹤嘴锄. Two levels: a function that
// passes its parameter on to such a wrapper, bare or with text around it, is one too
//   function setflag(actor, k) setint(actor, "F_" .. k, 1) end
// and setflag(actor, "x") writes HUMAN NF_x. A wrapper of those is not followed: its calls stay
// computed inside the innermost one, as a call of any wrapper may pass anything.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tolvane::index::lua {

struct LuaFunction;

struct Wrapper {
    // The parameter that reaches the engine's call, 1-based as a call T.f(…) writes its
    // arguments: a method's self (function T:f) is the first, so T:f(x) passes x as 2. The
    // text around it there.
    std::uint32_t parameter = 0;
    std::string prefix, suffix;
    const LuaFunction* row = nullptr;
    std::optional<std::string> selector;  // the literal at the row's selector, if any
    // How the place shows it was named: function setint passes "N" .. name to setplayvar; a
    // wrapper of a wrapper says both steps, the outer first.
    std::string how;
    std::uint8_t depth = 1;  // 2 for a wrapper of a wrapper
    bool operator<(const Wrapper& o) const {
        return std::tie(parameter, prefix, suffix, row, selector) < std::tie(o.parameter, o.prefix, o.suffix, o.row, o.selector);
    }
    bool operator==(const Wrapper&) const = default;
};

// Every wrapper of the server by the name it is called by ("setint", "T.f" for a function of
// table T, called T.f(…) or T:f(…) as it was defined). Where two files define a function of
// one name, every definition counts, as their load order is not known.
class Wrappers {
public:
    void Add(std::string name, Wrapper w) { byName_[std::move(name)].push_back(std::move(w)); }
    const std::vector<Wrapper>* Of(std::string_view name) const {
        const auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : &it->second;
    }
    bool empty() const { return byName_.empty(); }
    bool operator==(const Wrappers&) const = default;
    // Another file's, after this one's.
    void Merge(const Wrappers& file) {
        for (const auto& [name, ws] : file.byName_) {
            auto& into = byName_[name];
            into.insert(into.end(), ws.begin(), ws.end());
        }
    }

private:
    std::map<std::string, std::vector<Wrapper>, std::less<>> byName_;
};

}  // namespace tolvane::index::lua
