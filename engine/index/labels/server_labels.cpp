#include "index/labels/server_labels.h"

#include "core/ascii.h"

namespace tolvane::index {

namespace {

// Whether `name` (capitals) matches `pattern` from their starts.
bool NameMatches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        for (std::size_t skip = 0; skip <= name.size(); ++skip)
            if (NameMatches(pattern.substr(1), name.substr(skip))) return true;
        return false;
    }
    if (pattern[0] == '#') {
        std::size_t digits = 0;
        while (digits < name.size() && IsDigit(name[digits])) ++digits;
        for (std::size_t n = digits; n >= 1; --n)
            if (NameMatches(pattern.substr(1), name.substr(n))) return true;
        return false;
    }
    if (name.empty()) return false;
    // A GBK character's bytes are compared as they are.
    return pattern[0] == name[0] && NameMatches(pattern.substr(1), name.substr(1));
}

bool AnyMatches(const std::vector<LabelPattern>& patterns, std::string_view marks, std::string_view name) {
    for (const LabelPattern& p : patterns)
        if (p.marks == marks && NameMatches(p.name, name)) return true;
    return false;
}

}  // namespace

bool ParseLabelPattern(std::string_view text, LabelPattern& out) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    std::size_t marks = 0;
    while (marks < text.size() && (text[marks] == '@' || text[marks] == '~')) ++marks;
    if (marks == 0 || marks == text.size()) return false;
    out.marks = std::string(text.substr(0, marks));
    out.name.clear();
    for (std::size_t i = marks; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b <= ' ' || b == '[' || b == ']') return false;
        out.name += b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b);
        if (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) out.name += text[++i];  // a GBK character's second byte
    }
    return true;
}

bool ServerLabels::Handles(std::string_view marks, std::string_view name) const {
    if (AnyMatches(handled, marks, name)) return true;
    return marks == "@@" && AnyMatches(handled, "@", name);
}

bool ServerLabels::Enters(std::string_view marks, std::string_view name) const { return AnyMatches(entered, marks, name); }

const ServerLabels& BuiltInServerLabels() {
    static const ServerLabels labels = [] {
        ServerLabels l;
        auto add = [](std::vector<LabelPattern>& to, std::initializer_list<std::string_view> names) {
            for (std::string_view n : names) {
                LabelPattern p;
                if (ParseLabelPattern(n, p)) to.push_back(std::move(p));
            }
        };
        // Targets the server handles itself: closing a dialog; merchant, guild and castle
        // functions; input prompts; paging; 996's bind buttons.
        add(l.handled, {
            // 取消, 关闭, 离开, 退出 (GBK, as the scripts have them): a dialog's way to close.
            "@exit", "@close", "@cancel", "@\xC8\xA1\xCF\xFB", "@\xB9\xD8\xB1\xD5", "@\xC0\xEB\xBF\xAA", "@\xCD\xCB\xB3\xF6",
            "@buy", "@sell", "@repair", "@s_repair", "@storage", "@getback", "@makedrug", "@bindbuy", "@prices",
            "@fastbuy", "@upgradenow", "@getbackupgnow", "@armremovestone", "@getnextpage", "@getpreviouspage",
            "@humgamegoldorder", "@@offlinemsg", "@@useitemname", "@gbarmoney",
            "@@buildguildnow", "@@withdrawal", "@@receipts", "@@guildwar", "@@dismissguild",
            "@hirearchernow#", "@hireguardnow#", "@repairdoornow", "@repairwallnow#", "@requestcastlewarnow",
            "@guardrule_normalnow", "@guardrule_pkattack", "@openmaindoor", "@closemaindoor",
            "@ArmStrengthen", "@ArmUnseal", "@ArmAbilityMove",
            "@@InPutString", "@@InputInteger",
            "@p_bind_*", "@z_bind_*", "@ch_bind*", "@ma_bind*", "@zum_bind*",
        });
        // Labels the server enters itself: an NPC's start and its merchant functions' texts,
        // item and skill triggers, results of its own dialogs, events of players, heroes,
        // masters and marriages, and 996's NPC settings.
        add(l.entered, {
            "@main", "~*", "~@*",
            "@buy", "@sell", "@repair", "@s_repair", "@storage", "@getback", "@makedrug", "@bindbuy", "@upgradenow",
            "@getbackupgnow", "@prices",
            "@StdModeFunc#", "@MagSelfFunc#", "@GroupItem#", "@GroupItemOn#", "@TakeOn#", "@TakeOff#", "@UserCmd#",
            "@ButtonClick#", "@ItemIntoBox#", "@ItemOutBox#", "@EmailItem#", "@PlayLevelUpEx#", "@SkillLevelEx#", "@OnTimer#",
            "@CreateEctype_*", "@MoveEctype_*", "@MoveToEscort_*", "@UpgradeDlgItem", "@@donate",
            "@Login", "@HeroLogin", "@Startup", "@Resume", "@PlayDie", "@KillPlay", "@OnKillMob", "@PlayLevelUp",
            "@PlayOffLine", "@PKMan", "@PKMon", "@KillMonster", "@Attack", "@TakeOnItem", "@TakeOffItem",
            "@PickUpItems", "@BuyShopItem",
            "@StartMaster", "@WateMaster", "@RevMaster", "@EndMaster", "@EndMasterFail", "@MasterCheckDir",
            "@MasterDirErr", "@StartGetMaster", "@ExeMasterFail", "@UnIsMaster", "@StartUnMaster", "@WateUnMaster",
            "@RevUnMaster", "@UnMasterEnd", "@UnMasterCheckDir", "@UnMasterTypeErr", "@UnMasterError",
            "@ResposeUnMaster", "@HumanTypeErr",
            "@StartMarry", "@WateMarry", "@RevMarry", "@EndMarry", "@EndMarryFail", "@MarryCheckDir", "@MarryDirErr",
            "@MarrySexErr", "@ExeMarryFail", "@StartUnMarry", "@WateUnMarry", "@UnMarryCheckDir", "@UnMarryTypeErr",
            "@UnMarryEnd", "@RevUnMarry", "@ResposeUnMarry", "@AskTime",
            "@SetHeroName", "@HaveHero", "@NotHaveHero", "@CreateHeroOK", "@CreateHeroFail", "@CreatingHero",
            "@CreateingHero",  // so some engines spell the one they run
            "@DeleteHeroOK", "@LogoutHeroFirst", "@HeroNameExists", "@HeroNameFilter",
            "@FinishEscort_*",
            // A dialog's <$UNMASTER_FORCE> is a link the server makes to it; a forged item's result.
            "@UnMaster_Force", "@FoundryOK", "@FoundryFail",
            "@Settings", "@Mobile_sell", "@Mobile_repair", "@Mobile_s_repair", "@unclicked", "@helpitem_*",
            "@p_bind_*", "@z_bind_*", "@ch_bind*", "@ma_bind*", "@zum_bind*",
        });
        return l;
    }();
    return labels;
}

}  // namespace tolvane::index
