// check --sarif: the findings as a SARIF 2.1.0 log, which code hosts show on a change's lines.
//
// One run. The tool is "tolvane" with its version; one rule a finding kind (the kind is the
// rule's id), with a short and a full description and its level: error for out-of-range,
// missing-include and unreadable, note for computed-name, warning for the rest (the levels
// the language server gives). Each result names its file relative to the server folder,
// percent-encoded, under the base id SRCROOT, which run.originalUriBaseIds gives as the
// server folder's file: URI; its line, and its column where the index knows it (run.columnKind
// unicodeCodePoints). Its partialFingerprints hold "tolvane/v1": a hash of the kind, the file,
// the name and which of the findings with those three it is, so that a finding keeps its
// fingerprint when lines move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "finding_keys.h"
#include "index/var_index.h"

namespace tolvane::cli {

struct SarifFinding {
    const index::Finding* finding = nullptr;
    FindingKey key;
    std::uint32_t occurrence = 1;
    std::optional<std::uint32_t> column;
};

// With a baseline: each result is "baselineState": "new", and run.properties.baseline counts
// the accepted, new and fixed findings.
struct SarifBaseline {
    std::size_t accepted = 0, fresh = 0, fixed = 0;
};

// `serverFolder`: the server folder's absolute native path (as FileSystem::NativePath gives it).
std::string SarifLog(const index::VarIndex& index, const std::string& serverFolder,
                     const std::vector<SarifFinding>& findings, const std::optional<SarifBaseline>& baseline);

// The fingerprint of the occurrence-th finding with a key: 16 hex digits.
std::string SarifFingerprint(const FindingKey& key, std::uint32_t occurrence);

}  // namespace tolvane::cli
