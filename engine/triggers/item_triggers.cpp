#include "triggers/item_triggers.h"

#include <algorithm>

#include "core/messages.h"
#include "scan/found_names.h"
#include "scan/text_lines.h"

namespace tolvane {

bool HasTriggerLabel(std::string_view line) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    auto it = std::search(line.begin(), line.end(), kTriggerLabel.begin(), kTriggerLabel.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != line.end();
}

TriggerListing ListItemTriggers(const std::string& serverRoot,
                                std::shared_ptr<const platform::Collation> collation) {
    TriggerListing listing;
    const std::string path = serverRoot + std::string(kTriggerFile);
    std::string content;
    try {
        platform::FileSystem fs;
        fs.ReadWholeFile(path, content);
    } catch (const FileError& e) {
        listing.message = e.what();
        return listing;
    }
    FoundNames lines(std::move(collation));
    try {
        ForEachLine(content, [&](std::string_view line) { lines.Add(line); });
    } catch (const NameTooLong& e) {
        listing.message = NameTooLongMessage(e.bytes(), platform::FullPath(path));
        return listing;
    }
    for (const std::string& line : lines)
        if (HasTriggerLabel(line)) listing.lines.push_back(line);
    listing.ok = true;
    return listing;
}

}  // namespace tolvane
